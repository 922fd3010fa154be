// A text typed into a box in the main image area, with the module's views, while the area
// replaces the image under it: paging by key or command with stack mode off, a thumbnail of
// the strip clicked into the editing view with stack mode on. The save question is answered
// in its own box, as the user does. And while the view changes its size or the place of the
// image in it, in the main image area and in the second viewer: the editor follows its box,
// or the editing ends with the text kept and the keys back in the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/WidgetMessageBox.h"
#include "sources/cache/CFilesHandler.h"
#include "tests/common/MessageBoxDriver.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "view/window/DIVPopupMenu.h"
#include "viewers/CAppSettings.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

constexpr auto kLineTool = static_cast<DIVMouseMode>(6);
constexpr auto kTextTool = static_cast<DIVMouseMode>(25);
constexpr auto kCalloutTool = static_cast<DIVMouseMode>(26);
// The bound of a wait that ends as soon as its condition holds: far beyond what the wait takes
// on a loaded machine.
constexpr int kWaitMs = 60000;
constexpr QSize kHostSize(640, 520);

// What becomes of the text being typed when the view changes under it.
enum class Answer {
    Follows, // the editor stays open over its box and takes the next keys
    Ends,    // the editing ends: the text kept on its image, the keys back in the view
};

// Closes each menu that pops up while it lives (with Escape, as the user does), and counts them.
class PopupCloser {
public:
    PopupCloser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                actions.clear();
                for (const QAction* action : menu->actions()) {
                    actions.push_back(action->text());
                }
                ++closed;
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        m_timer.start(20);
    }
    int closed = 0;
    QStringList actions; // the items of the last menu closed

private:
    QTimer m_timer;
};

// Counts the events of one type a widget gets while it lives.
class EventCounter : public QObject {
public:
    EventCounter(QWidget& widget, QEvent::Type type) : m_widget(widget), m_type(type) {
        widget.installEventFilter(this);
    }
    ~EventCounter() override { m_widget.removeEventFilter(this); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }
    int count = 0;

private:
    QWidget& m_widget;
    QEvent::Type m_type;
};

// Dismisses each menu the view shows while it lives, keeping the items of the last; the box's
// editor is still open when the menu shows.
class MenuOverAnEditor {
public:
    explicit MenuOverAnEditor(const CAnnShapeText& text)
        : m_handler([this, &text](QMenu& menu, QPoint) -> QAction* {
              items.clear();
              for (const QAction* action : menu.actions()) {
                  items.push_back(action->text());
              }
              EXPECT_TRUE(text.IsEditorVisible()) << "the editing ended before the menu";
              return nullptr;
          }) {}
    QStringList items;

private:
    DIVScopedPopupMenuHandler m_handler;
};

class TextEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testenv::MakeTempDir("textedit");
        // Laid out as the main window's client: the thumbnail strip above the image area.
        m_host.resize(kHostSize);
        auto* layout = new QVBoxLayout(&m_host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_strip = new CDicomThumbnailsWnd(&m_host);
        m_strip->setFixedHeight(110);
        layout->addWidget(m_strip);
        m_area = new CChildView(&m_host);
        m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(m_area, 1);
        m_area->m_pFrame = &m_frame;
        m_area->m_pPatientList = &m_list;
        m_area->m_nViewerId = 1;
        m_area->SetViewFactory({}); // the module's views
        m_frame.container = m_area;
        m_strip->m_pContainer = m_area;
        m_strip->m_pSettings = &m_settings;
    }
    void TearDown() override {
        if (m_dropNotes) {
            // The boxes typed on the way are not saved: no question at the end.
            for (CDicomImageViewContainer* container :
                 {static_cast<CDicomImageViewContainer*>(m_area),
                  static_cast<CDicomImageViewContainer*>(m_second.get())}) {
                for (int i = 0; container && i < container->GetViewCount(); ++i) {
                    container->GetView(i)->DeleteUnsavedAnnotations();
                }
            }
        }
        m_second.reset();
        m_area->ResetDocumentList();
        m_area->DestroyViews();
        QCoreApplication::processEvents();
    }

    // A copy of pydicom's file under a name of its own: each copy is an image of its own.
    std::string Copy(const std::string& pydicomName, const std::string& name) const {
        const std::string path = m_folder + "/" + name;
        std::filesystem::copy_file(testenv::PydicomFile(pydicomName), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void ShowWindow(int layout) {
        m_area->Create(layout);
        m_host.show();
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host, kWaitMs));
    }
    static CDicomImageView& ViewWindow(CDicomImageViewContainer& container, int index) {
        return dynamic_cast<DIVFrame*>(container.GetView(index))->ImageView();
    }
    CDicomImageView& ViewWindow(int index) const { return ViewWindow(*m_area, index); }
    // The view's current item once it shows the file and has stopped loading; null when that
    // does not come.
    static std::shared_ptr<DIVStackItem> WaitShown(CDicomImageViewContainer& container, int index,
                                                   const std::string& path) {
        CDicomImageView& w = ViewWindow(container, index);
        std::shared_ptr<DIVStackItem> item;
        const bool shown = QTest::qWaitFor(
            [&] {
                item = w.Stack().GetCurrentItem();
                return item && item->GetFilePath().str() == path && w.ShownImage() &&
                       !container.GetView(index)->IsLoading();
            },
            kWaitMs);
        return shown ? item : nullptr;
    }
    std::shared_ptr<DIVStackItem> WaitShown(int index, const std::string& path) const {
        return WaitShown(*m_area, index, path);
    }
    // A text box drawn with the text tool on the view's image, from the given fraction of the
    // image's width and height (by default at its left edge, near the top), and typed into at
    // once, the pointer resting where the drag ended; the box added to item's shapes.
    static std::shared_ptr<CAnnShape> DrawAndType(CDicomImageView& w,
                                                  const std::shared_ptr<DIVStackItem>& item,
                                                  const char* typed, QPointF at = {0.1, 0.1}) {
        std::size_t before = 0;
        {
            std::lock_guard lock(g_FrameLock);
            before = item->m_annShapes.size();
        }
        w.SetMouseMode(kTextTool, FALSE);
        const DIVViewSettings& s = w.State().settings;
        const QPoint from(s.left + static_cast<int>(s.width * at.x()),
                          s.top + static_cast<int>(s.height * at.y()));
        const QPoint to =
            from + QPoint(std::max(s.width * 35 / 100, 40), std::max(s.height / 10, 20));
        QTest::mousePress(&w, Qt::LeftButton, {}, from);
        QTest::mouseMove(&w, to);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
        std::lock_guard lock(g_FrameLock);
        if (item->m_annShapes.size() != before + 1) {
            ADD_FAILURE() << item->m_annShapes.size() - before << " shapes drawn";
            return nullptr;
        }
        auto* editor = dynamic_cast<CTextEdit*>(QApplication::focusWidget());
        if (!editor || !editor->isVisible()) {
            ADD_FAILURE() << "the editor has not the focus";
            return nullptr;
        }
        QTest::keyClicks(editor, typed);
        return item->m_annShapes.back();
    }
    std::shared_ptr<CAnnShape> DrawAndType(int index, const std::shared_ptr<DIVStackItem>& item,
                                           const char* typed) {
        return DrawAndType(ViewWindow(index), item, typed);
    }
    // A box typed into and left on the image, in its right half: its editor is hidden, not
    // gone, while the next box is typed.
    static std::shared_ptr<CAnnShapeText>
    LeaveBox(CDicomImageView& w, const std::shared_ptr<DIVStackItem>& item, const char* typed) {
        auto box = std::dynamic_pointer_cast<CAnnShapeText>(
            DrawAndType(w, item, typed, QPointF(0.55, 0.5)));
        if (box) {
            EndEditing(w, *box);
        }
        return box;
    }
    // The box left on the image is there as it was typed, its editor closed.
    static void ExpectBoxLeft(const DIVStackItem& item, const CAnnShapeText& box,
                              const std::string& typed) {
        {
            std::lock_guard lock(g_FrameLock);
            EXPECT_TRUE(std::any_of(item.m_annShapes.begin(), item.m_annShapes.end(),
                                    [&](const auto& shape) { return shape.get() == &box; }))
                << "the box left on the image is gone";
        }
        EXPECT_EQ(box.GetText().str(), typed);
        EXPECT_FALSE(box.IsEditorVisible());
    }
    static void DeleteShapes(DIVStackItem& item) {
        std::lock_guard lock(g_FrameLock);
        DeleteAllAnnShapes(item.m_annShapes);
    }

    // The box of text on screen as the view maps its image now (not as the shape last drew it).
    static QRectF BoxInView(const CDicomImageView& w, const DIVStackItem& item,
                            const CAnnShapeText& text) {
        const QRectF box = text.GetBox();
        const DIVPointF a =
            w.ImageToView(&item, static_cast<float>(box.left()), static_cast<float>(box.top()));
        const DIVPointF b =
            w.ImageToView(&item, static_cast<float>(box.right()), static_cast<float>(box.bottom()));
        return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                      QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
    }
    // The editor is open over its box, in sight, with the keys: what is typed now goes on into
    // the text.
    static void ExpectEditorOnItsBox(const CDicomImageView& w, const DIVStackItem& item,
                                     CAnnShapeText& text, const std::string& typed) {
        CTextEdit* editor = text.GetEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->parentWidget(), &w);
        EXPECT_TRUE(g_bAnnTextEditing);
        ASSERT_EQ(QApplication::focusWidget(), editor);
        const QRectF box = BoxInView(w, item, text);
        const QRect at = editor->geometry();
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(QRectF(at)))
            << "editor (" << at.x() << ", " << at.y() << ", " << at.width() << " x " << at.height()
            << ") box (" << box.x() << ", " << box.y() << ", " << box.width() << " x "
            << box.height() << ")";
        EXPECT_GE(at.width(), box.width() - 6);
        EXPECT_GE(at.height(), box.height() - 6);
        EXPECT_TRUE(at.intersects(w.rect())) << "the editor is out of sight";
        // Tool letters, Escape and Return pass the window's key filter on their way: they are
        // the text's now, and choose no tool.
        const int tool = w.State().mouseMode;
        QTest::keyClicks(QApplication::focusWidget(), "ZW");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClicks(QApplication::focusWidget(), "XY");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(text.GetText().str(), typed + "ZWXY\n");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(w.window()->isVisible());
        EXPECT_EQ(w.State().mouseMode, tool);
    }
    // The editing has ended: no editor shows in root, the text stays on its image as typed,
    // and the keys are back in the view when it is shown (with nobody hidden when it is not):
    // what is typed now does not reach the text.
    static void ExpectEditingEnded(const QWidget& root, CDicomImageView& w,
                                   const DIVStackItem& item, CAnnShapeText& text,
                                   const std::string& typed) {
        // A box taken out of sight ends its editing from the event loop.
        const auto editorsShown = [&] {
            int editors = 0;
            for (const CTextEdit* editor : root.findChildren<CTextEdit*>()) {
                editors += editor->isVisible() ? 1 : 0;
            }
            return editors;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return editorsShown() == 0; }, kWaitMs))
            << "an editor stays open";
        EXPECT_FALSE(g_bAnnTextEditing);
        {
            std::lock_guard lock(g_FrameLock);
            EXPECT_TRUE(std::any_of(item.m_annShapes.begin(), item.m_annShapes.end(),
                                    [&](const auto& shape) { return shape.get() == &text; }))
                << "the box is gone from its image";
        }
        EXPECT_EQ(text.GetText().str(), typed);
        EXPECT_EQ(text.GetState(), kAnnStateNormal);
        QWidget* focus = QApplication::focusWidget();
        if (w.isVisible()) {
            EXPECT_EQ(focus, &w) << "the keys are not back in the view";
        } else {
            EXPECT_TRUE(!focus || focus->isVisible()) << "a hidden window has the keys";
        }
        EXPECT_EQ(dynamic_cast<CTextEdit*>(focus), nullptr);
        if (focus) {
            QTest::keyClicks(focus, "XYZ");
        }
        EXPECT_EQ(text.GetText().str(), typed) << "later keys went into the text";
        w.SetMouseMode(kDIVDefaultMouseMode, FALSE); // Z may have chosen the zoom tool
    }
    static void ExpectAnswer(Answer answer, const QWidget& root, CDicomImageView& w,
                             const DIVStackItem& item, CAnnShapeText& text,
                             const std::string& typed) {
        if (answer == Answer::Follows) {
            ExpectEditorOnItsBox(w, item, text, typed);
        } else {
            ExpectEditingEnded(root, w, item, text, typed);
        }
    }
    // The pointer leaves the box for the view's far corner, as it does on its way to a menu, a
    // tool button or the window's frame (resting on the box, it would keep the editor open for
    // a click there).
    static QPoint PointerAway(CDicomImageView& w) {
        const QPoint away(w.width() - 2, w.height() - 2);
        QTest::mouseMove(&w, away - QPoint(1, 1)); // a move, wherever the pointer was
        QTest::mouseMove(&w, away);
        return away;
    }
    // A click in the view away from the box ends the editing.
    static void EndEditing(CDicomImageView& w, const CAnnShapeText& text) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, PointerAway(w));
        EXPECT_FALSE(text.IsEditorVisible());
        EXPECT_FALSE(g_bAnnTextEditing);
    }
    // A point on the hatched frame above an open editor's box.
    static QPoint FrameAbove(const CAnnShapeText& text) {
        const QRectF box = text.GetViewBox();
        return QPointF(box.center().x(), box.top() - 4).toPoint();
    }
    // A click as the user makes it: the pointer comes to the point, then presses there.
    static void ClickOn(CDicomImageView& w, QPoint at) {
        QTest::mouseMove(&w, at - QPoint(1, 1));
        QTest::mouseMove(&w, at);
        QTest::mouseClick(&w, Qt::LeftButton, {}, at);
    }
    static std::shared_ptr<CAnnShape> LastShape(const DIVStackItem& item) {
        std::lock_guard lock(g_FrameLock);
        return item.m_annShapes.empty() ? nullptr : item.m_annShapes.back();
    }
    // Triggers a command of the main image area as its menu item or tool button does.
    bool Trigger(UINT id) const {
        QAction* action = m_area->GetCommand(id);
        if (!action) {
            return false;
        }
        m_area->UpdateCommands();
        action->trigger();
        return true;
    }
    // A series of count copies of pydicom's 512 x 512 liver slice, in one study "ST".
    std::vector<CQNDocument> AddLiverStudy(int count) {
        std::vector<CQNDocument> slices;
        for (int i = 1; i <= count; ++i) {
            slices.push_back(MakeDocument(("LIV." + std::to_string(i)).c_str(), "LIV",
                                          Copy("liver_1frame.dcm", "liver" + std::to_string(i))));
        }
        AddStudy(m_list, "P1", MakeStudy("ST", "1.2.3", {MakeSeries("LIV", "CT", "", slices)}));
        return slices;
    }
    // The main area shown with the first of three liver slices in its one view, the boxes typed
    // on the way dropped at the end; the view's item, null when it does not show.
    std::shared_ptr<DIVStackItem> ShowLiverSlice() {
        const std::string first = AddLiverStudy(3)[0].m_strFilePath.str();
        m_dropNotes = true;
        m_area->Create(0);
        m_host.show();
        m_host.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_host, kWaitMs) ||
            m_area->OpenItemInView("ST", "", false) != 1) {
            return nullptr;
        }
        return WaitShown(0, first);
    }
    // No editor shows in the area, the typed text stays on the image left, saved, and keys
    // typed now reach the view instead of the text.
    void ExpectTextLeftBehind(int index, const std::shared_ptr<CAnnShape>& box, const char* typed) {
        EXPECT_FALSE(g_bAnnTextEditing);
        int editors = 0;
        for (const CTextEdit* editor : m_area->findChildren<CTextEdit*>()) {
            editors += editor->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(editors, 0) << "an editor stays over the new image";
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText().str(), typed);
        EXPECT_EQ(text->IsModified(), 0);
        EXPECT_EQ(text->GetState(), kAnnStateNormal);
        // The window comes forward again after the question's box, as the desktop brings it.
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host, kWaitMs));
        EXPECT_EQ(QApplication::focusWidget(), &ViewWindow(index));
        QTest::keyClicks(QApplication::focusWidget(), "XYZ");
        EXPECT_EQ(text->GetText().str(), typed) << "later keys went into the text";
    }

    // The text editors shown in any window of the program.
    static std::vector<const CTextEdit*> EditorsShown() {
        std::vector<const CTextEdit*> shown;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            for (const CTextEdit* editor : window->findChildren<CTextEdit*>()) {
                if (editor->isVisible()) {
                    shown.push_back(editor);
                }
            }
        }
        return shown;
    }
    // The second viewer shown and active beside the area, under the given layout command;
    // false when it does not come.
    bool ShowSecondViewer(bool stackMode, UINT layout) {
        m_second = std::make_unique<CDlgAddViewer>(&m_frame, &m_list, &m_settings, &m_index);
        CDlgAddViewer& viewer = *m_second;
        viewer.setGeometry(QRect(60, 60, 700, 560));
        viewer.m_bStackMode = stackMode;
        viewer.m_nLayout = 0;
        viewer.ApplyLayout();
        viewer.RecalcLayout();
        viewer.show();
        viewer.activateWindow();
        return QTest::qWaitForWindowActive(&viewer, kWaitMs) && viewer.OnCommand(layout);
    }

    std::string m_folder;
    CPatientList m_list;
    RecordingFrame m_frame;
    CAppSettings m_settings;
    CFilesHandler m_index;
    QWidget m_host;
    CChildView* m_area = nullptr;           // owned by m_host
    CDicomThumbnailsWnd* m_strip = nullptr; // owned by m_host
    std::unique_ptr<CDlgAddViewer> m_second;
    bool m_dropNotes = false; // the test's boxes are dropped unsaved at its end
};

