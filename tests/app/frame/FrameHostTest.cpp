// The main frame as host of both viewers and of the patient loader.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <thread>

#include "app/frame/FrameCommands.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "model/CQNPatient.h"
#include "sources/cloud/CloudAccount.h"
#include "support/controls/ElidedLabel.h"
#include "tests/app/frame/FrameFixture.h"
#include "tests/common/MessageBoxDriver.h"
#include "viewers/CommandPictures.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

// Puts the cloud user back after a test.
class ScopedCloudUser {
public:
    // Keeps the current global before overwriting it; the destructor restores it, so each loop
    // iteration below sets the user for one case only.
    explicit ScopedCloudUser(const CString& user) : m_saved(g_strCloudUser) {
        g_strCloudUser = user;
    }
    ~ScopedCloudUser() { g_strCloudUser = m_saved; }

private:
    CString m_saved;
};

// Non-empty text wins over everything. Empty text falls back to the access code, with its trailing
// space, even when a user is signed in. Then it falls back to the welcome line with the user, and
// with neither it is empty.
TEST_F(FrameTest, CaptionFallsBackToTheAccessCodeThenTheSignedInUser) {
    MakeFrame();
    EXPECT_EQ(m_frame->CaptionText(), "Welcome to Kalvoro Zentrovia Rezed");
    EXPECT_EQ(m_frame->windowTitle(), "Kalvoro Zentrovia Rezed");
    struct Case {
        const char* accessCode;
        const char* user;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "Patient A", "Patient A"},
        {"AC-1", "bob", "Patient A", "Patient A"},
        {"AC-1", "", "", "Access Code: AC-1 "},
        {"AC-1", "bob", "", "Access Code: AC-1 "},
        {"", "bob", "", "Welcome to Kalvoro Zentrovia Rezed.   User: bob"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ScopedCloudUser user(c.user);
        // Each case sets the access code and text afresh, so a case does not depend on the one
        // before it.
        m_frame->m_strVcdAccessCode = c.accessCode;
        m_frame->SetCaptionText(c.text);
        EXPECT_EQ(m_frame->CaptionText().toStdString(), c.expected) << c.accessCode << c.user;
    }
}

TEST_F(FrameTest, TheCaptionBarShowsTheProgramIconBesideItsTextWhateverTheText) {
    MakeFrame();
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    QWidget* bar = m_frame->CaptionBar();
    ASSERT_NE(bar, nullptr);
    const auto* text = bar->findChild<QLabel*>("CaptionText");
    const auto* icon = bar->findChild<QLabel*>("CaptionIcon");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(icon, nullptr);
    const QImage expectedIcon =
        ProgramIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const char* caption :
         {"", "Patient A", "Welcome to Kalvoro Zentrovia Rezed.   User: bob"}) {
        SCOPED_TRACE(caption);
        // The empty caption is not set, so the first pass checks the caption the frame starts
        // with.
        if (*caption) {
            m_frame->SetCaptionText(caption);
        }
        QApplication::processEvents();
        const QString shown = m_frame->CaptionText();
        // The icon, as the bar shows it: the program's picture over the bar's face.
        const QRect iconBox(icon->mapTo(bar, QPoint(0, 0)), icon->size());
        ASSERT_TRUE(icon->isVisibleTo(bar));
        const QImage grabbed =
            bar->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage drawn(expectedIcon.size(), QImage::Format_ARGB32_Premultiplied);
        // The expected picture is the icon painted over the Dark colour, so the icon's transparent
        // pixels must match the bar's face exactly.
        drawn.fill(bar->palette().color(QPalette::Dark));
        {
            QPainter painter(&drawn);
            painter.drawImage(0, 0, expectedIcon);
        }
        const QPoint corner =
            iconBox.topLeft() + QPoint((iconBox.width() - 16) / 2, (iconBox.height() - 16) / 2);
        EXPECT_EQ(grabbed.copy(QRect(corner, QSize(16, 16))), drawn);
        EXPECT_TRUE(bar->rect().contains(iconBox));
        // The text whole, right beside the icon, the two centred together.
        const QRect textBox(text->mapTo(bar, QPoint(0, 0)), text->size());
        const int advance = text->fontMetrics().horizontalAdvance(shown);
        EXPECT_GE(textBox.width(), advance);
        EXPECT_GT(textBox.left(), iconBox.right());
        // The gap between the icon's right edge and the text's left edge may be 1 to 8 pixels.
        EXPECT_LE(textBox.left() - iconBox.right(), 8);
        const int pairLeft = iconBox.left();
        const int pairRight = textBox.left() + advance;
        // The midpoint of the icon's left edge and the text's end must lie within 4 pixels of the
        // bar's middle. For example, on a 1000-wide bar, an icon at 400 and text ending at 610
        // give 505, which is off by 5 and fails.
        EXPECT_LE(std::abs((pairLeft + pairRight) / 2 - bar->width() / 2), 4);
        EXPECT_LE(std::abs(iconBox.center().y() - bar->height() / 2), 2);
    }
    // A caption longer than the bar: the window keeps its width, the text is cut with an
    // ellipsis inside the bar and the icon stays.
    const int width = m_frame->width();
    // Four hundred W's are far wider than any bar, so the text must be elided.
    const std::string longCaption(400, 'W');
    m_frame->SetCaptionText(CString(longCaption));
    QApplication::processEvents();
    EXPECT_EQ(m_frame->width(), width);
    auto* label = bar->findChild<ElidedLabel*>("CaptionText");
    ASSERT_NE(label, nullptr);
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_LE(label->mapTo(bar, QPoint(label->width(), 0)).x(), bar->width());
    EXPECT_TRUE(icon->isVisibleTo(bar));
    // CaptionText keeps the full text even though the label shows a cut copy.
    EXPECT_EQ(m_frame->CaptionText().toStdString(), longCaption);
}

