// The payload of the per-study message of the study-list XML reader.
#pragma once

#include <memory>

#include "model/CQNPatient.h"
#include "model/CQNStudy.h"

// Owns the patient and the study that the message's wParam and lParam point at, so that
// they stay valid for as long as the receiver holds the message, even when the reader has
// stopped waiting for it.
struct StudyNotification {
    std::shared_ptr<const CQNPatient> patient;
    std::shared_ptr<const CQNStudy> study;
};
