// What the container tests share: a recording host frame, a container that is a window, views
// made by a recording factory, and studies built in code in a patient list.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "platform/Messages.h"
#include "sources/cache/CFilesHandler.h"
#include "tests/viewers/RecordingView.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"

// A host window that records what the container asks of it. Posted messages arrive on the
// test's thread as they do in a window; 1793 is answered with ShowImages, as the hosts do.
class RecordingFrame : public IFrame, public platform::MessageTarget {
public:
    ~RecordingFrame() override { DetachTarget(); }

    CDicomImageViewContainer* container = nullptr; // answers 1793 when set
    CAppSettings* settings = nullptr;
    CFilesHandler index;
    std::vector<UINT> messages; // in arrival order
    std::vector<CString> captions;
    int thumbnailsShown = 0;
    int buttonUpdates = 0;

    int Count(UINT message) const;

    void ShowStudyThumbnails(CQNPatient*, CQNStudy*) override { ++thumbnailsShown; }
    void UpdateThumbnailButtons() override { ++buttonUpdates; }
    void SetWindowTitle(const CString&) override {}
    void SetCaptionText(const CString& text) override { captions.push_back(text); }
    void SetImageInfoText(const CString&) override {}
    void SetExtraInfoText(const CString&) override {}
    void RecalcLayout() override {}
    bool CloudSearch(CSearch*) override { return false; }
    void OpenStudies(std::vector<CString>) override {}
    void OpenStudyByUid(const CString&, int, int, bool, bool) override {}
    bool IsSecondViewerShown() override { return false; }
    CFilesHandler* GetFilesHandler() override { return &index; }
    CSearchLibrary* GetSearchLibrary() override { return nullptr; }
    LRESULT SendFrameMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return TargetRef().Post(message, wParam, lParam);
    }
    bool IsViewIdle() override { return true; }
    void StopLoading() override {}
    void CancelPatientLoader() override {}
    CCommunicator* GetCommunicator() override { return nullptr; }
    CAppSettings* GetSettings() override { return settings; }
    bool IntersectsFrameRect(const RECT*) override { return false; }

protected:
    LRESULT OnMessage(const platform::Message& message) override;
};

// The container as the hosts make it: a window.
class TestContainer : public QWidget, public CDicomImageViewContainer {};

// Builders of the study tree.
CQNDocument MakeDocument(const CString& sopUid, const CString& seriesUid, const CString& filePath);
CQNSeries MakeSeries(const CString& uid, const CString& modality, const CString& description,
                     std::vector<CQNDocument> documents);
// A patient "P<key>" with one case holding the study (its key is the study's m_strKey).
void AddStudy(CPatientList& list, const CString& patientKey, CQNStudy study);
CQNStudy MakeStudy(const CString& key, const CString& uid, std::vector<CQNSeries> series);
// count documents "<series>.<i>" (1-based) whose files are pydicom's CT_small.dcm.
std::vector<CQNDocument> MakeDocuments(const CString& seriesUid, int count,
                                       const std::string& file = "CT_small.dcm");

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Views through the recording factory, in a rectangle, under the given layout kind.
    void MakeViews(int count, int layout = 0);
    // Processes posted messages until the condition holds (false after ten seconds).
    static bool WaitFor(const std::function<bool()>& condition);
    // Waits for the document loader's end message number `count` (1-based).
    bool WaitForPage(int count = 1);
    // The SOP Instance UIDs of the view's stack.
    std::vector<std::string> StackUids(int view) const;
    // Every view's first stack SOP UID ("" for an empty stack).
    std::vector<std::string> ShownUids() const;
    std::size_t TotalViewCalls() const;

    CPatientList m_list;
    RecordingFrame m_frame;
    std::unique_ptr<TestContainer> m_container;
    std::vector<RecordingView*> m_views; // owned by the container
};