TEST_F(TextEditingTest, PagingByKeyOrCommandLeavesTheTextOnTheImageItWasTypedOn) {
    enum class Page { Key, Command };
    for (const Page page : {Page::Key, Page::Command}) {
        const std::string name = page == Page::Key ? "key" : "command";
        SCOPED_TRACE(name);
        std::vector<CQNDocument> documents;
        for (int i = 1; i <= 5; ++i) {
            const CString uid = ("S." + name + "." + std::to_string(i)).c_str();
            documents.push_back(MakeDocument(uid, ("S." + name).c_str(),
                                             Copy("CT_small.dcm", name + std::to_string(i))));
        }
        const CString key = name.c_str();
        AddStudy(m_list, ("P" + name).c_str(),
                 MakeStudy(key, ("1.2." + name).c_str(),
                           {MakeSeries(("S." + name).c_str(), "CT", "", documents)}));
        if (!m_area->GetView(0)) {
            ShowWindow(0);
        }
        ASSERT_FALSE(m_area->m_bStackMode);
        ASSERT_EQ(m_area->OpenItemInView(key, "", false), 1);
        const std::shared_ptr<DIVStackItem> first = WaitShown(0, documents[0].m_strFilePath.str());
        ASSERT_TRUE(first);
        const std::shared_ptr<CAnnShapeText> kept = LeaveBox(ViewWindow(0), first, "Kept");
        ASSERT_TRUE(kept);
        const std::shared_ptr<CAnnShape> box = DrawAndType(0, first, "Hello note");
        ASSERT_TRUE(box);

        platform::ScopedMessageBoxHandler boxes(platform::ShowWidgetMessageBox);
        const auto yes = testenv::ClickInNextMessageBox(QMessageBox::Yes);
        if (page == Page::Key) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        } else {
            m_area->GetCommand(cmd::kNextImageSet)->trigger();
        }
        EXPECT_TRUE(yes->shown);
        ASSERT_TRUE(WaitShown(0, documents[1].m_strFilePath.str()));
        EXPECT_EQ(m_area->GetPosition(), 2);
        ExpectTextLeftBehind(0, box, "Hello note");
        ExpectBoxLeft(*first, *kept, "Kept");
    }
}

TEST_F(TextEditingTest, AThumbnailClickedIntoTheEditingStackLeavesTheTextOnItsSlice) {
    std::vector<CQNDocument> slices;
    for (int i = 1; i <= 3; ++i) {
        slices.push_back(MakeDocument(("CT." + std::to_string(i)).c_str(), "CT",
                                      Copy("CT_small.dcm", "slice" + std::to_string(i))));
    }
    const std::string picturePath = m_folder + "/picture.png";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(picturePath), "PNG"));
    const CQNDocument pictureDocument = MakeDocument("PIC.1", "PIC", picturePath.c_str());
    AddStudy(m_list, "P1",
             MakeStudy("ST", "1.2.3",
                       {MakeSeries("CT", "CT", "", slices),
                        MakeSeries("PIC", "OT", "Pictures", {pictureDocument})}));
    m_area->m_bStackMode = true;
    ShowWindow(1);
    ASSERT_EQ(m_area->OpenItemInView("ST", "", false), 2);
    const std::shared_ptr<DIVStackItem> slice = WaitShown(0, slices[0].m_strFilePath.str());
    ASSERT_TRUE(slice);
    ASSERT_TRUE(WaitShown(1, picturePath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_area->GetView(0)->IsLoading(); }, kWaitMs));
    m_strip->ShowStudy(m_list.FindPatientOfStudy("ST"), m_list.FindStudy("ST"), 1, true);
    const std::vector<IContainerData>& items = m_strip->GetItems();
    const std::vector<CButtonSText*> buttons = m_strip->GetButtons();
    ASSERT_EQ(items.size(), buttons.size());
    CButtonSText* pictures = nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].m_strSOPInstanceUID.str() == "PIC.1") {
            pictures = buttons[i];
        }
    }
    ASSERT_NE(pictures, nullptr);

    const std::shared_ptr<CAnnShapeText> kept = LeaveBox(ViewWindow(0), slice, "Kept");
    ASSERT_TRUE(kept);
    const std::shared_ptr<CAnnShape> box = DrawAndType(0, slice, "Third");
    ASSERT_TRUE(box);
    ASSERT_EQ(m_area->GetActiveView(), m_area->GetView(0));
    platform::ScopedMessageBoxHandler boxes(platform::ShowWidgetMessageBox);
    const auto yes = testenv::ClickInNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(pictures, Qt::LeftButton);
    EXPECT_TRUE(yes->shown);
    ASSERT_TRUE(WaitShown(0, picturePath));
    ExpectTextLeftBehind(0, box, "Third");
    ExpectBoxLeft(*slice, *kept, "Kept");
}

