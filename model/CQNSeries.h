// An image series of a study (or of a report) with its documents in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/CQNDocument.h"
#include "model/CQNType.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// The attributes of a series; the class adds its documents.
struct QNSeriesFields {
    CString m_strAux1;
    CString m_strKey;
    CString m_strDescription;
    CString m_strPerformingPhysician;
    CString m_strSeriesDate;
    CString m_strAux2;
    CString m_strSource;
    int m_nSeriesNumber = 0;
    CString m_strModality; // "PR" for presentation states, "KO" for key objects
    CString m_strProtocolName;
    CString m_strOperatorsName;
    CString m_strBodyPartExamined;
    CString m_strPatientPosition;
    CString m_strSeriesInstanceUID;
    CString m_strLaterality;
    CString m_strAux3;
};

class CQNSeries : public CQNType, public QNSeriesFields {
public:
    CQNSeries() noexcept : CQNType(QN_SERIES) {}
    // Copies every attribute, and the documents when withChildren is set.
    CQNSeries(const CQNSeries& other, bool withChildren = true);
    CQNSeries(CQNSeries&& other) noexcept;
    CQNSeries& operator=(const CQNSeries& other);
    CQNSeries& operator=(CQNSeries&& other) noexcept;
    ~CQNSeries() override = default;

    // Appends a copy of the document (documents may repeat).
    void AddDocument(const CQNDocument& document) { m_Documents.push_back(document); }
    void AddDocument(CQNDocument&& document) { m_Documents.push_back(std::move(document)); }

    // Pointers to the documents in order; valid until m_Documents changes.
    std::vector<CQNDocument*> GetDocuments();
    std::vector<const CQNDocument*> GetDocuments() const;

    // Stores the thirteen values (p7 is the series number); operators' name, body part and
    // patient position take the values given, the empty ones of the patient-set reader.
    void SetAttributes(CString aux1, CString description, CString performingPhysician,
                       CString seriesDate, CString aux2, CString source, int seriesNumber,
                       CString modality, CString protocolName, CString operatorsName,
                       CString bodyPartExamined, CString patientPosition,
                       CString seriesInstanceUID);

    // Reads one "SERIES" element of a study-list XML text with its documents (see
    // CPatientList::LoadFromXML). Throws only std::bad_alloc.
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel);

    std::vector<CQNDocument> m_Documents;
};

// The first series of items whose Series Instance UID equals uid ignoring case, or null.
const CQNSeries* FindSeriesByUID(const std::vector<CQNSeries>& items, const CString& uid);
inline CQNSeries* FindSeriesByUID(std::vector<CQNSeries>& items, const CString& uid) {
    return const_cast<CQNSeries*>(FindSeriesByUID(std::as_const(items), uid));
}
