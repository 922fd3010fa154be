/*
 * Implements the search record's defaults and copying. The constructor applies Reset, and CopyFrom
 * reuses the defaulted copy assignment. MakeCriteriaUpper and Reset walk fixed lists of field
 * pointers, so each group of fields is handled by one loop.
 */
#include "model/CSearch.h"

CSearch::CSearch() {
    // Called from the constructor, so CSearch's own Reset runs even for a derived class that
    // overrides it.
    Reset();
}

CSearch* CSearch::CopyFrom(const CSearch* other) {
    // Returning this in both cases lets callers chain the call unchanged.
    if (!other || other == this) {
        return this;
    }
    // Every field is a value: the copy duplicates texts and lists element by element.
    *this = *other;
    return this;
}

void CSearch::MakeCriteriaUpper() {
    // The texts, local file and date filter are not upper-cased.
    for (CString* criteria : {&m_strCriteria1, &m_strCriteria2, &m_strCriteria3, &m_strCriteria4,
                              &m_strCriteria5, &m_strCriteria6, &m_strCriteria7}) {
        criteria->MakeUpper();
    }
}

void CSearch::Reset() {
    m_nParam1 = 1;
    m_nParam2 = 1;
    // m_nSearchMode is zeroed with the numbered parameters.
    for (int* number : {&m_nParam3, &m_nParam4, &m_nParam5, &m_nParam6, &m_nParam7, &m_nParam8,
                        &m_nParam9, &m_nParam10, &m_nParam11, &m_nParam12, &m_nSearchMode,
                        &m_nParam14, &m_nParam15, &m_nParam16}) {
        *number = 0;
    }
    for (CString* text :
         {&m_strCriteria1, &m_strCriteria2, &m_strCriteria3, &m_strCriteria4, &m_strCriteria5,
          &m_strCriteria6, &m_strCriteria7, &m_strLocalFile, &m_strDateFilter}) {
        text->Empty();
    }
    for (std::vector<CString>* list : {&m_lstValues1, &m_lstValues2, &m_lstValues3, &m_lstValues4,
                                       &m_lstValues5, &m_lstValues6, &m_lstValues7}) {
        list->clear();
    }
    for (bool* flag :
         {&m_bFlag1, &m_bFlag2, &m_bFlag3, &m_bFlag4, &m_bFlag5, &m_bFlag6, &m_bFlag7}) {
        *flag = false;
    }
    // These two come after the zeroing loop and take -1 instead.
    m_nParam17 = -1;
    m_nParam18 = -1;
    m_bFlag8 = true;
    // The connection settings are overwritten on every Reset, including any the user changed.
    m_strCallingAE = "KVAET";
    m_strCalledAE = "PACS_X";
    m_strHost = "localhost";
    m_nLocalPort = 105;
    m_nPeerPort = 104;
}
