// A case of a patient: the studies taken for one purpose.
#pragma once

#include <vector>

#include "model/CQNStudy.h"
#include "model/CQNType.h"
#include "platform/CString.h"

// The attributes of a case; the class adds its studies.
struct QNCaseFields {
    CString m_strPatientKey; // m_strKey of the owning patient
    CString m_strKey;
    CString m_strAux1;
    CString m_strAux2;
    CString m_strAux3;
    CString m_strAux4;
    CString m_strAux5;
    CString m_strAux6;
    CString m_strAux7;
    CString m_strAux8;
    CString m_strAux9;
    CString m_strAux10;
    CString m_strAux11;
    CString m_strAux12;
    CString m_strAux13;
    CString m_strAux14;
    CString m_strAux15;
    CString m_strAux16;
    CString m_strAux17;
    CString m_strAux18;
};

class CQNCase : public CQNType, public QNCaseFields {
public:
    CQNCase() noexcept : CQNType(QN_CASE) {}
    // Copies every attribute, and with withChildren the studies (dropping any that repeat a
    // study key, ignoring case).
    CQNCase(const CQNCase& other, bool withChildren = true);
    CQNCase(CQNCase&& other) noexcept;
    CQNCase& operator=(const CQNCase& other);
    CQNCase& operator=(CQNCase&& other) noexcept;
    ~CQNCase() override = default;

    // Adds a copy unless a study with the same key (ignoring case) is there.
    void AddStudy(const CQNStudy& study);
    void AddStudy(CQNStudy&& study);

    // A pointer into m_Studies (valid until it changes) or null; both ignore case.
    CQNStudy* FindStudy(const CString& key);
    const CQNStudy* FindStudy(const CString& key) const;
    CQNStudy* FindStudyByUID(const CString& studyInstanceUID);
    const CQNStudy* FindStudyByUID(const CString& studyInstanceUID) const;

    // p1 -> Aux2, p2 -> Aux5, p3 -> Aux1, p4 -> Aux3, p5 -> Aux4, p6..p10 -> Aux6..Aux10,
    // p11 -> Aux17, p12 -> Aux11, p13 -> Aux12, p14 -> Aux13, p15 -> Aux15; then Aux16 and
    // Aux18 are emptied. Key, patient key and Aux14 are not touched.
    void SetAttributes(CString p1, CString p2, CString p3, CString p4, CString p5, CString p6,
                       CString p7, CString p8, CString p9, CString p10, CString p11, CString p12,
                       CString p13, CString p14, CString p15);

    std::vector<CQNStudy> m_Studies;
};
