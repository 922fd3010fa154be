// The program's start and end: the application object run as main() runs it, the single-
// instance socket, and the executable's second start.
#include <QDialog>
#include <QFile>
#include <QLocalSocket>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/frame/FrameCommands.h"
#include "app/shell/CInstanceChecker.h"
#include "app/shell/CZentroviaApp.h"
#include "app/studylist/CDlgStudyList.h"
#include "platform/Folders.h"
#include "platform/ModalDialog.h"
#include "support/FramePlacement.h"
#include "support/PathUtils.h"
#include "support/UserSettings.h"
#include "tests/app/frame/FrameFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/print/DIVPrintDialog.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"

namespace {

// The recording views and the single monitor keep placements and messages the same from run to
// run.
FrameServices TestServices() {
    FrameServices services;
    services.viewFactory = RecordingViewFactory();
    services.monitors = OneMonitor;
    return services;
}

// Runs step once the program has started (the start-up window may run events before).
void WhenStarted(std::function<void(CMainFrame*)> step) {
    // Posts itself again with zero delay until the application exists and reports that it has
    // started. Each run is posted in the event loop that RunZentroviaInstance drives. The step is
    // moved into each new post, which is why the lambda is mutable.
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (TheApp() && TheApp()->IsStarted()) {
            step(TheApp()->GetMainFrame());
        } else {
            WhenStarted(std::move(step));
        }
    });
}

class StartTest : public ::testing::Test {
protected:
    // Clearing the profile on both sides makes each test a first start and leaves nothing for the
    // next one.
    void SetUp() override { ClearProfile(); }
    void TearDown() override { ClearProfile(); }
};

TEST_F(StartTest, FirstStartShowsTheWelcomeAndTheHintAndCleansUpAtTheEnd) {
    // The step only records what it sees. The checks run after RunZentroviaInstance returns, when
    // the frame no longer exists.
    struct Seen {
        QString title, caption, hint;
        int layout = -1;
        bool examListHidden = false, secondViewerHidden = false, mainVisible = false;
        bool tempFolderExisted = false;
        QSize size;
        QPoint corner;
    } seen;
    const std::string tempFolder = JoinPath(GetTempFolder(), "Zentrovia", "");
    WhenStarted([&](CMainFrame* frame) {
        // dynamic_cast gives null if the first view is not a RecordingView. The wait and the hint
        // read both handle that case.
        auto* first = dynamic_cast<RecordingView*>(frame->ChildView()->GetFirstView());
        // The start-up timer shows the hint in the first view.
        (void)QTest::qWaitFor([&] { return first && !first->Message().IsEmpty(); }, 60000);
        seen.hint = QString::fromStdString(first ? first->Message().str() : "");
        seen.title = frame->windowTitle();
        seen.caption = frame->CaptionText();
        seen.layout = frame->ChildView()->m_nLayout;
        // Both the hidden flag and the real visibility must agree that the window is hidden.
        seen.examListHidden = frame->ExamList()->IsListHidden() && !frame->ExamList()->isVisible();
        seen.secondViewerHidden =
            frame->SecondViewer()->m_bHidden && !frame->SecondViewer()->isVisible();
        seen.mainVisible = frame->isVisible();
        seen.size = ShownFrame(*frame).size();
        seen.corner = ShownFrame(*frame).topLeft();
        seen.tempFolderExisted = std::filesystem::is_directory(tempFolder);
        // Closing the main frame ends the run, so RunZentroviaInstance returns.
        frame->close();
    });
    EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
    // The application object is gone once the run has returned.
    EXPECT_EQ(TheApp(), nullptr);
    EXPECT_EQ(seen.title, "Kalvoro Zentrovia Rezed");
    EXPECT_EQ(seen.caption, "Welcome to Kalvoro Zentrovia Rezed");
    EXPECT_EQ(seen.hint, "Click Open vCD to see Virtual CD or go to Exam List and do a search "
                         "in Rezed Account");
    EXPECT_EQ(seen.layout, 1); // Double View
    EXPECT_TRUE(seen.examListHidden);
    EXPECT_TRUE(seen.secondViewerHidden);
    EXPECT_TRUE(seen.mainVisible);
    // One monitor, nothing saved: full width, down to 30 pixels above the work area's bottom.
    EXPECT_EQ(seen.size, QSize(1280, 954));
    EXPECT_EQ(seen.corner, QPoint(0, 0));
    // The temporary folder existed during the run and is removed at the end.
    EXPECT_TRUE(seen.tempFolderExisted);
    EXPECT_FALSE(std::filesystem::exists(tempFolder));
    auto store = OpenUserSettings();
    // All eight window keys are written at the end, even after a first start.
    for (const char* key :
         {"Window/Left", "Window/Top", "Window/Right", "Window/Bottom", "Window/Show",
          "Window/ViewMode", "Window/ShowDlg", "Window/ShowAddVw"}) {
        EXPECT_TRUE(store->contains(key)) << key;
    }
    EXPECT_EQ(store->value("Window/ViewMode").toInt(), 1);
    EXPECT_EQ(store->value("Window/ShowAddVw").toInt(), 0);
    store->beginGroup("Settings");
    // Application settings are also written under the Settings group.
    EXPECT_FALSE(store->childKeys().isEmpty());
}