// One road that changes a view's size or the place of its image while a text is typed, and the
// answer it gets.
struct Road {
    const char* name;
    UINT startLayout;              // the layout command the row starts from
    std::function<bool()> prepare; // before the box is drawn (null: nothing); false: failed
    std::function<bool()> road;    // true once its effect shows
    Answer answer;
    std::function<bool()> undo = {}; // back to the start (null: nothing); false: failed
};

// Every road of the main image area, with stack mode on as the user had it: the layouts, the
// window resized or maximised, the thumbnail strip hidden or shown, zoom, fit, reset, turns,
// flips and a pan. A box that the road takes wholly out of the view ends the editing.
TEST_F(TextEditingTest, InTheMainAreaTheEditorFollowsItsBoxOrTheEditingEnds) {
    const std::vector<CQNDocument> slices = AddLiverStudy(3);
    const std::string first = slices[0].m_strFilePath.str();
    m_dropNotes = true;
    m_area->m_bStackMode = true;
    ShowWindow(0);
    ASSERT_EQ(m_area->OpenItemInView("ST", "", false), 1);
    ASSERT_TRUE(WaitShown(0, first));

    // The area laid out below the strip (when shown) over the whole host.
    const auto areaSettled = [&] {
        const int top = m_strip->isVisible() ? m_strip->height() : 0;
        return m_area->geometry() == QRect(0, top, m_host.width(), m_host.height() - top) &&
               dynamic_cast<QWidget*>(m_area->GetView(0))->size() == m_area->size();
    };
    const auto resizeHost = [&](QSize size) {
        m_host.resize(size);
        return QTest::qWaitFor([&] { return m_host.size() == size && areaSettled(); }, kWaitMs);
    };
    const auto showStrip = [&](bool show) {
        m_strip->setVisible(show);
        return QTest::qWaitFor(areaSettled, kWaitMs);
    };
    const auto command = [&](UINT id) { return [this, id] { return Trigger(id); }; };
    // An action chosen in a menu opened over the window, with the keys as the user does.
    const auto fromMenu = [&](QAction* action) {
        QMenu menu(&m_host);
        menu.addAction(action);
        menu.popup(m_host.mapToGlobal(QPoint(20, 20)));
        if (!QTest::qWaitForWindowExposed(&menu, kWaitMs)) {
            return false;
        }
        menu.setActiveAction(action);
        QTest::keyClick(&menu, Qt::Key_Return);
        return !menu.isVisible();
    };
    QAction hideStrip("Thumbnails Bar");
    QObject::connect(&hideStrip, &QAction::triggered, m_strip, &QWidget::hide);
    const auto pan = [&] {
        // The pan tool chosen on the toolbar, then dragged in the view away from the box.
        CDicomImageView& w = ViewWindow(0);
        Trigger(cmd::kPan);
        const DIVViewSettings& s = w.State().settings;
        const QPoint from(s.left + s.width * 3 / 4, s.top + s.height * 3 / 4);
        QTest::mouseMove(&w, from - QPoint(1, 1));
        QTest::mouseMove(&w, from);
        QTest::mousePress(&w, Qt::LeftButton, {}, from);
        QTest::mouseMove(&w, from + QPoint(-30, -20));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, from + QPoint(-30, -20));
        return true;
    };
    using cmd::kDoubleView, cmd::kLayout2x2, cmd::kLayout3x2, cmd::kLayout4x4, cmd::kSingleView;
    const Road roads[] = {
        {"Single View to Double View", kSingleView, {}, command(kDoubleView), Answer::Follows},
        {"Single View to 2x2", kSingleView, {}, command(kLayout2x2), Answer::Ends},
        {"Single View to 3x2", kSingleView, {}, command(kLayout3x2), Answer::Ends},
        {"Single View to 4x4", kSingleView, {}, command(kLayout4x4), Answer::Ends},
        {"Double View to Single View", kDoubleView, {}, command(kSingleView), Answer::Follows},
        {"2x2 to Single View", kLayout2x2, {}, command(kSingleView), Answer::Follows},
        {"3x2 to Double View", kLayout3x2, {}, command(kDoubleView), Answer::Follows},
        {"4x4 to Single View", kLayout4x4, {}, command(kSingleView), Answer::Follows},
        {"window made smaller by its grip",
         kSingleView,
         {},
         [&] { return resizeHost(QSize(520, 400)); },
         Answer::Follows,
         [&] { return resizeHost(kHostSize); }},
        {"window made larger by its grip",
         kSingleView,
         {},
         [&] { return resizeHost(QSize(760, 600)); },
         Answer::Follows,
         [&] { return resizeHost(kHostSize); }},
        {"window maximised",
         kSingleView,
         {},
         [&] {
             m_host.showMaximized();
             return QTest::qWaitFor([&] { return m_host.size() != kHostSize && areaSettled(); },
                                    kWaitMs);
         },
         Answer::Follows,
         [&] {
             m_host.showNormal();
             return resizeHost(kHostSize);
         }},
        {"thumbnail strip hidden",
         kSingleView,
         {},
         [&] { return showStrip(false); },
         Answer::Follows,
         [&] { return showStrip(true); }},
        {"thumbnail strip shown", kSingleView, [&] { return showStrip(false); },
         [&] { return showStrip(true); }, Answer::Follows},
        {"thumbnail strip hidden from a menu",
         kSingleView,
         {},
         [&] { return fromMenu(&hideStrip) && QTest::qWaitFor(areaSettled, kWaitMs); },
         Answer::Follows,
         [&] { return showStrip(true); }},
        {"Zoom 400%", kSingleView, {}, command(cmd::kZoom400), Answer::Ends},
        {"Zoom 400% from a menu",
         kSingleView,
         {},
         [&] { return fromMenu(m_area->GetCommand(cmd::kZoom400)); },
         Answer::Ends},
        {"Zoom 50% from a menu",
         kSingleView,
         {},
         [&] { return fromMenu(m_area->GetCommand(cmd::kZoom50)); },
         Answer::Follows},
        {"Zoom 50%", kSingleView, {}, command(cmd::kZoom50), Answer::Follows},
        {"Fit to Viewport after 50%", kSingleView, command(cmd::kZoom50),
         command(cmd::kFitToViewport), Answer::Follows},
        {"Reset after 50%", kSingleView, command(cmd::kZoom50), command(cmd::kReset),
         Answer::Follows},
        {"Rotate 90 CW", kSingleView, {}, command(cmd::kRotateCw), Answer::Follows},
        {"Rotate 90 CCW", kSingleView, {}, command(cmd::kRotateCcw), Answer::Follows},
        {"Rotate 180", kSingleView, {}, command(cmd::kRotate180), Answer::Follows},
        {"Flip H", kSingleView, {}, command(cmd::kFlipHorizontal), Answer::Follows},
        {"Flip V", kSingleView, {}, command(cmd::kFlipVertical), Answer::Follows},
        {"Rotate 90 CW in 2x2", kLayout2x2, {}, command(cmd::kRotateCw), Answer::Follows},
        {"pan", kSingleView, {}, pan, Answer::Ends},
        {"Reset on the second image", kSingleView,
         [&] {
             m_area->GetView(0)->NextImage();
             return WaitShown(0, slices[1].m_strFilePath.str()) != nullptr;
         },
         command(cmd::kReset), Answer::Ends},
        // A view hidden while its window keeps the keyboard: no other widget takes the keys.
        {"image area hidden",
         kSingleView,
         {},
         [&] {
             m_area->hide();
             return true;
         },
         Answer::Ends,
         [&] {
             m_area->show();
             return QTest::qWaitFor(areaSettled, kWaitMs);
         }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(Trigger(r.startLayout));
        ASSERT_TRUE(Trigger(cmd::kReset)); // the image fitted, not turned, the first one
        CDicomImageView& w = ViewWindow(0);
        if (r.prepare) {
            ASSERT_TRUE(r.prepare());
        }
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        DeleteShapes(*item);
        // A first box typed and left on the image, then the one being typed.
        const std::shared_ptr<CAnnShapeText> kept = LeaveBox(w, item, "Kept");
        ASSERT_TRUE(kept);
        const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Note");
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        PointerAway(w);

        ASSERT_TRUE(r.road());
        ExpectAnswer(r.answer, *m_area, w, *item, *text, "Note");
        ExpectBoxLeft(*item, *kept, "Kept");

        EndEditing(w, *text);
        if (r.undo) {
            ASSERT_TRUE(r.undo());
        }
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host, kWaitMs));
    }
}

