// A study: its image series and its reports.
#pragma once

#include <string>
#include <vector>

#include "model/CQNReport.h"
#include "model/CQNSeries.h"
#include "model/CQNType.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// The attributes of a study; the class adds its series and reports.
struct QNStudyFields {
    CString m_strAux1;
    CString m_strAux2;
    CString m_strKey; // the exam list finds the study again by it
    CString m_strAccessionNumber;
    CString m_strAux3;
    CString m_strModalityCode;
    CString m_strAux4;
    CString m_strStudyDate;
    CString m_strAcquiredDate;
    CString m_strImportSource;
    CString m_strReferringPhysician;
    CString m_strAux5;
    CString m_strDescription;
    CString m_strAux6;
    CString m_strImageCount;
    CString m_strAux7;
    CString m_strAux8;
    CString m_strAux9;
    CString m_strAux10;
    CString m_strAux11;
    CString m_strStudyDescription;
    CString m_strModality;
    CString m_strStudyInstanceUID;
    CString m_strRequestingPhysician;
    CString m_strAux12;
    CString m_strAux13;
    CString m_strAux14;
    CString m_strAux15;
    CString m_strStudyID;
    CString m_strAux16;
};

class CQNStudy : public CQNType, public QNStudyFields {
public:
    CQNStudy() noexcept : CQNType(QN_STUDY) {}
    // Copies every attribute, and with withChildren the series and reports (dropping any
    // that repeat a Series Instance UID or report key, ignoring case).
    CQNStudy(const CQNStudy& other, bool withChildren = true);
    CQNStudy(CQNStudy&& other) noexcept;
    CQNStudy& operator=(const CQNStudy& other);
    CQNStudy& operator=(CQNStudy&& other) noexcept;
    ~CQNStudy() override = default;

    // Add a copy unless a series with the same Series Instance UID (or a report with the same
    // key) is there, ignoring case; a dropped series' documents are not merged.
    void AddSeries(const CQNSeries& series);
    void AddSeries(CQNSeries&& series);
    void AddReport(const CQNReport& report);
    void AddReport(CQNReport&& report);

    // Lookups return a pointer into m_Series or m_Reports (valid until that vector changes),
    // or null. Series and reports by UID or key ignoring case; documents by SOP Instance UID
    // exactly, in the study's own series only.
    CQNSeries* FindSeries(const CString& seriesInstanceUID);
    const CQNSeries* FindSeries(const CString& seriesInstanceUID) const;
    CQNReport* FindReport(const CString& key);
    const CQNReport* FindReport(const CString& key) const;
    CQNDocument* FindDocument(const CString& sopInstanceUID);
    const CQNDocument* FindDocument(const CString& sopInstanceUID) const;
    CQNSeries* FindSeriesOfDocument(const CString& sopInstanceUID);
    const CQNSeries* FindSeriesOfDocument(const CString& sopInstanceUID) const;
    CQNSeries* GetFirstSeries() { return m_Series.empty() ? nullptr : &m_Series.front(); }
    const CQNSeries* GetFirstSeries() const {
        return m_Series.empty() ? nullptr : &m_Series.front();
    }

    // The documents of the study's series, series by series (reports' series left out).
    std::vector<CQNDocument*> GetDocuments();
    std::vector<const CQNDocument*> GetDocuments() const;
    // The documents of all series but those whose modality is exactly "PR" or "KO".
    int CountDocuments() const;
    // True when no series holds more than one document.
    bool IsOneDocumentPerSeries() const;

    // "Exam #<accession>" (or "Exam #<key>" in angle brackets), the image count, m_strAux3,
    // the description and the study date without a "00:00:00" time, joined by "; ".
    CString GetSummaryText() const;

    // Stores the sixteen values in the fields their parameters name.
    void SetAttributes(CString accessionNumber, CString aux3, CString modalityCode,
                       CString description, CString importSource, CString aux4,
                       CString studyDescription, CString studyDate, CString acquiredDate,
                       CString referringPhysician, CString aux5, CString imageCount, CString aux8,
                       CString modality, CString studyInstanceUID, CString requestingPhysician);

    // Reads one study element of a study-list XML text with its "SERIES" and "REPORT"
    // children; with childrenOnly the study's own attributes are left as they are and only
    // the children are added. Throws only std::bad_alloc.
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel, bool childrenOnly);

    std::vector<CQNSeries> m_Series;
    std::vector<CQNReport> m_Reports;
};

// The first study of items whose key equals key ignoring case, or null.
const CQNStudy* FindStudyByKey(const std::vector<CQNStudy>& items, const CString& key);