TEST_F(StartTest, TheHintLeavesAViewThatIsLoadingOrShowsAnImage) {
    struct Case {
        const char* name;
        bool loading;
        bool image;
    };
    // Two cases: a first view that is loading, and a first view that shows an image.
    for (const Case c : {Case{"loading", true, false}, Case{"an image", false, true}}) {
        SCOPED_TRACE(c.name);
        CString message = "unset";
        WhenStarted([&](CMainFrame* frame) {
            auto* first = dynamic_cast<RecordingView*>(frame->ChildView()->GetFirstView());
            if (!first) {
                ADD_FAILURE() << "no first view";
                frame->close();
                return;
            }
            // Set directly on the recording view before the start-up timer fires.
            first->loading = c.loading;
            if (c.image) {
                // An image with only a file path is enough to make the view show something.
                IImageData image;
                image.m_strFilePath = "/studies/ct01.dcm";
                first->ShowImage(&image, 0, CString());
            }
            // Started after the start-up's 500 ms timer, so it runs after it.
            QTimer::singleShot(1000, frame, [&message, first, frame] {
                // Read 1000 ms after the start, which is later than the start-up's 500 ms timer.
                message = first->Message();
                frame->close();
            });
        });
        EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
        // message starts as "unset", so ending up empty shows both that it was read and that no
        // hint was put in the view.
        EXPECT_EQ(message, CString());
    }
}

TEST_F(StartTest, SavedPlacementAndShowValuesAreUsedAtTheNextStart) {
    struct Case {
        int show;
        bool maximised;
    };
    // Only show value 3 leads to a maximised window, and none of the three values leads to a
    // minimised one.
    for (const Case c : {Case{2, false}, Case{3, true}, Case{-1, false}}) {
        ClearProfile();
        {
            auto store = OpenUserSettings();
            store->setValue("Window/Left", 40);
            store->setValue("Window/Top", 50);
            store->setValue("Window/Right", 840);
            store->setValue("Window/Bottom", 650);
            store->setValue("Window/Show", c.show);
            store->setValue("Window/ViewMode", 2);
        }
        // Both start opposite to the expected result, so a step that never ran fails the checks.
        bool maximised = !c.maximised, minimised = true;
        QRect normal;
        int layout = -1;
        WhenStarted([&](CMainFrame* frame) {
            maximised = frame->isMaximized();
            minimised = frame->isMinimized();
            // The stored rectangle 40,50 to 840,650 becomes an 800×600 normal frame, because right
            // and bottom are stored one past the edge.
            normal = NormalFrameRect(*frame);
            layout = frame->ChildView()->m_nLayout;
            frame->close();
        });
        EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
        EXPECT_EQ(maximised, c.maximised) << c.show;
        EXPECT_FALSE(minimised) << c.show;
        EXPECT_EQ(layout, 2);
        EXPECT_EQ(normal, QRect(40, 50, 800, 600)) << c.show;
    }
}

