// What the main-frame tests share: a main frame over a patient list, loader, index and
// settings of the test's own, views from the recording factory, one fake monitor, and
// studies built in code on pydicom's CT and MR files.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "app/frame/CMainFrame.h"
#include "model/CPatientList.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/loader/PatientLoader.h"
#include "tests/viewers/RecordingView.h"
#include "viewers/CAppSettings.h"

// Views of the recording kind for both viewers.
CDicomImageViewContainer::ViewFactory RecordingViewFactory();
// One monitor 1280 x 1024 whose work area ends 40 pixels above its bottom.
std::vector<MonitorArea> OneMonitor();

// A patient "P<patient>" with one case holding the studies; each study "<key>" has the given
// number of series "<key>.<n>" of count documents each (CT, then MR for even series).
void AddPatientStudies(CPatientList& list, const CString& patient,
                       const std::vector<std::pair<CString, int>>& studies, int documents = 2);
// Removes every value of the program's settings store.
void ClearProfile();

// The frame of a shown window as its platform window has it, title bar and borders included
// (the widget's own reading keeps a frame it cached earlier).
inline QRect ShownFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameGeometry() : window.frameGeometry();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A main frame made and placed as the application does (not shown).
    void MakeFrame(int viewMode = 1);
    RecordingView* MainView(int index) const;
    RecordingView* SecondView(int index) const;
    // The Series Instance UID of the first document a container lists ("" when none).
    static std::string FirstSeries(CDicomImageViewContainer* container);
    static bool WaitFor(const std::function<bool()>& condition);

    CPatientList m_list;
    PatientLoader m_loader;
    CFilesHandler m_index;
    CAppSettings m_settings;
    // The views MakeFrame gives both viewers; empty: the module's own.
    CDicomImageViewContainer::ViewFactory m_viewFactory = RecordingViewFactory();
    std::unique_ptr<CMainFrame> m_frame;
};
