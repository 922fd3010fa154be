// A client record: a patient with patients of its own. No reader fills m_Patients.
#pragma once

#include <vector>

#include "model/CQNPatient.h"

class CQNClient : public CQNPatient {
public:
    CQNClient() noexcept : CQNPatient(QN_CLIENT) {}
    // Passes QN_CLIENT to the protected CQNPatient constructor so the copy keeps the client tag.
    // m_Patients is copied by plain vector assignment, so its patients pass through with no key
    // check.
    CQNClient(const CQNClient& other, bool withChildren = true)
        : CQNPatient(QN_CLIENT, other, withChildren) {
        if (withChildren) {
            m_Patients = other.m_Patients;
        }
    }
    CQNClient(CQNClient&& other) noexcept
        : CQNPatient(QN_CLIENT, std::move(other)), m_Patients(std::move(other.m_Patients)) {}
    CQNClient& operator=(const CQNClient& other) {
        if (this != &other) {
            CQNPatient::operator=(other);
            m_Patients = other.m_Patients;
        }
        return *this;
    }
    // Moves the patient part first, then the patients; other is left with moved-from members.
    CQNClient& operator=(CQNClient&& other) noexcept {
        if (this != &other) {
            CQNPatient::operator=(std::move(other));
            m_Patients = std::move(other.m_Patients);
        }
        return *this;
    }
    ~CQNClient() override = default;

    std::vector<CQNPatient> m_Patients;
};