TEST_F(FrameTest, TheCaptionBarHasItsBorderFaceAndTitleFontWhateverTheText) {
    MakeFrame();
    // Colours that tell the border, the face and the text apart.
    QPalette palette = m_frame->palette();
    // Button, Dark and Base get distinct colours, so a grabbed pixel shows which of border, face
    // or text painted it.
    palette.setColor(QPalette::Button, QColor(200, 40, 40));
    palette.setColor(QPalette::Dark, QColor(30, 60, 150));
    palette.setColor(QPalette::Base, QColor(250, 250, 250));
    m_frame->setPalette(palette);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    QWidget* bar = m_frame->CaptionBar();
    ASSERT_NE(bar, nullptr);
    auto* label = bar->findChild<ElidedLabel*>("CaptionText");
    const auto* icon = bar->findChild<QLabel*>("CaptionIcon");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(icon, nullptr);
    const QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    // Else the label's own font would pass for the title font.
    ASSERT_NE(QApplication::font(), title);
    const QColor border(200, 40, 40);
    const QColor face(30, 60, 150);
    const std::string longCaption(400, 'W');
    for (const std::string& caption : {std::string(), std::string("Patient A"), longCaption}) {
        SCOPED_TRACE(caption.size());
        if (!caption.empty()) {
            m_frame->SetCaptionText(CString(caption));
        }
        QApplication::processEvents();
        EXPECT_EQ(label->font().toString().toStdString(), title.toString().toStdString());
        EXPECT_EQ(label->fontMetrics().height(), QFontMetrics(title).height());
        const QImage grabbed = bar->grab().toImage();
        const QRect iconBox(icon->mapTo(bar, QPoint(0, 0)), icon->size());
        const int w = grabbed.width();
        const int h = grabbed.height();
        // The grab must be exactly the constant height, since the ring checks count edges from the
        // grab's sides.
        ASSERT_EQ(h, CMainFrame::kCaptionHeight);
        int wrongBorder = 0;
        int wrongFace = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The distance of the pixel to the nearest side. For example, with w = 1000 and h
                // = 30, pixel (3, 10) gives min(3, 10, 996, 19) = 3.
                const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                const QColor pixel = grabbed.pixelColor(x, y);
                // The border's two pixels all round; the face's outermost ring inside it, where
                // the text does not reach (a long caption pushes the icon to the face's edge).
                if (edge < CMainFrame::kCaptionBorder) {
                    // The bool adds 1 for each pixel that is not the border colour.
                    wrongBorder += pixel != border;
                } else if (edge == CMainFrame::kCaptionBorder) {
                    // Pixels under the icon are skipped, because a long caption can push the icon
                    // onto this ring.
                    wrongFace += pixel != face && !iconBox.contains(x, y);
                }
            }
        }
        EXPECT_EQ(wrongBorder, 0);
        EXPECT_EQ(wrongFace, 0);
        // The text in the window colour on the face.
        const QRect textBox(label->mapTo(bar, QPoint(0, 0)), label->size());
        bool textDrawn = false;
        for (int y = textBox.top(); y <= textBox.bottom() && !textDrawn; ++y) {
            for (int x = textBox.left(); x <= textBox.right() && !textDrawn; ++x) {
                // Scanning stops at the first pixel in the Base colour.
                textDrawn = grabbed.pixelColor(x, y) == QColor(250, 250, 250);
            }
        }
        EXPECT_TRUE(textDrawn);
    }
    // The long caption is still cut to the bar with the title font.
    EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(title).horizontalAdvance(label->ShownText()),
              label->contentsRect().width());
}