// The same in the second viewer: its layouts, its window resized, zoom, reset and turns; its
// window closed hides the view, which ends the editing and leaves the keys to no hidden widget.
TEST_F(TextEditingTest, InTheSecondViewerTheEditorFollowsItsBoxOrTheEditingEnds) {
    const std::vector<CQNDocument> slices = AddLiverStudy(3);
    const std::string first = slices[0].m_strFilePath.str();
    m_dropNotes = true;
    m_second = std::make_unique<CDlgAddViewer>(&m_frame, &m_list, &m_settings, &m_index);
    CDlgAddViewer& viewer = *m_second;
    const QRect placed(40, 40, 700, 560);
    viewer.setGeometry(placed);
    viewer.m_bStackMode = true;
    viewer.m_nLayout = 0;
    viewer.ApplyLayout();
    viewer.RecalcLayout();
    const auto showViewer = [&] {
        viewer.show();
        viewer.activateWindow();
        return QTest::qWaitForWindowActive(&viewer, kWaitMs);
    };
    ASSERT_TRUE(showViewer());
    ASSERT_EQ(viewer.OpenItemInView("ST", "", false), 1);
    ASSERT_TRUE(WaitShown(viewer, 0, first));

    const QWidget* area = viewer.ImageAreaWidget();
    const auto resizeViewer = [&](QSize size) {
        viewer.resize(size);
        return QTest::qWaitFor(
            [&] {
                return viewer.size() == size &&
                       dynamic_cast<QWidget*>(viewer.GetView(0))->size() == area->size();
            },
            kWaitMs);
    };
    const auto command = [&](UINT id) { return [&viewer, id] { return viewer.OnCommand(id); }; };
    namespace c = addvw_cmd;
    const Road roads[] = {
        {"One Image to Two Images", c::kSingleView, {}, command(c::kDoubleView), Answer::Follows},
        {"One Image to 2x2", c::kSingleView, {}, command(c::kLayout2x2), Answer::Ends},
        {"One Image to 3x2", c::kSingleView, {}, command(c::kLayout3x2), Answer::Ends},
        {"One Image to 4x4", c::kSingleView, {}, command(c::kLayout4x4), Answer::Ends},
        {"2x2 to One Image", c::kLayout2x2, {}, command(c::kSingleView), Answer::Follows},
        {"4x4 to One Image", c::kLayout4x4, {}, command(c::kSingleView), Answer::Follows},
        {"Two Images to One Image", c::kDoubleView, {}, command(c::kSingleView), Answer::Follows},
        {"window made smaller",
         c::kSingleView,
         {},
         [&] {
             return resizeViewer({560, 460});
         },
         Answer::Follows,
         [&] { return resizeViewer(placed.size()); }},
        {"Zoom 400%", c::kSingleView, {}, command(c::kZoom400), Answer::Ends},
        {"Reset after 50%", c::kSingleView, command(c::kZoom50), command(c::kReset),
         Answer::Follows},
        {"Rotate 180", c::kSingleView, {}, command(c::kRotate180), Answer::Follows},
        {"Flip V", c::kSingleView, {}, command(c::kFlipVertical), Answer::Follows},
        {"Reset on the second image", c::kSingleView,
         [&] {
             viewer.GetView(0)->NextImage();
             return WaitShown(viewer, 0, slices[1].m_strFilePath.str()) != nullptr;
         },
         command(c::kReset), Answer::Ends},
        {"window closed", c::kSingleView, {}, command(c::kClose), Answer::Ends, showViewer},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(viewer.OnCommand(r.startLayout));
        ASSERT_TRUE(viewer.OnCommand(c::kReset));
        CDicomImageView& w = ViewWindow(viewer, 0);
        if (r.prepare) {
            ASSERT_TRUE(r.prepare());
        }
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        DeleteShapes(*item);
        const std::shared_ptr<CAnnShapeText> kept = LeaveBox(w, item, "Kept");
        ASSERT_TRUE(kept);
        const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Memo");
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        PointerAway(w);

        ASSERT_TRUE(r.road());
        ExpectAnswer(r.answer, viewer, w, *item, *text, "Memo");
        ExpectBoxLeft(*item, *kept, "Kept");

        if (r.undo) {
            ASSERT_TRUE(r.undo());
        }
        EndEditing(w, *text);
    }
}

