// A patient with the cases that hold the patient's studies.
#pragma once

#include <string>
#include <vector>

#include "model/CQNCase.h"
#include "model/CQNType.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// The attributes of a patient that copies carry; the class adds its cases and the two
// fields that copies leave empty (m_strAux1, m_strGeneratedCaseKey).
struct QNPatientFields {
    CString m_strKey; // the patient's key in the list
    CString m_strPatientID;
    CString m_strPatientName; // DICOM form, "^" between the components
    CString m_strBirthDate;
    CString m_strSex;
    CString m_strAux2;
    CString m_strEPI;
    CString m_strAddress;
    CString m_strDicomPatientID;
    CString m_strDicomPatientName;
    CString m_strDicomBirthDate;
    CString m_strDicomSex;
    CString m_strLastName;
    CString m_strFirstName;
    CString m_strMiddleName;
    CString m_strNamePrefix;
    CString m_strNameSuffix;
    CString m_strOwner; // Responsible Person: set for an animal's owner
    CString m_strAux3;
    CString m_strAux4;
    CString m_strAux5;
    int m_nAux = 0;
};

class CQNPatient : public CQNType, public QNPatientFields {
public:
    CQNPatient() noexcept : CQNType(QN_PATIENT) {}
    // Copies every attribute but m_strAux1 and m_strGeneratedCaseKey (they stay empty), and
    // with withChildren the cases (dropping any that repeat a case key, ignoring case).
    CQNPatient(const CQNPatient& other, bool withChildren = true);
    // A move carries everything.
    CQNPatient(CQNPatient&& other) noexcept;
    // As the copy; this patient keeps its own m_strAux1 and m_strGeneratedCaseKey.
    CQNPatient& operator=(const CQNPatient& other);
    CQNPatient& operator=(CQNPatient&& other) noexcept;
    ~CQNPatient() override = default;

    // Adds a copy unless a case with the same key (ignoring case) is there.
    void AddCase(const CQNCase& patientCase);
    void AddCase(CQNCase&& patientCase);
    // Adds the study to the case with that key (FindCase); nothing when there is none.
    void AddStudyToCase(const CString& caseKey, const CQNStudy& study);

    // Lookups return a pointer into the tree (valid until the vector holding it changes) or
    // null. Cases and studies ignore case; documents compare SOP Instance UIDs exactly.
    CQNCase* FindCase(const CString& key);
    const CQNCase* FindCase(const CString& key) const;
    CQNStudy* FindStudyByUID(const CString& studyInstanceUID);
    const CQNStudy* FindStudyByUID(const CString& studyInstanceUID) const;
    CQNSeries* FindSeriesOfDocument(const CString& sopInstanceUID);
    const CQNSeries* FindSeriesOfDocument(const CString& sopInstanceUID) const;
    // The first study of the first case, and that study's first series; null when a level
    // on the way is empty.
    CQNStudy* GetFirstStudy();
    const CQNStudy* GetFirstStudy() const;
    CQNSeries* GetFirstSeries();
    const CQNSeries* GetFirstSeries() const;

    // The documents of every study of every case, in tree order (reports' series left out).
    std::vector<CQNDocument*> GetDocuments();
    std::vector<const CQNDocument*> GetDocuments() const;

    // "LAST, FIRST MIDDLE" trimmed when the last name is known; otherwise the DICOM name
    // with its first "^" (when not the first character) as ", " and the others as blanks.
    CString GetDisplayName() const;
    // The display name, then "; MRN: " (or "; Animal ID: " when an owner is set) and the
    // patient ID, "; DOB: " and the birth date (unless empty or "1800-01-01"), "; Sex: ".
    CString GetSummaryText() const;

    // name, the five name parts, patient ID, sex, birth date, Aux2, owner, Aux4, Aux5.
    void SetAllAttributes(CString name, CString lastName, CString firstName, CString middleName,
                          CString namePrefix, CString nameSuffix, CString patientID, CString sex,
                          CString birthDate, CString aux2, CString owner, CString aux4,
                          CString aux5);
    // SetAllAttributes with the four values and every other value empty.
    void SetAttributes(CString name, CString patientID, CString sex, CString birthDate);

    // Reads one patient element of a study-list XML text into this patient (see
    // CPatientList::LoadFromXML): one new case with every study element, each reported to
    // window (when it is alive) as it is read. Throws only std::bad_alloc.
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel);

    std::vector<CQNCase> m_Cases;
    CString m_strAux1;
    CString m_strGeneratedCaseKey; // key of the case made when loaded from a DICOM dataset

protected:
    explicit CQNPatient(int type) noexcept : CQNType(type) {}
    CQNPatient(int type, const CQNPatient& other, bool withChildren);
    CQNPatient(int type, CQNPatient&& other) noexcept;
};