TEST_F(FrameTest, StatusTextsTurnAnglesIntoApostrophesAndEscapeTheRest) {
    MakeFrame();
    m_frame->SetImageInfoText("CT <chest> & abdomen");
    // Each angle bracket becomes an apostrophe, and the ampersand is escaped as &amp;.
    EXPECT_EQ(m_frame->PaneMarkup(2).str(),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='#ffff33'>CT 'chest' &amp; "
              "abdomen</Run></TextBlock>");
    m_frame->SetExtraInfoText("<b>x</b>");
    EXPECT_EQ(m_frame->PaneMarkup(1).str(),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='#99ffff'>'b'x'/b'</Run>"
              "</TextBlock>");
    // Pane 0 still carries the welcome text after the other two panes change.
    EXPECT_NE(m_frame->PaneMarkup(0).str().find("Kalvoro"), std::string::npos);
}

TEST_F(FrameTest, OpenStudyByUidPlacesSeriesInBothViewers) {
    AddPatientStudies(m_list, "P1", {{"THREE", 3}, {"ONE", 1}});
    MakeFrame(0);
    CChildView* main = m_frame->ChildView();
    CDlgAddViewer* second = m_frame->SecondViewer();
    ASSERT_NE(second, nullptr);
    second->m_nLayout = 0;
    second->ApplyLayout();

    struct Step {
        const char* name;
        const char* key;
        int viewer;
        int series;
        bool mainOnly;
        const char* mainSeries;
        const char* secondSeries;
    };
    // The steps run in order on one frame, and several expect what earlier steps left. For
    // example, "past the last series" and "unknown key" both expect "THREE.3", which the step
    // "target 2 at series 3" placed.
    const Step steps[] = {
        {"empty key opens the first study", "", 1, 1, false, "THREE.1", "THREE.2"},
        {"one-series study empties the second viewer", "ONE", 1, 1, false, "ONE.1", ""},
        {"three series, main only", "THREE", 1, 1, true, "THREE.1", ""},
        {"target 2 at series 3", "THREE", 2, 3, true, "THREE.1", "THREE.3"},
        {"target 2 past the last series changes nothing", "THREE", 2, 5, true, "THREE.1",
         "THREE.3"},
        {"unknown key changes nothing", "NOPE", 1, 1, false, "THREE.1", "THREE.3"},
        {"target 2 at series 1", "ONE", 2, 1, true, "THREE.1", "ONE.1"},
    };
    for (const Step& step : steps) {
        m_frame->OpenStudyByUid(step.key, step.viewer, step.series, step.mainOnly, false);
        EXPECT_EQ(FirstSeries(main), step.mainSeries) << step.name;
        EXPECT_EQ(FirstSeries(second), step.secondSeries) << step.name;
    }
    // Study THREE stays among the thumbnails after later steps open other studies.
    EXPECT_TRUE(m_frame->Thumbnails()->HasStudy("1.2.THREE"));
}