// While a text is typed in the second viewer, the editing of another image ends: the image with
// a box left on it in the next view is cleared by 2x2 to One Image (stack mode off), or the wheel
// turns over the main area's image that holds a box. The editor keeps the keys: tool letters
// and Return pass the viewer's key filter into the text, and the viewer stays.
TEST_F(TextEditingTest, KeysTypedInTheSecondViewerReachTheTextWhileAnotherImagesEditingEnds) {
    std::vector<CQNDocument> images;
    for (int i = 1; i <= 3; ++i) {
        images.push_back(MakeDocument(("CT." + std::to_string(i)).c_str(), "CT",
                                      Copy("CT_small.dcm", "image" + std::to_string(i))));
    }
    AddStudy(m_list, "P1", MakeStudy("ST", "1.2.3", {MakeSeries("CT", "CT", "", images)}));
    const auto path = [&](int i) {
        return images[static_cast<std::size_t>(i)].m_strFilePath.str();
    };
    m_dropNotes = true;
    // Boxes left on an image that is left are saved, as the user answers.
    platform::ScopedMessageBoxHandler saving(
        [](const platform::MessageBoxRequest&) { return IDYES; });

    // The main area shows the third image with a box on it.
    ShowWindow(0);
    ASSERT_EQ(m_area->OpenItemInView("ST", "", false), 1);
    ASSERT_TRUE(WaitShown(0, path(0)));
    m_area->ShowNextImageSet();
    ASSERT_TRUE(WaitShown(0, path(1)));
    m_area->ShowNextImageSet();
    const std::shared_ptr<DIVStackItem> mainItem = WaitShown(0, path(2));
    ASSERT_TRUE(mainItem);
    const std::shared_ptr<CAnnShapeText> mainBox = LeaveBox(ViewWindow(0), mainItem, "Main");
    ASSERT_TRUE(mainBox);

    namespace c = addvw_cmd;
    ASSERT_TRUE(ShowSecondViewer(false, c::kLayout2x2));
    CDlgAddViewer& viewer = *m_second;
    ASSERT_GE(viewer.OpenItemInView("ST", "", false), 1);

    const auto wheelOverMainArea = [&] {
        CDicomImageView& w = ViewWindow(0);
        const QPoint p = w.rect().center();
        QWheelEvent wheel(QPointF(p), QPointF(w.mapToGlobal(p)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&w, &wheel);
        return true;
    };
    const struct {
        const char* name;
        std::function<bool()> road;
    } roads[] = {
        {"2x2 to One Image", [&] { return viewer.OnCommand(c::kSingleView); }},
        {"the wheel over the main area", wheelOverMainArea},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(viewer.OnCommand(c::kLayout2x2));
        const std::shared_ptr<DIVStackItem> first = WaitShown(viewer, 0, path(0));
        const std::shared_ptr<DIVStackItem> second = WaitShown(viewer, 1, path(1));
        ASSERT_TRUE(first && second);
        CDicomImageView& w = ViewWindow(viewer, 0);
        DeleteShapes(*first);
        DeleteShapes(*second);
        const std::shared_ptr<CAnnShapeText> left = LeaveBox(ViewWindow(viewer, 1), second, "Left");
        ASSERT_TRUE(left);
        const std::shared_ptr<CAnnShape> box = DrawAndType(w, first, "Note");
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        PointerAway(w);
        const int tool = w.State().mouseMode;

        ASSERT_TRUE(r.road());
        QApplication::processEvents();
        ASSERT_TRUE(text->IsEditorVisible());
        ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
        EXPECT_EQ(EditorsShown(), std::vector<const CTextEdit*>{text->GetEditor()});
        EXPECT_TRUE(g_bAnnTextEditing);
        QTest::keyClicks(QApplication::focusWidget(), "ZWXY");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(text->GetText().str(), "NoteZWXY\n");
        EXPECT_TRUE(viewer.isVisible()) << "Return closed the viewer";
        EXPECT_EQ(w.State().mouseMode, tool) << "a letter chose a tool";
        EXPECT_EQ(left->GetText().str(), "Left");
        EXPECT_EQ(mainBox->GetText().str(), "Main");
        w.EndTextEditing();
        ASSERT_FALSE(text->IsEditorVisible());
        EXPECT_TRUE(EditorsShown().empty());
        viewer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, kWaitMs));
    }
}

// With the pointer last resting on the box's frame (which keeps an editor open for a click
// there), the editing ends with the text kept and the keys where the user went: a click into
// another view, a menu of the menu bar closed with Escape. No editor stays open without the
// keys.
TEST_F(TextEditingTest, AnEditorLeftOpenHasTheKeysOrItsEditingEnds) {
    const std::string first = AddLiverStudy(3)[0].m_strFilePath.str();
    m_dropNotes = true;
    namespace c = addvw_cmd;
    ASSERT_TRUE(ShowSecondViewer(true, c::kDoubleView));
    CDlgAddViewer& viewer = *m_second;
    ASSERT_GE(viewer.OpenItemInView("ST", "", false), 1);
    ASSERT_TRUE(WaitShown(viewer, 0, first));
    QMenuBar* bar = viewer.menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    QAction* menu = bar->actions().front();

    enum class Way {
        ClickIntoAnotherView,
        MenuClosedWithEscape,
        RightClickOnTheFrame,
        MiddleClickOnTheFrame,
        DoubleClickOnTheFrame,
        ClickOnALineDrawnAfter,
        ClickOnALineOverTheFrame,
    };
    const std::pair<Way, const char*> ways[] = {
        {Way::RightClickOnTheFrame, "right click on the frame, its menu closed"},
        {Way::MiddleClickOnTheFrame, "middle click on the frame"},
        {Way::DoubleClickOnTheFrame, "double click on the frame"},
        {Way::ClickOnALineDrawnAfter, "click on a line drawn after the box"},
        {Way::ClickOnALineOverTheFrame, "click on a line drawn after the box across its frame"},
        {Way::ClickIntoAnotherView, "click into another view"},
        // Last: the menu's window may take the activation back from the viewer later on, which
        // ends a next editing as a switch to another window does.
        {Way::MenuClosedWithEscape, "menu closed with Escape"},
    };
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        CDicomImageView& w = ViewWindow(viewer, 0);
        CDicomImageView& other = ViewWindow(viewer, 1);
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        DeleteShapes(*item);
        // The pointer rests on the box's frame where the drag ended.
        const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Note");
        auto* text = dynamic_cast<CAnnShapeText*>(box.get());
        ASSERT_NE(text, nullptr);
        const QPoint frame = FrameAbove(*text);
        QWidget* keysGoTo = &w;
        if (way == Way::ClickOnALineDrawnAfter || way == Way::ClickOnALineOverTheFrame) {
            // A line drawn after the box, below it or down across its top frame near its right
            // end, then the box opened again by a click on it.
            EndEditing(w, *text);
            const QRectF at = text->GetViewBox();
            const bool across = way == Way::ClickOnALineOverTheFrame;
            const QPoint from = across ? QPointF(at.right() - 8, at.top() - 30).toPoint()
                                       : at.bottomLeft().toPoint() + QPoint(0, 40);
            const QPoint to = across ? QPointF(at.right() - 8, at.top() + 2).toPoint()
                                     : at.bottomRight().toPoint() + QPoint(0, 40);
            w.SetMouseMode(kLineTool, FALSE);
            QTest::mousePress(&w, Qt::LeftButton, {}, from);
            QTest::mouseMove(&w, to);
            QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
            ASSERT_EQ(LastShape(*item)->GetKind(), kAnnKindLine);
            ClickOn(w, at.topLeft().toPoint() + QPoint(4, 4));
            ASSERT_TRUE(text->IsEditorVisible());
            ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
            // The pointer rests on the frame away from the line, then goes to the line in one
            // move (along the frame for the line across it) and clicks.
            QTest::mouseMove(&w, frame);
            ASSERT_TRUE(text->IsEditorVisible());
            const QPoint line = across ? QPoint(from.x(), frame.y()) : (from + to) / 2;
            QTest::mouseMove(&w, line);
            QTest::mouseClick(&w, Qt::LeftButton, {}, line);
        } else if (way == Way::DoubleClickOnTheFrame) {
            // As the window system delivers it: Qt hands the view the focus at the second press.
            QTest::mouseMove(&w, frame);
            ASSERT_TRUE(text->IsEditorVisible());
            QWidget* top = w.window();
            QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, w.mapTo(top, frame));
            QApplication::processEvents();
            EXPECT_EQ(w.State().mouseMode, kDIVDefaultMouseMode) << "the default tool";
        } else if (way == Way::RightClickOnTheFrame || way == Way::MiddleClickOnTheFrame) {
            QTest::mouseMove(&w, frame);
            ASSERT_TRUE(text->IsEditorVisible());
            ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
            const bool right = way == Way::RightClickOnTheFrame;
            // The right click shows the box's own menu over the open editor, then dismissed.
            const MenuOverAnEditor boxMenu(*text);
            const EventCounter paints(w, QEvent::Paint);
            QTest::mouseClick(&w, right ? Qt::RightButton : Qt::MiddleButton, {}, frame);
            // The view is drawn again from the event loop too, after the redraw made at once,
            // which the window system did not always show in place of the editor.
            const int drawnByTheClick = paints.count;
            EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > drawnByTheClick; }, 2000))
                << "no redraw follows the end of the editing";
            if (right) {
                EXPECT_EQ(boxMenu.items.filter("Delete Selected").size(), 1)
                    << boxMenu.items.join(", ").toStdString();
            } else {
                EXPECT_TRUE(boxMenu.items.isEmpty());
            }
        } else if (way == Way::ClickIntoAnotherView) {
            QTest::mouseClick(&other, Qt::LeftButton, {}, other.rect().center());
            QApplication::processEvents();
            keysGoTo = &other;
        } else {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu).center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->menu()->isVisible(); }, kWaitMs));
            QTest::keyClick(menu->menu(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->menu()->isVisible(); }, kWaitMs));
            // The menu bar keeps the keys after one Escape: the editing has ended, and when the
            // bar hands the focus back to the closed editor, it goes on to the view.
            ASSERT_FALSE(text->IsEditorVisible());
            EXPECT_EQ(QApplication::focusWidget(), bar);
            text->GetEditor()->setFocus(Qt::MenuBarFocusReason);
        }
        // The editing has ended with the text kept, the keys where the user went.
        EXPECT_FALSE(text->IsEditorVisible());
        EXPECT_EQ(QApplication::focusWidget(), keysGoTo);
        EXPECT_FALSE(g_bAnnTextEditing);
        EXPECT_EQ(text->GetText().str(), "Note");
        if (way != Way::RightClickOnTheFrame && way != Way::MiddleClickOnTheFrame &&
            way != Way::DoubleClickOnTheFrame) {
            EXPECT_EQ(text->GetState(), kAnnStateNormal); // (the pointer left the box)
        }
        if (QApplication::focusWidget()) {
            QTest::keyClicks(QApplication::focusWidget(), "XY");
        }
        EXPECT_EQ(text->GetText().str(), "Note") << "later keys went into the text";
        if (text->IsEditorVisible()) {
            EndEditing(w, *text);
        }
        w.SetMouseMode(kDIVDefaultMouseMode, FALSE);
        viewer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, kWaitMs));
    }
}

