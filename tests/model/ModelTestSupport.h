// Small builders and helpers shared by the study model's tests.
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "platform/Messages.h"

namespace modeltest {

// Restores g_nPatientListSource, which every CPatientList constructor resets.
class SourceGuard {
public:
    SourceGuard() : m_saved(g_nPatientListSource.load()) {}
    ~SourceGuard() { g_nPatientListSource = m_saved; }

private:
    PatientListSource m_saved;
};

inline CQNDocument Document(const char* sopInstanceUID, const char* key = "") {
    CQNDocument document;
    document.m_strSOPInstanceUID = sopInstanceUID;
    document.m_strKey = key;
    return document;
}

// A series with count documents whose SOP Instance UIDs are uid + ".1", ".2", ...
inline CQNSeries Series(const char* uid, const char* modality = "MR", int count = 0) {
    CQNSeries series;
    series.m_strSeriesInstanceUID = uid;
    series.m_strModality = modality;
    for (int i = 1; i <= count; ++i) {
        series.AddDocument(Document((std::string(uid) + "." + std::to_string(i)).c_str()));
    }
    return series;
}

inline CQNStudy Study(const char* key, const char* uid = "") {
    CQNStudy study;
    study.m_strKey = key;
    study.m_strStudyInstanceUID = uid;
    return study;
}

inline CQNCase Case(const char* key) {
    CQNCase patientCase;
    patientCase.m_strKey = key;
    return patientCase;
}

inline CQNPatient Patient(const char* key) {
    CQNPatient patient;
    patient.m_strKey = key;
    return patient;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A message target that keeps what it receives and may act on each message.
class Recorder : public platform::MessageTarget {
public:
    ~Recorder() override { DetachTarget(); }

    std::vector<platform::Message> received;
    std::function<void(const platform::Message&)> onMessage;

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        received.push_back(message);
        if (onMessage) {
            onMessage(message);
        }
        return 0;
    }
};

// What the readers' per-study message carries, as a recorder received it.
inline const CQNPatient* NotifiedPatient(const Recorder& window, size_t i) {
    return reinterpret_cast<const CQNPatient*>(window.received.at(i).wParam);
}
inline const CQNStudy* NotifiedStudy(const Recorder& window, size_t i) {
    return reinterpret_cast<const CQNStudy*>(window.received.at(i).lParam);
}

// A generated key: a local time stamp (16 or 17 digits) and three more digits.
inline bool IsGeneratedKey(const CString& key) {
    return (key.GetLength() == 19 || key.GetLength() == 20) &&
           key.str().find_first_not_of("0123456789") == std::string::npos;
}

// The loaders' per-study message.
constexpr UINT kStudyMessage = 1538;

// A list that a test fills through a reader, with the window the reader reports to.
class ListReaderTest : public ::testing::Test {
protected:
    const CQNPatient* NotifiedPatient(size_t i) const {
        return modeltest::NotifiedPatient(m_window, i);
    }
    const CQNStudy* NotifiedStudy(size_t i) const { return modeltest::NotifiedStudy(m_window, i); }

    SourceGuard m_source;
    CPatientList m_list;
    Recorder m_window;
};

// Runs the user-interface thread's events until done() holds; each wake-up needs an event,
// so a worker posts one when it ends.
inline void ProcessEventsUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace modeltest