TEST_F(FrameTest, TargetTwoAndSecondMonitorCreateTheSecondViewerAgainWhenItIsGone) {
    AddPatientStudies(m_list, "P1", {{"THREE", 3}});
    MakeFrame(0);
    m_frame->OpenStudyByUid("THREE", 1, 1, true, false);
    CDlgAddViewer* second = m_frame->SecondViewer();
    ASSERT_NE(second, nullptr);
    second->m_nLayout = 0;
    second->ApplyLayout();
    // The dialog is deleted directly, and the next line requires the frame to report no second
    // viewer afterwards.
    delete second; // saves its placement and mode as it goes
    ASSERT_EQ(m_frame->SecondViewer(), nullptr);

    m_frame->OpenStudyByUid("THREE", 2, 2, true, false);
    CDlgAddViewer* created = m_frame->SecondViewer();
    ASSERT_NE(created, nullptr);
    // The recreated viewer must come back with the layout the deleted one had.
    EXPECT_EQ(created->m_nLayout, 0);
    EXPECT_EQ(FirstSeries(created), "THREE.2");
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), "THREE.1");

    delete created;
    ASSERT_EQ(m_frame->SecondViewer(), nullptr);
    // The second-monitor command also recreates the viewer, and this time it must be shown, not
    // hidden.
    EXPECT_TRUE(m_frame->OnCommand(frame_cmd::kSecondMonitor));
    ASSERT_NE(m_frame->SecondViewer(), nullptr);
    EXPECT_FALSE(m_frame->SecondViewer()->m_bHidden);
    EXPECT_TRUE(m_frame->SecondViewer()->isVisible());
}

TEST_F(FrameTest, OpenStudyByUidOnAnEmptyListLeavesTheViewsAlone) {
    MakeFrame();
    // An unchanged call count means opening reached no view at all.
    const std::size_t before = MainView(0)->CallCount();
    m_frame->OpenStudyByUid("", 1, 1, false, false);
    EXPECT_EQ(MainView(0)->CallCount(), before);
    EXPECT_TRUE(m_frame->ChildView()->GetDocuments().empty());
}

TEST_F(FrameTest, OpenStudiesOfFiveOpensOneInTheMainAreaAndTheFourthInTheSecondViewer) {
    AddPatientStudies(m_list, "P1", {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}});
    MakeFrame();
    m_frame->OpenStudies({"A", "B", "C", "D", "E"});
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), "A.1");
    // With five one-series studies, the main area gets the first and the second viewer gets the
    // fourth, while both thumbnail strips list all five.
    EXPECT_EQ(FirstSeries(m_frame->SecondViewer()), "D.1");
    for (const char* uid : {"1.2.A", "1.2.B", "1.2.C", "1.2.D", "1.2.E"}) {
        EXPECT_TRUE(m_frame->Thumbnails()->HasStudy(uid)) << uid;
        EXPECT_TRUE(m_frame->SecondViewer()->Thumbnails()->HasStudy(uid)) << uid;
    }
}

TEST_F(FrameTest, OpenStudiesOfTwoPatientsAsksFirst) {
    AddPatientStudies(m_list, "P1", {{"A", 1}});
    AddPatientStudies(m_list, "P2", {{"B", 2}});
    MakeFrame();
    // The answer is arranged before the call, because OpenStudies shows a modal box that would
    // otherwise block the test.
    auto no = testenv::ClickInNextMessageBox(QMessageBox::No);
    m_frame->OpenStudies({"A", "B"});
    EXPECT_TRUE(no->shown);
    EXPECT_EQ(no->text.toStdString(),
              "Exams from different patient selected.\nWould you like to continue?");
    // Answering No opens nothing and adds no thumbnails.
    EXPECT_TRUE(m_frame->ChildView()->GetDocuments().empty());
    EXPECT_FALSE(m_frame->Thumbnails()->HasStudy("1.2.A"));

    auto yes = testenv::ClickInNextMessageBox(QMessageBox::Yes);
    m_frame->OpenStudies({"A", "B"});
    EXPECT_TRUE(yes->shown);
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), "A.1");
    EXPECT_EQ(FirstSeries(m_frame->SecondViewer()), "B.1");
}