// A box drawn and left empty goes with its editor, a box typed and left goes with the unsaved
// annotations: the view that had the keys keeps them, and Escape puts its default tool back.
TEST_F(TextEditingTest, ABoxThatGoesLeavesTheKeysInTheView) {
    const std::shared_ptr<DIVStackItem> item = ShowLiverSlice();
    ASSERT_TRUE(item);
    CDicomImageView& w = ViewWindow(0);
    const std::pair<const char*, std::function<bool()>> roads[] = {
        {"an empty box, then a click away",
         [&] {
             DrawAndType(w, item, "");
             QTest::mouseClick(&w, Qt::LeftButton, {}, PointerAway(w));
             return true;
         }},
        {"an empty box taken out of sight",
         [&] {
             DrawAndType(w, item, "");
             return Trigger(cmd::kZoom400);
         }},
        {"a box typed and left, then the unsaved annotations dropped",
         [&] {
             const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Note");
             EndEditing(w, dynamic_cast<const CAnnShapeText&>(*box));
             m_area->GetView(0)->DeleteUnsavedAnnotations();
             return true;
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Trigger(cmd::kReset));
        DeleteShapes(*item);
        ASSERT_TRUE(road());
        ASSERT_TRUE(QTest::qWaitFor([&] { return LastShape(*item) == nullptr; }, kWaitMs))
            << "the box stays";
        EXPECT_TRUE(m_area->findChildren<CTextEdit*>().isEmpty());
        EXPECT_FALSE(g_bAnnTextEditing);
        ASSERT_EQ(QApplication::focusWidget(), &w) << "the view lost the keys";
        w.SetMouseMode(kDIVMouseZoom, FALSE);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.State().mouseMode, kDIVDefaultMouseMode);
    }
}

// The menu a right click on the frame of a box being typed shows is the box's: its Delete takes
// the box and its editor away, and the view keeps the keys.
TEST_F(TextEditingTest, TheMenuOnTheFrameOfABoxBeingTypedDeletesIt) {
    const std::shared_ptr<DIVStackItem> item = ShowLiverSlice();
    ASSERT_TRUE(item);
    CDicomImageView& w = ViewWindow(0);
    const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Note");
    auto* text = dynamic_cast<CAnnShapeText*>(box.get());
    ASSERT_NE(text, nullptr);
    const QPointer<CTextEdit> editor = text->GetEditor();
    const QPoint frame = FrameAbove(*text);
    QTest::mouseMove(&w, frame);
    const DIVScopedPopupMenuHandler choose([](QMenu& menu, QPoint) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith("Delete Selected")) {
                return action;
            }
        }
        return nullptr;
    });
    QTest::mouseClick(&w, Qt::RightButton, {}, frame);
    EXPECT_EQ(LastShape(*item), nullptr) << "the box stays";
    EXPECT_TRUE(editor.isNull());
    EXPECT_FALSE(g_bAnnTextEditing);
    EXPECT_EQ(QApplication::focusWidget(), &w);
}

// While a box is typed, it is dragged by its frame, a corner handle or a call-out's anchor: the
// next letters go on at the end of the text, and the typing can still be undone.
TEST_F(TextEditingTest, ABoxDraggedWhileItIsTypedTakesTheNextLettersAtTheEnd) {
    const std::shared_ptr<DIVStackItem> item = ShowLiverSlice();
    ASSERT_TRUE(item);
    CDicomImageView& w = ViewWindow(0);
    // Where the drag starts: on the frame, on the bottom-right handle, on the anchor.
    const struct {
        const char* name;
        DIVMouseMode tool;
        std::function<QPoint(CAnnShapeText&)> grab;
    } drags[] = {
        {"the frame", kTextTool, [](CAnnShapeText& text) { return FrameAbove(text); }},
        {"a corner handle", kTextTool,
         [](CAnnShapeText& text) {
             return text.GetViewBox().bottomRight().toPoint() + QPoint(4, 4);
         }},
        {"the call-out's anchor", kCalloutTool,
         [](CAnnShapeText& text) { return text.GetAnchorView().toPoint(); }},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(Trigger(cmd::kReset));
        DeleteShapes(*item);
        w.SetMouseMode(d.tool, FALSE);
        const DIVViewSettings& s = w.State().settings;
        const QPoint from(s.left + s.width / 5, s.top + s.height / 5);
        const QPoint to = from + QPoint(150, 60);
        QTest::mousePress(&w, Qt::LeftButton, {}, from);
        QTest::mouseMove(&w, to);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
        auto text = std::dynamic_pointer_cast<CAnnShapeText>(LastShape(*item));
        ASSERT_TRUE(text);
        ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
        QTest::keyClicks(text->GetEditor(), "Hello box");
        const QRectF before = text->GetBox();

        const QPoint grab = d.grab(*text);
        QTest::mouseMove(&w, grab - QPoint(1, 1));
        QTest::mouseMove(&w, grab);
        QTest::mousePress(&w, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&w, grab + QPoint(20, 12));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, grab + QPoint(20, 12));
        if (d.tool == kTextTool) {
            EXPECT_NE(text->GetBox(), before) << "the box did not move";
        }
        ASSERT_TRUE(text->IsEditorVisible());
        ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
        QTest::keyClicks(text->GetEditor(), "!");
        EXPECT_EQ(text->GetText().str(), "Hello box!");
        EXPECT_TRUE(text->GetEditor()->document()->isUndoAvailable());
        QTest::keyClick(text->GetEditor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NE(text->GetText().str(), "Hello box!") << "Ctrl+Z undid nothing";
        EndEditing(w, *text);
        w.SetMouseMode(kDIVDefaultMouseMode, FALSE);
    }
}