// File > Exit with the exam list and the second viewer shown, then the next starts: each
// window opens shown with its frame where it was, and is saved so again.
TEST_F(StartTest, WindowsShownAtExitOpenShownWhereTheyWere) {
    struct Seen {
        bool listShown = false, viewerShown = false;
        QRect main, list, viewer;
    };
    // Builds a QRect from the four stored values with the given suffix. Right and Bottom are
    // exclusive, so 1 is taken off each; a missing key reads as -1.
    const auto saved = [](const char* suffix) {
        auto store = OpenUserSettings();
        const auto value = [&](const char* name) {
            return store->value(QString("Window/%1%2").arg(name, suffix), -1).toInt();
        };
        return QRect(QPoint(value("Left"), value("Top")),
                     QPoint(value("Right") - 1, value("Bottom") - 1));
    };
    std::vector<Seen> rounds;
    // Round 0 opens the exam list and the second viewer by command. Rounds 1 and 2 rely on the
    // show flags saved at the previous exit.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Seen seen;
        WhenStarted([&](CMainFrame* frame) {
            if (round == 0) {
                EXPECT_TRUE(frame->OnCommand(frame_cmd::kShowExamList));
                EXPECT_TRUE(frame->OnCommand(frame_cmd::kSecondMonitor));
            }
            CDlgStudyList* list = frame->ExamList();
            CDlgAddViewer* viewer = frame->SecondViewer();
            (void)QTest::qWaitForWindowExposed(list);
            (void)QTest::qWaitForWindowExposed(viewer);
            // Each window must be both flagged as shown and really visible.
            seen.listShown = !list->IsListHidden() && list->isVisible();
            seen.viewerShown = !viewer->m_bHidden && viewer->isVisible();
            seen.main = ShownFrame(*frame);
            seen.list = ShownFrame(*list);
            seen.viewer = ShownFrame(*viewer);
            // Ends through the Exit command, not by closing the frame directly.
            EXPECT_TRUE(frame->OnCommand(frame_cmd::kExit));
        });
        EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
        EXPECT_TRUE(seen.listShown);
        EXPECT_TRUE(seen.viewerShown);
        auto store = OpenUserSettings();
        EXPECT_EQ(store->value("Window/ShowDlg").toInt(), 1);
        EXPECT_EQ(store->value("Window/ShowAddVw").toInt(), 1);
        // Each window's saved frame equals the frame it had on screen.
        EXPECT_EQ(saved(""), seen.main);
        EXPECT_EQ(saved("Dlg"), seen.list);
        EXPECT_EQ(saved("AddVw"), seen.viewer);
        // Later rounds must match the first round exactly, so the positions don't drift from start
        // to start.
        if (!rounds.empty()) {
            EXPECT_EQ(seen.main, rounds.front().main);
            EXPECT_EQ(seen.list, rounds.front().list);
            EXPECT_EQ(seen.viewer, rounds.front().viewer);
        }
        rounds.push_back(seen);
    }
    // The rules' places on the one monitor, frames included.
    EXPECT_EQ(rounds.front().main, QRect(0, 0, 1280, 954));
    // The exam list is 380 rows tall and ends at the work area's bottom: 604 + 380 = 984.
    EXPECT_EQ(rounds.front().list, QRect(0, 604, 1280, 380));
}