TEST_F(FrameTest, PerStudyMessagesAddRowsOnlyForAPatientAndAStudy) {
    MakeFrame();
    CStudyListGrid* grid = m_frame->ExamList()->Grid();
    const UINT vcdStudy = RegisterLoaderMessages().processMessage;
    struct Case {
        UINT message;
        bool patient;
        bool study;
        int rows;
    };
    // Only raw message 1538 with both a patient and a study adds a row. The registered process
    // message adds none with either pointer alone. Rows are counted after each case, so the first
    // five must leave the grid empty.
    const Case cases[] = {
        {1538, false, true, 0},     {1538, true, false, 0},     {1538, false, false, 0},
        {vcdStudy, false, true, 0}, {vcdStudy, true, false, 0}, {1538, true, true, 1},
    };
    for (const Case& c : cases) {
        std::atomic<bool> done = false;
        // The patient and study live on the worker's stack and exist only until Send returns. done
        // is set after Send, and WaitFor keeps the main thread's event loop running until then.
        std::thread worker([&] {
            CQNPatient patient;
            patient.m_strKey = "PX";
            patient.m_strPatientName = "ROE^JANE";
            CQNStudy study;
            study.m_strKey = "SX";
            study.m_strStudyInstanceUID = "1.2.SX";
            m_frame->TargetRef().Send(c.message, c.patient ? reinterpret_cast<WPARAM>(&patient) : 0,
                                      c.study ? reinterpret_cast<LPARAM>(&study) : 0);
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(grid->rowCount(), c.rows) << c.message << c.patient << c.study;
    }
    // The single row is keyed by the study's key, not its UID.
    EXPECT_EQ(grid->GetRowKey(0), "SX");
    EXPECT_FALSE(m_frame->ExamList()->IsListHidden());
}

TEST_F(FrameTest, SearchDoneWithoutResultsShowsTheNoResultsRowAndText) {
    MakeFrame();
    // The message is posted, not sent, so the test waits for the event loop to handle it.
    m_frame->PostFrameMessage(1537, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return MainView(0)->Count("ShowMessage") > 0; }));
    EXPECT_EQ(MainView(0)->Message(), "Search did not find any results");
    EXPECT_EQ(m_frame->ExamList()->Grid()->rowCount(), 1);
    // The only row is the placeholder, with an empty key.
    EXPECT_TRUE(m_frame->ExamList()->Grid()->GetRowKey(0).IsEmpty());
}

TEST_F(FrameTest, VirtualCdLoadedOpensTheFirstStudy) {
    AddPatientStudies(m_list, "P1", {{"A", 2}});
    MakeFrame(0);
    m_frame->PostFrameMessage(RegisterLoaderMessages().terminatedLoadCd, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_frame->ChildView()->GetDocuments().empty(); }));
    EXPECT_EQ(FirstSeries(m_frame->ChildView()), "A.1");
    // The study's second series goes to the second viewer.
    EXPECT_EQ(FirstSeries(m_frame->SecondViewer()), "A.2");
}

TEST_F(FrameTest, PageLoadedShowsTheImagesAndTheSeriesTitle) {
    // Four documents per series give the main area's views more than one image to show.
    AddPatientStudies(m_list, "P1", {{"A", 1}}, 4);
    MakeFrame(1);
    m_frame->OpenStudyByUid("A", 1, 1, true, false);
    // The log is cleared, so the order check below sees only what follows the open.
    MainView(0)->ClearCalls();
    // The document loader posts 1793 from its thread when the page is read; its handler
    // marks the views "Loading.." before it shows the page.
    ASSERT_TRUE(WaitFor([&] { return MainView(0)->Count("ShowImage") > 0; }));
    const std::vector<std::string> calls = MainView(0)->Calls();
    const auto message = std::find(calls.begin(), calls.end(), "ShowMessage");
    // std::find returns end when a call is absent, so a missing ShowMessage fails this check too.
    EXPECT_LT(message, std::find(calls.begin(), calls.end(), "ShowImage"));
    const CString title = m_frame->ChildView()->GetSeriesTitle();
    EXPECT_FALSE(title.IsEmpty());
    EXPECT_NE(m_frame->PaneMarkup(2).str().find(title.str()), std::string::npos);
    EXPECT_EQ(m_frame->PaneMarkup(1).str(),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='#99ffff'></Run></TextBlock>");
    // View 1 also shows an image, not just view 0.
    EXPECT_GT(MainView(1)->Count("ShowImage"), 0);
}

} // namespace
