// The criteria of one search: texts the user typed or chose, option numbers and flags,
// value lists, and the DICOM connection settings used when the search goes to a DICOM node.
#pragma once

#include <vector>

#include "platform/CString.h"

class CSearch {
public:
    // Empty texts and lists, then Reset.
    CSearch();
    virtual ~CSearch() = default;
    CSearch(const CSearch&) = default;
    CSearch& operator=(const CSearch&) = default;

    // Copies every field of other (lists element by element); nothing when other is this
    // record or null. Returns this record.
    virtual CSearch* CopyFrom(const CSearch* other);
    // Upper-cases the seven criteria texts (ASCII letters) in place.
    virtual void MakeCriteriaUpper();
    // The defaults: m_nParam1 and m_nParam2 1, the other numbers up to m_nParam16 0,
    // m_nParam17 and m_nParam18 -1, flags false but m_bFlag8 true, texts and lists empty,
    // and the connection "KVAET" -> "PACS_X" at "localhost", ports 105 (local) and 104.
    // m_strText1 to m_strText7 keep their values.
    virtual void Reset();

    int m_nParam1 = 1;
    int m_nParam2 = 1; // first search number of the search library
    int m_nParam3 = 0;
    int m_nParam4 = 0; // second search number of the search library
    int m_nParam5 = 0;
    int m_nParam6 = 0;
    int m_nParam7 = 0;
    int m_nParam8 = 0;
    int m_nParam9 = 0;
    int m_nParam10 = 0;
    int m_nParam11 = 0;
    int m_nParam12 = 0;
    int m_nSearchMode = 0; // 2 for a manual search of the exam list
    int m_nParam14 = 0;
    int m_nParam15 = 0;
    CString m_strCriteria1; // patient name
    CString m_strCriteria2;
    CString m_strCriteria3;
    CString m_strCriteria4;
    CString m_strCriteria5; // MRN (patient ID)
    CString m_strCriteria6;
    CString m_strCriteria7; // accession number; the Study Instance UID for a retrieval
    CString m_strText1;
    CString m_strText2;
    CString m_strText3;
    CString m_strText4;
    CString m_strText5;
    CString m_strText6;
    CString m_strText7;
    std::vector<CString> m_lstValues1;
    CString m_strLocalFile;
    CString m_strDateFilter; // "0" today, "1" yesterday, "2" last month, "3" all
    std::vector<CString> m_lstValues2;
    std::vector<CString> m_lstValues3;
    std::vector<CString> m_lstValues4;
    std::vector<CString> m_lstValues5;
    std::vector<CString> m_lstValues6;
    std::vector<CString> m_lstValues7;
    bool m_bFlag1 = false;
    bool m_bFlag2 = false;
    int m_nParam16 = 0;
    bool m_bFlag3 = false;
    bool m_bFlag4 = false;
    bool m_bFlag5 = false;
    bool m_bFlag6 = false;
    bool m_bFlag7 = false;
    int m_nParam17 = -1;
    int m_nParam18 = -1;
    bool m_bFlag8 = true;
    CString m_strCallingAE;
    CString m_strCalledAE;
    CString m_strHost;
    int m_nLocalPort = 105; // where a retrieval receives the moved objects
    int m_nPeerPort = 104;
};