TEST_F(StartTest, APrinterChosenInPrintSetupServesTheNextPrint) {
    // The PDF goes into its own temporary directory so the file check below sees only this run's
    // output.
    const std::string path = testenv::MakeTempDir("setup") + "/chosen.pdf";
    int setups = 0, dialogs = 0;
    bool printed = false;
    // The scoped handler sets PDF output to the path whenever setup runs, and it is removed at the
    // end of the test.
    DIVScopedPrintSetupHandler setup([&](QPrinter& printer, QWidget*) {
        ++setups;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        return true;
    });
    // The print dialog only confirms what it was given.
    DIVScopedPrintDialogHandler dialog([&](QPrinter& printer, QWidget*) {
        // Records whether the printer it receives is still set to PDF, that is, whether the
        // setup's choice carried over.
        ++dialogs;
        printed = printer.outputFormat() == QPrinter::PdfFormat;
        return true;
    });
    WhenStarted([&](CMainFrame* frame) {
        CZentroviaApp* app = TheApp();
        // One patient with study A, which has one series of one image.
        AddPatientStudies(app->m_PatientList, "P1", {{"A", 1}}, 1);
        frame->OpenStudyByUid("A", 1, 1, true, false);
        // Waits until the first view actually holds the image before making it active.
        IDicomImageView* view = frame->ChildView()->GetView(0);
        (void)QTest::qWaitFor([&] { return view && !view->IsEmpty(); }, 60000);
        frame->ChildView()->SetActiveView(view);
        // Both commands are handled. Afterwards setup must have run once and the print dialog
        // once.
        EXPECT_TRUE(frame->OnCommand(57606));
        EXPECT_TRUE(frame->OnCommand(cmd::kPrintActiveView));
        frame->close();
    });
    FrameServices services;
    // Unlike TestServices, viewFactory is left at its default.
    services.monitors = OneMonitor; // the module's own views
    EXPECT_EQ(RunZentroviaInstance(services), 0);
    // Clears the chosen printer so it cannot affect later tests.
    DIVResetPrinterSetup();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(printed);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The output file begins with %PDF, so it really was written as PDF.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(StartTest, AboutAndSettingsRunTheirDialogsOverTheMainWindow) {
    std::vector<std::string> shown;
    // Intercepts each modal dialog: it records the class name, checks that the dialog sits over
    // the main frame, and rejects it so the command returns.
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        shown.push_back(dialog.metaObject()->className());
        EXPECT_EQ(dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr,
                  TheApp()->GetMainFrame());
        dialog.reject();
    });
    bool settingsEnabled = false;
    WhenStarted([&](CMainFrame* frame) {
        // The two commands must open their dialogs in this order: CQNAboutDlg, then
        // CTreePropSheet.
        EXPECT_TRUE(frame->OnCommand(57664));
        settingsEnabled = frame->OnCommand(32793);
        frame->close();
    });
    EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
    EXPECT_TRUE(settingsEnabled);
    EXPECT_EQ(shown, (std::vector<std::string>{"CQNAboutDlg", "CTreePropSheet"}));
}

TEST_F(StartTest, TheSecondViewersAboutOpensTheApplicationsAboutWindow) {
    std::vector<std::string> shown;
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        shown.push_back(dialog.metaObject()->className());
        dialog.reject();
    });
    bool enabled = false;
    WhenStarted([&](CMainFrame* frame) {
        // Inside the running program the second viewer's About is handled and opens the
        // application's about dialog. In the fixture above, with no application, it was disabled.
        enabled = frame->SecondViewer()->OnCommand(addvw_cmd::kAbout);
        frame->close();
    });
    EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(shown, (std::vector<std::string>{"CQNAboutDlg"}));
}

