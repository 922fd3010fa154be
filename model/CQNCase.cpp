/*
 * Copies, moves and fills a case, and looks up its studies. Copies go through qn::CopyUnlessKeyed
 * and additions through qn::AppendUnlessKeyed, both keyed by StudyKeyOf, while moves take over the
 * whole study vector. Each non-const lookup forwards to its const twin.
 */
#include "model/CQNCase.h"

#include "model/TreeLookup.h"

namespace {

// Key accessor handed to the TreeLookup helpers, so every keyed copy and add compares the studies'
// m_strKey.
const CString& StudyKeyOf(const CQNStudy& study) {
    return study.m_strKey;
}

} // namespace

// The base is built with QN_CASE rather than copied, so the class fixes the type tag. When
// withChildren is false, the copy has an empty m_Studies.
CQNCase::CQNCase(const CQNCase& other, bool withChildren) : CQNType(QN_CASE), QNCaseFields(other) {
    if (withChildren) {
        qn::CopyUnlessKeyed(m_Studies, other.m_Studies, StudyKeyOf);
    }
}

CQNCase::CQNCase(CQNCase&& other) noexcept
    : CQNType(QN_CASE), QNCaseFields(std::move(other)), m_Studies(std::move(other.m_Studies)) {}

CQNCase& CQNCase::operator=(const CQNCase& other) {
    if (this != &other) {
        QNCaseFields::operator=(other);
        qn::CopyUnlessKeyed(m_Studies, other.m_Studies, StudyKeyOf);
    }
    return *this;
}

CQNCase& CQNCase::operator=(CQNCase&& other) noexcept {
    if (this != &other) {
        QNCaseFields::operator=(std::move(other));
        m_Studies = std::move(other.m_Studies);
    }
    return *this;
}

void CQNCase::AddStudy(const CQNStudy& study) {
    qn::AppendUnlessKeyed(m_Studies, study, StudyKeyOf);
}
void CQNCase::AddStudy(CQNStudy&& study) {
    qn::AppendUnlessKeyed(m_Studies, std::move(study), StudyKeyOf);
}

const CQNStudy* CQNCase::FindStudy(const CString& key) const {
    return FindStudyByKey(m_Studies, key);
}
// Runs the const lookup on this object and drops const from the result, which is sound because the
// study belongs to this non-const case.
CQNStudy* CQNCase::FindStudy(const CString& key) {
    return const_cast<CQNStudy*>(std::as_const(*this).FindStudy(key));
}

const CQNStudy* CQNCase::FindStudyByUID(const CString& studyInstanceUID) const {
    return qn::FindNoCase(m_Studies, studyInstanceUID, [](const CQNStudy& s) -> const CString& {
        return s.m_strStudyInstanceUID;
    });
}
CQNStudy* CQNCase::FindStudyByUID(const CString& studyInstanceUID) {
    return const_cast<CQNStudy*>(std::as_const(*this).FindStudyByUID(studyInstanceUID));
}

// The arguments are taken by value and moved in, so temporaries are not copied twice. Emptying
// Aux16 and Aux18 keeps values from an earlier call from surviving.
void CQNCase::SetAttributes(CString p1, CString p2, CString p3, CString p4, CString p5, CString p6,
                            CString p7, CString p8, CString p9, CString p10, CString p11,
                            CString p12, CString p13, CString p14, CString p15) {
    m_strAux2 = std::move(p1);
    m_strAux5 = std::move(p2);
    m_strAux1 = std::move(p3);
    m_strAux3 = std::move(p4);
    m_strAux4 = std::move(p5);
    m_strAux6 = std::move(p6);
    m_strAux7 = std::move(p7);
    m_strAux8 = std::move(p8);
    m_strAux9 = std::move(p9);
    m_strAux10 = std::move(p10);
    m_strAux17 = std::move(p11);
    m_strAux11 = std::move(p12);
    m_strAux12 = std::move(p13);
    m_strAux13 = std::move(p14);
    m_strAux15 = std::move(p15);
    m_strAux16.Empty();
    m_strAux18.Empty();
}
