// The loader tests' answers and fixture: a patient set and a study list of the same three
// studies, and a loader bound to a list, a recording caller and a recording window, driven
// from this (the user-interface) thread.
#pragma once

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "platform/Event.h"
#include "sources/loader/PatientLoader.h"
#include "sources/loader/WaitCursor.h"
#include "tests/common/TestEnvironment.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/sources/LoaderRecorders.h"

namespace loadertest {

// Two patients, three studies, as the cloud service answers a virtual CD.
// The first record is the longest, so that reading the later lines needs no new memory.
inline const char* const kPatientSet =
    "P|PK1<=>MRN1<=>DOE^JOHN<=>19700101<=>M<=>Account of the referring "
    "practice<=>Imported from the cloud archive on request\n"
    "C|CK1<=>ACC1\n"
    "S|SK1<=>2012-05-04<=>CHEST\n"
    "E|<=>EK1<=>CT<=><=><=><=><=><=><=><=>1.2.3.1\n"
    "I|DK1<=>1.2.3.1.1\n"
    "S|SK2<=>2013-01-02<=>HEAD\n"
    "E|<=>EK2<=>MR<=><=><=><=><=><=><=><=>1.2.3.2\n"
    "I|DK2<=>1.2.3.2.1\n"
    "P|PK2<=>MRN2<=>ROE^JANE<=>19800202<=>F\n"
    "C|CK2<=>ACC2\n"
    "S|SK3<=>2014-03-04<=>KNEE\n"
    "E|<=>EK3<=>MR<=><=><=><=><=><=><=><=>1.2.3.3\n"
    "I|DK3<=>1.2.3.3.1\n";

// The same tree as a cloud search answers it, patient by patient.
inline std::string StudyList(const std::string& suffix = "") {
    return R"(<?xml version="1.0"?>
<ANSWER>
 <PATIENT T90010201="PK1)" +
           suffix + R"(" T00100020="MRN1" T00100010="DOE^JOHN" T00100040="M">
  <STUDY T00711102="SK1)" +
           suffix + R"(" T0020000D="1.2.3" T00081030="CHEST" T00080060="CT">
   <SERIES T90010401="EK1" T0020000E="1.2.3.1"><IMAGE T00711101="DK1" T00080018="1.2.3.1.1"/></SERIES>
  </STUDY>
  <STUDY T00711102="SK2)" +
           suffix + R"(" T0020000D="1.2.4" T00081030="HEAD" T00080060="MR">
   <SERIES T90010401="EK2" T0020000E="1.2.3.2"><IMAGE T00711101="DK2" T00080018="1.2.3.2.1"/></SERIES>
  </STUDY>
 </PATIENT>
 <PATIENT T90010201="PK2)" +
           suffix + R"(" T00100020="MRN2" T00100010="ROE^JANE" T00100040="F">
  <STUDY T00711102="SK3)" +
           suffix + R"(" T0020000D="1.2.5" T00081030="KNEE" T00080060="MR">
   <SERIES T90010401="EK3" T0020000E="1.2.3.3"><IMAGE T00711101="DK3" T00080018="1.2.3.3.1"/></SERIES>
  </STUDY>
 </PATIENT>
</ANSWER>)";
}

inline std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = testenv::MakeTempDir("loader") + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::vector<std::string> StudyKeys(const CPatientList& list) {
    std::vector<std::string> keys;
    for (const CQNPatient& patient : list.m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                keys.push_back(study.m_strKey.str());
            }
        }
    }
    return keys;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_loader = std::make_unique<PatientLoader>();
        m_loader->m_pPatientList = &m_list;
        m_loader->m_pCaller = &m_caller;
        SetWaitCursorHook([this](bool on) { m_log.push_back(on ? "cursor on" : "cursor off"); });
    }
    void TearDown() override {
        m_loader.reset();
        SetWaitCursorHook(nullptr);
        QCoreApplication::sendPostedEvents();
    }

    void Load(LoaderJobKind kind, const std::string& argument, int option, bool async,
              std::shared_ptr<platform::Event> event = nullptr) {
        m_loader->Load(kind, CString(argument), option, async, std::move(event),
                       m_window.TargetRef(), kDone, kStudy);
    }
    void Search(LoaderJobKind kind, bool async) {
        m_loader->Search(kind, nullptr, nullptr, async, nullptr, m_window.TargetRef(), kDone,
                         kStudy);
    }
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    void RunUntilDone(int dones = 1) {
        RunUntil([&] { return m_window.dones >= dones; });
    }
    // A patient that a new list must not keep.
    void FillStale() {
        CQNPatient stale;
        stale.m_strKey = "STALE";
        m_list.AddPatient(std::move(stale));
    }

    modeltest::SourceGuard m_source;
    CPatientList m_list;
    Log m_log;
    Caller m_caller{m_log};
    Window m_window{m_log};
    std::unique_ptr<PatientLoader> m_loader;
};

} // namespace loadertest
