// Closing the main window while its threads run: the close returns once every one has ended,
// so nothing they use is freed under them.
#include <QCoreApplication>
#include <QTcpServer>
#include <atomic>
#include <thread>

#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "model/CQNPatient.h"
#include "sources/loader/LoaderTestHooks.h"
#include "tests/app/frame/FrameFixture.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

// One patient with two studies, as a virtual CD's patient set lists them.
const char* const kPatientSet = "P|VCD-P<=>A-77<=>ROE^ANNA<=>19611111<=>F\n"
                                "C|VCD-C<=>ACC-77\n"
                                "S|VCD-S1<=>2020-02-02<=>ABDOMEN\n"
                                "E|<=>VCD-E1<=>CT<=><=><=><=><=><=><=><=>1.9.77.1\n"
                                "I|VCD-D1<=>1.9.77.1.1\n"
                                "S|VCD-S2<=>2021-03-03<=>PELVIS\n"
                                "E|<=>VCD-E2<=>MR<=><=><=><=><=><=><=><=>1.9.77.2\n"
                                "I|VCD-D2<=>1.9.77.2.1\n";

TEST_F(FrameTest, CloseReturnsOnceEveryThreadHasEnded) {
    AddPatientStudies(m_list, "P1", {{"A", 3}, {"B", 2}}, 6);
    // The documents lie on a server that takes connections and never answers: every
    // download waits until its cancel token ends it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const std::string base = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/";
    for (CQNDocument* document : m_list.GetDocuments()) {
        document->m_strFilePath = base + document->m_strSOPInstanceUID.str() + ".dcm";
    }
    MakeFrame(1);
    m_frame->show();

    // The main area's page loader and the strip's thumbnail worker.
    m_frame->OpenStudyByUid("A", 1, 1, false, false);
    ASSERT_TRUE(m_frame->ChildView()->IsDocumentLoaderRunning());
    m_frame->OpenStudyByUid("B", 2, 1, true, false);
    ASSERT_TRUE(m_frame->Thumbnails()->IsWorkerRunning());
    ASSERT_TRUE(m_frame->SecondViewer()->IsDocumentLoaderRunning());

    // A cloud worker on the frame's record, which it writes until it is told to stop.
    m_frame->m_WorkerParams.m_hThread = std::thread([params = &m_frame->m_WorkerParams] {
        params->m_bRunning = 1;
        while (!params->m_hStopEvent->Wait(1)) {
            params->m_strResult = "working";
        }
        params->m_strResult = "stopped";
        params->m_bRunning = 0;
    });

    // A virtual-CD load whose worker sends each study to the frame and waits for it: this
    // thread handles nothing until the close, so the worker waits in its send.
    std::atomic<bool> reading = false;
    ScopedLoaderWorkerPause pause([&](LoaderWorkerPoint point, const LoaderWorkerView&) {
        if (point == LoaderWorkerPoint::BeforeRead) {
            reading = true;
        }
    });
    const LoaderMessageIds& ids = RegisterLoaderMessages();
    m_loader.Load(LoaderJobKind::LoadPatientSetText, kPatientSet, 0, true,
                  m_frame->m_hLoadCancelEvent, m_frame->TargetRef(), ids.terminatedLoadCd,
                  ids.processMessage);
    ASSERT_TRUE(m_loader.IsBusy());
    while (!reading) {
        std::this_thread::yield();
    }

    EXPECT_TRUE(m_frame->close());
    // Everything has ended by now, before any event was handled.
    EXPECT_FALSE(m_loader.IsBusy());
    EXPECT_FALSE(m_frame->ChildView()->IsDocumentLoaderRunning());
    EXPECT_FALSE(m_frame->Thumbnails()->IsWorkerRunning());
    EXPECT_FALSE(m_frame->SecondViewer()->Thumbnails()->IsWorkerRunning());
    EXPECT_FALSE(m_frame->SecondViewer()->IsDocumentLoaderRunning());
    EXPECT_FALSE(m_frame->m_WorkerParams.m_hThread.joinable());
    EXPECT_EQ(m_frame->m_WorkerParams.m_strResult, "stopped");
    EXPECT_EQ(m_list.CountStudies(), 0);
    EXPECT_EQ(m_frame->ExamList()->Grid()->rowCount(), 0);

    // What was still queued for the frame finds it gone.
    m_loader.m_pCaller = nullptr;
    m_frame.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace
