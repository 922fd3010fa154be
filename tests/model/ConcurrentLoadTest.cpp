// The patient list shared between a loader thread and the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModelTestSupport.h"
#include "platform/Event.h"
#include "tests/common/TestEnvironment.h"

using namespace modeltest;

namespace {

const UINT kDoneMessage = 1539;

// patients x 4 studies x 2 series x 5 documents, as a patient-set text.
std::string PatientSetText(int patients) {
    std::string text;
    for (int p = 0; p < patients; ++p) {
        text += "P|P" + std::to_string(p) + "\nC|C\n";
        for (int s = 0; s < 4; ++s) {
            text += "S|S" + std::to_string(p) + "." + std::to_string(s) + "\n";
            for (int e = 0; e < 2; ++e) {
                text += "E|<=>E" + std::to_string(e) + "\n";
                for (int d = 0; d < 5; ++d) {
                    text += "I|<=>D" + std::to_string(d) + "\n";
                }
            }
        }
    }
    return text;
}

// The same tree as study-list XML.
std::string StudyListText(int patients) {
    std::string text = "<LIST>";
    for (int p = 0; p < patients; ++p) {
        text += "<P T90010201=\"P" + std::to_string(p) + "\">";
        for (int s = 0; s < 4; ++s) {
            text += "<S T00711102=\"S" + std::to_string(p) + "." + std::to_string(s) + "\">";
            for (int e = 0; e < 2; ++e) {
                text += "<SERIES>";
                for (int d = 0; d < 5; ++d) {
                    text += "<I/>";
                }
                text += "</SERIES>";
            }
            text += "</S>";
        }
        text += "</P>";
    }
    return text + "</LIST>";
}

std::string WriteSet(const std::string& text) {
    const std::string path = testenv::MakeTempDir("set") + "/patient_set.dat";
    WriteFile(path, text);
    return path;
}

class ConcurrentLoad : public ::testing::Test {
protected:
    SourceGuard m_source;
    CPatientList m_list;
};

// Runs load on a loader thread that reports each study to a window on this thread, which
// lets a third thread walk the whole tree under the list's lock once per study, while the
// loader goes on adding. Each walk's document count is checked against the previous one's.
void WalkWhileLoading(CPatientList& list,
                      const std::function<void(const platform::MessageTargetRef&)>& load,
                      const std::function<void(size_t documents, size_t last)>& check) {
    Recorder window;
    platform::Event studyRead(platform::Event::Mode::AutoReset);
    std::atomic<bool> done{false};
    window.onMessage = [&](const platform::Message& m) {
        if (m.id == kStudyMessage) {
            studyRead.Set();
        }
    };
    const platform::MessageTargetRef ref = window.TargetRef();
    std::thread loader([&] {
        load(ref);
        ref.Post(kDoneMessage);
    });
    size_t walks = 0;
    std::thread walker([&] {
        size_t last = 0;
        while (studyRead.Wait() && !done) {
            CBXMutexLocker lock(&list.m_Mutex);
            size_t documents = 0;
            for (const CQNPatient& p : list.m_lstPatients) {
                for (const CQNCase& c : p.m_Cases) {
                    for (const CQNStudy& s : c.m_Studies) {
                        for (const CQNSeries& e : s.m_Series) {
                            for (const CQNDocument& d : e.m_Documents) {
                                documents += d.m_strKey.IsEmpty() ? 0 : 1;
                            }
                        }
                    }
                }
            }
            check(documents, last);
            last = documents;
            ++walks;
        }
    });
    ProcessEventsUntil(
        [&] { return !window.received.empty() && window.received.back().id == kDoneMessage; });
    loader.join();
    done = true;
    studyRead.Set();
    walker.join();
    EXPECT_GT(walks, 0u);
}

TEST_F(ConcurrentLoad, ALoaderAddsWhileAnotherThreadWalksUnderTheLock) {
    const std::string path = WriteSet(PatientSetText(60));
    WalkWhileLoading(
        m_list,
        [&](const platform::MessageTargetRef& window) {
            EXPECT_TRUE(m_list.LoadPatientSetFile(path, window, kStudyMessage, nullptr));
        },
        [](size_t documents, size_t last) { EXPECT_GE(documents, last); });
    EXPECT_EQ(m_list.GetDocuments().size(), 60u * 40);

    // The study list replaces the list and adds whole patients, 40 documents each.
    const std::string text = StudyListText(60);
    WalkWhileLoading(
        m_list,
        [&](const platform::MessageTargetRef& window) {
            m_list.LoadFromXML(text, window, kStudyMessage, nullptr);
        },
        [](size_t documents, size_t) {
            EXPECT_EQ(documents % 40, 0u);
            EXPECT_LE(documents, 60u * 40);
        });
    EXPECT_EQ(m_list.m_lstPatients.size(), 60u);
    EXPECT_EQ(m_list.GetDocuments().size(), 60u * 40);
}

// Runs load on a worker that reports to window and posts kDoneMessage when it ends;
// this thread handles the messages meanwhile.
void LoadOnWorker(Recorder& window, const std::function<void()>& load) {
    window.received.clear();
    const platform::MessageTargetRef ref = window.TargetRef();
    std::thread worker([&] {
        load();
        ref.Post(kDoneMessage);
    });
    ProcessEventsUntil(
        [&] { return !window.received.empty() && window.received.back().id == kDoneMessage; });
    worker.join();
}

TEST_F(ConcurrentLoad, StudyMessagesAreHandledOnTheUiThreadWhileTheLoaderWaits) {
    Recorder window;
    std::vector<CString> seen;
    const std::thread::id uiThread = std::this_thread::get_id();
    window.onMessage = [&](const platform::Message& m) {
        if (m.id != kStudyMessage) {
            return;
        }
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        // The receiver holds the list's lock while it uses the pointers.
        CBXMutexLocker lock(&m_list.m_Mutex);
        const auto* study = reinterpret_cast<const CQNStudy*>(m.lParam);
        ASSERT_NE(study, nullptr);
        seen.push_back(study->m_strKey);
    };

    const std::string path = WriteSet(PatientSetText(5));
    LoadOnWorker(window, [&] {
        EXPECT_TRUE(m_list.LoadPatientSetFile(path, window.TargetRef(), kStudyMessage, nullptr));
    });
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen.front(), "S0.0");
    EXPECT_EQ(seen.back(), "S4.3");

