/*
 * Sets up the shared fixture for main-frame tests. It supplies recording views that start with
 * empty call logs, a single fake monitor, patient studies built from pydicom's CT and MR files,
 * and a way to wipe the settings store. SetUp wipes the profile and points the loader at the
 * test's list. MakeFrame wires those objects into a CMainFrame, creates it, places it from the
 * wiped profile, and only then makes the frame the loader's caller. TearDown closes the frame,
 * detaches the loader before destroying the frame, runs pending events, and wipes the profile
 * again, so no test inherits another's saved values.
 */
#include "tests/app/frame/FrameFixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include "model/CQNCase.h"
#include "model/CQNPatient.h"
#include "support/UserSettings.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/StudyBuilders.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"

CDicomImageViewContainer::ViewFactory RecordingViewFactory() {
    return [](const RECT& rect, QWidget*) {
        auto view = std::make_unique<RecordingView>();
        view->MoveWindow(&rect, FALSE);
        // The log is cleared after MoveWindow, so a test sees only the calls the frame makes, not
        // the move done here.
        view->ClearCalls();
        return view;
    };
}

std::vector<MonitorArea> OneMonitor() {
    // The work area stops at 984, which is 40 pixels short of the 1024 monitor bottom.
    return {MonitorArea{RECT{0, 0, 1280, 1024}, RECT{0, 0, 1280, 984}}};
}

void AddPatientStudies(CPatientList& list, const CString& patientKey,
                       const std::vector<std::pair<CString, int>>& studies, int documents) {
    CQNPatient patient;
    patient.m_strKey = patientKey;
    patient.m_strPatientName = "DOE^" + patientKey;
    CQNCase patientCase;
    patientCase.m_strKey = "C" + patientKey;
    patientCase.m_strPatientKey = patientKey;
    for (const auto& [key, seriesCount] : studies) {
        std::vector<CQNSeries> series;
        for (int s = 1; s <= seriesCount; ++s) {
            // For example, key "THREE" with s = 2 gives series "THREE.2", read from the MR file,
            // with documents "THREE.2.1" and "THREE.2.2".
            const CString uid = key + "." + std::to_string(s);
            const std::string file = s % 2 == 0 ? "MR_small.dcm" : "CT_small.dcm";
            std::vector<CQNDocument> docs;
            for (int d = 1; d <= documents; ++d) {
                docs.push_back(
                    MakeDocument(uid + "." + std::to_string(d), uid, testenv::PydicomFile(file)));
            }
            series.push_back(MakeSeries(uid, s % 2 == 0 ? "MR" : "CT", "S" + uid, docs));
        }
        // The study UID is "1.2." followed by the key, e.g. "1.2.THREE", which is the value the
        // tests look up in the thumbnails.
        patientCase.AddStudy(MakeStudy(key, "1.2." + key, std::move(series)));
    }
    patient.AddCase(std::move(patientCase));
    list.AddPatient(std::move(patient));
}

void ClearProfile() {
    auto store = OpenUserSettings();
    // Syncing after the clear writes the empty store out, so a frame made next reads no saved
    // placement.
    store->clear();
    store->sync();
}

void FrameTest::SetUp() {
    ClearProfile();
    m_loader.m_pPatientList = &m_list;
}

void FrameTest::TearDown() {
    if (m_frame) {
        m_frame->close();
    }
    // The loader loses its caller before the frame is destroyed, so it holds no pointer to a
    // deleted frame.
    m_loader.m_pCaller = nullptr;
    m_frame.reset();
    QCoreApplication::processEvents();
    // Wiping last removes anything that closing the frame may have written to the settings store.
    ClearProfile();
}

void FrameTest::MakeFrame(int viewMode) {
    FrameServices services;
    services.patientList = &m_list;
    services.loader = &m_loader;
    services.filesHandler = &m_index;
    services.settings = &m_settings;
    services.viewFactory = m_viewFactory;
    services.monitors = OneMonitor;
    m_frame = std::make_unique<CMainFrame>(viewMode, std::move(services));
    // A failed ASSERT here returns from MakeFrame only, leaving the loader without a caller.
    ASSERT_TRUE(m_frame->Create());
    m_frame->PlaceFromProfile();
    m_loader.m_pCaller = m_frame.get();
}

RecordingView* FrameTest::MainView(int index) const {
    // The cast yields null when the view at that index is not a RecordingView, as when
    // m_viewFactory was left empty.
    return dynamic_cast<RecordingView*>(m_frame->ChildView()->GetView(index));
}

RecordingView* FrameTest::SecondView(int index) const {
    CDlgAddViewer* viewer = m_frame->SecondViewer();
    // Null when the frame has no second viewer at the moment.
    return viewer ? dynamic_cast<RecordingView*>(viewer->GetView(index)) : nullptr;
}

std::string FrameTest::FirstSeries(CDicomImageViewContainer* container) {
    const auto& documents = container->GetDocuments();
    return documents.empty() ? std::string() : documents.front()->m_strSeriesInstanceUID.str();
}

bool FrameTest::WaitFor(const std::function<bool()>& condition) {
    // qWaitFor keeps processing events while it polls, and returns false if the condition is still
    // unmet after 60 seconds.
    return QTest::qWaitFor(condition, 60000);
}
