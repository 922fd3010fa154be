// A host window for container tests and benchmarks: it records what the container asks of it.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/Messages.h"
#include "sources/cache/CFilesHandler.h"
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
