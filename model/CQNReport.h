// A report of a study, with series of its own.
#pragma once

#include <string>
#include <vector>

#include "model/CQNSeries.h"
#include "model/CQNType.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// The attributes of a report; the class adds its series.
struct QNReportFields {
    CString m_strAux1;
    CString m_strKey;
    CString m_strAux2;
    CString m_strAux3;
    CString m_strAux4;
    CString m_strAux5;
    CString m_strAux6;
    CString m_strAux7;
    CString m_strAux8;
    CString m_strAux9;
    CString m_strAux10;
};

class CQNReport : public CQNType, public QNReportFields {
public:
    CQNReport() noexcept : CQNType(QN_REPORT) {}
    // Copies every attribute, and with withChildren the series (the first of any that share a
    // Series Instance UID, ignoring case).
    CQNReport(const CQNReport& other, bool withChildren = true);
    CQNReport(CQNReport&& other) noexcept;
    CQNReport& operator=(const CQNReport& other);
    CQNReport& operator=(CQNReport&& other) noexcept;
    ~CQNReport() override = default;

    // p1 goes to m_strAux1, p2..p10 to m_strAux2..m_strAux10; the key is not touched.
    void SetAttributes(CString aux1, CString aux2, CString aux3, CString aux4, CString aux5,
                       CString aux6, CString aux7, CString aux8, CString aux9, CString aux10);

    // Reads one "REPORT" element of a study-list XML text (no key is generated, no children
    // are read). Throws only std::bad_alloc.
    void LoadFromXML(std::string text, const platform::MessageTargetRef& window, UINT message,
                     platform::Event* cancel);

    std::vector<CQNSeries> m_Series;
};