// A socket file nobody listens on, as a program that was killed leaves it.
void MakeStaleSocket(const QString& path) {
    // Binds a socket to the path and closes it without listening, so the file stays but nothing
    // answers on it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    // sun_path must keep room for the terminating zero. The value-initialised address leaves the
    // rest of the bytes zero.
    ASSERT_LT(static_cast<std::size_t>(bytes.size()), sizeof(address.sun_path));
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    // Binding creates the socket file at the path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

// Connects and writes bytes; true when the server dropped the connection afterwards.
bool SendAndWaitForDrop(const QString& path, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // Gives up after 5 seconds if no server accepts the connection.
    if (!socket.waitForConnected(5000)) {
        return false;
    }
    socket.write(bytes);
    socket.flush();
    // True once the socket falls back to the unconnected state, that is, once the server closed
    // it, within 60 seconds.
    return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 60000);
}

TEST_F(StartTest, TheSocketRemovesAStaleFileAndAnswersOnlyTheRequest) {
    const QString path = CInstanceChecker::SocketPath();
    ASSERT_FALSE(path.isEmpty());
    const std::string runtime = platform::RuntimeFolder();
    // The socket file belongs under the runtime folder.
    EXPECT_TRUE(path.startsWith(QString::fromStdString(runtime) + "/"));
    MakeStaleSocket(path);
    ASSERT_TRUE(std::filesystem::exists(path.toStdString()));

    // The stale file must not count as a running instance, and the first instance must still be
    // able to listen on the same path.
    CInstanceChecker first;
    EXPECT_FALSE(first.PreviousInstanceRunning());
    int activations = 0;
    ASSERT_TRUE(first.TrackFirstInstance([&] { ++activations; }));

    const QByteArray& request = CInstanceChecker::ActivationRequest();
    // Three wrong messages: arbitrary text, the request with extra bytes after it, and bytes of
    // the request's length that are not the request. Each is dropped without an activation.
    const QByteArray other[] = {QByteArray("hello\n"), request + "more",
                                QByteArray(request.size(), 'x')};
    for (const QByteArray& bytes : other) {
        EXPECT_TRUE(SendAndWaitForDrop(path, bytes)) << bytes.toStdString();
        EXPECT_EQ(activations, 0) << bytes.toStdString();
    }
    // The request in pieces is still the request.
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(5000));
        // The first 5 bytes are sent, then events are processed before the rest goes out, so the
        // server can see the request arrive in two reads.
        socket.write(request.left(5));
        socket.flush();
        QCoreApplication::processEvents();
        socket.write(request.mid(5));
        socket.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 60000));
    }
    // A second checker finds the running instance and its request triggers the second activation.
    CInstanceChecker second;
    EXPECT_TRUE(second.PreviousInstanceRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 2; }, 60000));
}

#ifdef ZR_APP_EXECUTABLE
TEST_F(StartTest, ASecondStartOfTheProgramBringsTheRunningOneForwardAndExits) {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    bool restored = false, shown = false, keptFolder = false, keptProfile = false;
    WhenStarted([&](CMainFrame* frame) {
        // Minimised first, so the test can see the running program being restored by the second
        // start.
        frame->showMinimized();
        // Starts the real executable, waiting up to 10 seconds for it to start and up to 60
        // seconds for it to end.
        QProcess second;
        second.setProgram(ZR_APP_EXECUTABLE);
        second.start();
        if (second.waitForStarted(10000)) {
            (void)QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000);
        }
        exitCode = second.exitCode();
        status = second.exitStatus();
        // The running program's folder and profile are not the second start's to touch.
        keptFolder = std::filesystem::is_directory(JoinPath(GetTempFolder(), "Zentrovia", ""));
        // No Settings group may appear, because the running program writes it only at its own end.
        keptProfile = !OpenUserSettings()->childGroups().contains("Settings");
        (void)QTest::qWaitFor([&] { return !frame->isMinimized(); }, 60000);
        // The second start must have restored the running window and kept it visible.
        restored = !frame->isMinimized();
        shown = frame->isVisible();
        frame->close();
    });
    EXPECT_EQ(RunZentroviaInstance(TestServices()), 0);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(keptFolder);
    EXPECT_TRUE(keptProfile);
}
#endif

} // namespace