// One image shown in the main area and, larger, in the second viewer: a box typed in the viewer
// is hit where the viewer shows it, also after the main area has drawn it last.
TEST_F(TextEditingTest, ABoxShownInTwoViewsIsHitWhereTheClickedViewShowsIt) {
    const std::string path = AddLiverStudy(1)[0].m_strFilePath.str();
    m_dropNotes = true;
    ShowWindow(0);
    ASSERT_EQ(m_area->OpenItemInView("ST", "", false), 1);
    const std::shared_ptr<DIVStackItem> shown = WaitShown(0, path);
    ASSERT_TRUE(shown);
    namespace c = addvw_cmd;
    ASSERT_TRUE(ShowSecondViewer(false, c::kSingleView));
    CDlgAddViewer& viewer = *m_second;
    viewer.resize(900, 760);
    ASSERT_GE(viewer.OpenItemInView("ST", "", false), 1);
    const std::shared_ptr<DIVStackItem> item = WaitShown(viewer, 0, path);
    ASSERT_EQ(item, shown) << "the two views show one image";
    CDicomImageView& w = ViewWindow(viewer, 0);
    CDicomImageView& main = ViewWindow(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.State().settings.height > main.State().settings.height + 60; }, kWaitMs))
        << "the viewer shows the image at the main area's size";

    enum class Way { RightClick, Click, Drag, MiddleClick };
    const std::pair<Way, const char*> ways[] = {
        {Way::RightClick, "a right click on the frame"},
        {Way::Click, "a click on the frame"},
        {Way::Drag, "a drag by the frame"},
        // The press ends the editing, which redraws the main area, before the view grabs.
        {Way::MiddleClick, "a middle click on the frame"},
    };
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        DeleteShapes(*item);
        auto text =
            std::dynamic_pointer_cast<CAnnShapeText>(DrawAndType(w, item, "QB", {0.5, 0.6}));
        ASSERT_TRUE(text);
        const QRectF box = BoxInView(w, *item, *text);
        const QPoint frame = QPointF(box.center().x(), box.top() - 4).toPoint();
        QTest::mouseMove(&w, frame - QPoint(1, 1));
        QTest::mouseMove(&w, frame);
        // The letter redraws the main area, which sets its own mapping on the shared box, and
        // the box is laid out again as the viewer shows it.
        QTest::keyClicks(text->GetEditor(), "!");
        EXPECT_EQ(text->GetViewBox().toRect(), box.toRect()) << "left as the main area shows it";
        main.repaint(); // as an expose or a timer paints it, outside the viewer's input
        ASSERT_NE(text->GetViewBox().toRect(), box.toRect()) << "the main area drew it last";
        if (way == Way::RightClick) {
            const MenuOverAnEditor boxMenu(*text);
            QTest::mouseClick(&w, Qt::RightButton, {}, frame);
            EXPECT_EQ(boxMenu.items.filter("Delete Selected").size(), 1)
                << "not the box's menu: " << boxMenu.items.join(", ").toStdString();
            EXPECT_EQ(text->GetText().str(), "QB!");
        } else if (way == Way::MiddleClick) {
            QTest::mousePress(&w, Qt::MiddleButton, {}, frame);
            EXPECT_FALSE(text->IsEditorVisible());
            EXPECT_EQ(text->GetViewBox().toRect(), box.toRect())
                << "the press went on with the main area's mapping";
            QTest::mouseRelease(&w, Qt::MiddleButton, {}, frame);
            EXPECT_EQ(text->GetText().str(), "QB!");
            EXPECT_EQ(QApplication::focusWidget(), &w);
        } else {
            const QPoint to = way == Way::Drag ? frame + QPoint(24, 16) : frame;
            QTest::mousePress(&w, Qt::LeftButton, {}, frame);
            if (way == Way::Drag) {
                QTest::mouseMove(&w, to);
            }
            QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
            const QRectF moved = BoxInView(w, *item, *text);
            EXPECT_NEAR(moved.left() - box.left(), to.x() - frame.x(), 1.5);
            EXPECT_NEAR(moved.top() - box.top(), to.y() - frame.y(), 1.5);
            ASSERT_TRUE(text->IsEditorVisible());
            ASSERT_EQ(QApplication::focusWidget(), text->GetEditor());
            QTest::keyClicks(text->GetEditor(), "?");
            EXPECT_EQ(text->GetText().str(), "QB!?");
            EndEditing(w, *text);
        }
        w.SetMouseMode(kDIVDefaultMouseMode, FALSE);
        viewer.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer, kWaitMs));
    }
}

// A right click inside an open editor, as the window system delivers it, opens the editor's own
// menu; the press does not reach the view, and afterwards the editor has the keys.
TEST_F(TextEditingTest, ARightClickInsideAnOpenEditorOpensItsMenuAndLeavesItTheKeys) {
    const std::shared_ptr<DIVStackItem> item = ShowLiverSlice();
    ASSERT_TRUE(item);
    CDicomImageView& w = ViewWindow(0);
    DeleteShapes(*item);
    const std::shared_ptr<CAnnShape> box = DrawAndType(w, item, "Note");
    auto* text = dynamic_cast<CAnnShapeText*>(box.get());
    ASSERT_NE(text, nullptr);
    CTextEdit* editor = text->GetEditor();
    const int tool = w.State().mouseMode;
    // On a loaded machine the offscreen platform may hand the window's activation to the menu's
    // window and not give it back: the editing then ends, as a switch to another window ends
    // it. A try the window lost its activation in is made once more, the box opened again.
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE(attempt);
        const EventCounter deactivated(m_host, QEvent::WindowDeactivate);
        {
            PopupCloser closer;
            QWindow* window = m_host.windowHandle();
            ASSERT_NE(window, nullptr);
            const QPoint inside = editor->mapTo(&m_host, editor->rect().center());
            QTest::mouseClick(window, Qt::RightButton, {}, inside);
            ASSERT_TRUE(QTest::qWaitFor([&] { return closer.closed > 0; }, kWaitMs))
                << "no menu opened";
            EXPECT_TRUE(closer.actions.filter("Paste").size() == 1)
                << "not the editor's menu: " << closer.actions.join(", ").toStdString();
            QTest::qWait(100); // any second menu
            EXPECT_EQ(closer.closed, 1);
        }
        // The window comes forward again after the menu, as the desktop brings it, with the
        // keys where they were.
        m_host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host, kWaitMs));
        if (deactivated.count > 0 && !editor->isVisible() && attempt < 3) {
            ClickOn(w, text->GetViewBox().topLeft().toPoint() + QPoint(4, 4));
            ASSERT_TRUE(editor->isVisible());
            continue;
        }
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }, kWaitMs));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(g_bAnnTextEditing);
    EXPECT_EQ(w.State().mouseMode, tool);
    QTest::keyClicks(QApplication::focusWidget(), " ok");
    EXPECT_EQ(text->GetText().str(), "Note ok");
    EndEditing(w, *text);
}

} // namespace