    // Long enough for the study-list reader to hand its studies over in several batches.
    seen.clear();
    const std::string text = StudyListText(60);
    LoadOnWorker(window,
                 [&] { m_list.LoadFromXML(text, window.TargetRef(), kStudyMessage, nullptr); });
    ASSERT_EQ(seen.size(), 240u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], "S" + std::to_string(i / 4) + "." + std::to_string(i % 4));
    }
}

size_t CountStudyMessages(const Recorder& window) {
    size_t n = 0;
    for (const platform::Message& m : window.received) {
        n += m.id == kStudyMessage ? 1 : 0;
    }
    return n;
}

// The user-interface thread handles the first study, then stops handling messages, cancels
// the load and waits for the loader, which must not stay blocked in its message.
void CancelFromAUiThreadThatStopsHandling(Recorder& window, platform::Event& cancel, size_t studies,
                                          const std::function<void()>& load) {
    std::thread worker(load);
    ProcessEventsUntil([&] { return CountStudyMessages(window) > 0; });
    cancel.Set();
    worker.join();
    const size_t handled = CountStudyMessages(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(CountStudyMessages(window), handled) << "no message is handled after the cancel";
    EXPECT_LT(handled, studies);
}

TEST_F(ConcurrentLoad, CancellingDoesNotDeadlockWithAUiThreadThatStoppedHandling) {
    Recorder window;
    platform::Event cancel(platform::Event::Mode::ManualReset);
    // More studies than one hand-over of the study-list reader carries.
    const std::string text = StudyListText(60);
    CancelFromAUiThreadThatStopsHandling(window, cancel, 240, [&] {
        m_list.LoadFromXML(text, window.TargetRef(), kStudyMessage, &cancel);
    });
    EXPECT_EQ(m_list.CountStudies(), 240) << "a study list is read to its end";

    Recorder setWindow;
    platform::Event setCancel(platform::Event::Mode::ManualReset);
    const std::string path = WriteSet(PatientSetText(5));
    m_list.Clear();
    bool completed = true;
    CancelFromAUiThreadThatStopsHandling(setWindow, setCancel, 20, [&] {
        completed =
            m_list.LoadPatientSetFile(path, setWindow.TargetRef(), kStudyMessage, &setCancel);
    });
    EXPECT_FALSE(completed);
    EXPECT_LT(m_list.CountStudies(), 20);
}

} // namespace
