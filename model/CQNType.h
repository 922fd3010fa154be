// Base of the study tree's levels: patient, case, study, series, document, report, client.
#pragma once

// The level code each class's constructor stores in m_nType. Code 6 is not used.
enum QNObjectType : int {
    QN_TYPE = 0,
    QN_PATIENT = 1,
    QN_CASE = 2,
    QN_STUDY = 3,
    QN_SERIES = 4,
    QN_DOCUMENT = 5,
    QN_REPORT = 7,
    QN_CLIENT = 8,
};

// The levels are plain value objects: each owns its children by value, copies its subtree
// when copied and never takes the type code of the object it is copied or moved from.
// Nothing here is thread-safe: the patient list's mutex guards a listed tree.
class CQNType {
public:
    CQNType() noexcept = default;
    virtual ~CQNType() = default;

    int m_nType = QN_TYPE;

protected:
    explicit CQNType(int type) noexcept : m_nType(type) {}
    // Used only between objects of the same class; assignment keeps this object's code.
    CQNType(const CQNType&) noexcept = default;
    CQNType(CQNType&&) noexcept = default;
    CQNType& operator=(const CQNType&) noexcept { return *this; }
    CQNType& operator=(CQNType&&) noexcept { return *this; }
};
