// A text typed into a box in the main image area, with the module's views, while the area
// replaces the image under it: paging by key or command with stack mode off, a thumbnail of
// the strip clicked into the editing view with stack mode on. The save question is answered
// in its own box, as the user does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WidgetMessageBox.h"
#include "tests/common/MessageBoxDriver.h"
#include "tests/common/TestEnvironment.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/CAppSettings.h"
#include "viewers/main/CChildView.h"
#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

constexpr auto kTextTool = static_cast<DIVMouseMode>(25);

class TextEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testenv::MakeTempDir("textedit");
        m_host.resize(800, 620);
        m_area = new CChildView(&m_host);
        m_area->setGeometry(0, 0, 800, 500);
        m_area->m_pFrame = &m_frame;
        m_area->m_pPatientList = &m_list;
        m_area->m_nViewerId = 1;
        m_area->SetViewFactory({}); // the module's views
        m_frame.container = m_area;
        m_strip = new CDicomThumbnailsWnd(&m_host);
        m_strip->setGeometry(0, 505, 800, 110);
        m_strip->m_pContainer = m_area;
        m_strip->m_pSettings = &m_settings;
    }
    void TearDown() override {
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    }
    CDicomImageView& ViewWindow(int index) const {
        return dynamic_cast<DIVFrame*>(m_area->GetView(index))->ImageView();
    }
    // The view's current item once it shows the file and has stopped loading; null after ten
    // seconds.
    std::shared_ptr<DIVStackItem> WaitShown(int index, const std::string& path) const {
        CDicomImageView& w = ViewWindow(index);
        std::shared_ptr<DIVStackItem> item;
        const bool shown = QTest::qWaitFor(
            [&] {
                item = w.Stack().GetCurrentItem();
                return item && item->GetFilePath().str() == path && w.ShownImage() &&
                       !m_area->GetView(index)->IsLoading();
            },
            10000);
        return shown ? item : nullptr;
    }
    // A text box drawn with the text tool in the view and typed into at once, the pointer
    // resting where the drag ended; the box on item.
    std::shared_ptr<CAnnShape> DrawAndType(int index, const std::shared_ptr<DIVStackItem>& item,
                                           const char* typed) {
        CDicomImageView& w = ViewWindow(index);
        w.SetMouseMode(kTextTool, FALSE);
        const DIVViewSettings& s = w.State().settings;
        const QPoint to(s.left + 120, s.top + 40);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(s.left + 10, s.top + 10));
        QTest::mouseMove(&w, to);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
        std::lock_guard lock(g_FrameLock);
        if (item->m_annShapes.size() != 1) {
            ADD_FAILURE() << item->m_annShapes.size() << " shapes drawn";
            return nullptr;
        }
        auto* editor = dynamic_cast<CTextEdit*>(QApplication::focusWidget());
        if (!editor || !editor->isVisible()) {
            ADD_FAILURE() << "the editor has not the focus";
            return nullptr;
        }
        QTest::keyClicks(editor, typed);
        return item->m_annShapes[0];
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
        EXPECT_EQ(QApplication::focusWidget(), &ViewWindow(index));
        QTest::keyClicks(QApplication::focusWidget(), "XYZ");
        EXPECT_EQ(text->GetText().str(), typed) << "later keys went into the text";
    }

    std::string m_folder;
    CPatientList m_list;
    RecordingFrame m_frame;
    CAppSettings m_settings;
    QWidget m_host;
    CChildView* m_area = nullptr;           // owned by m_host
    CDicomThumbnailsWnd* m_strip = nullptr; // owned by m_host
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_area->GetView(0)->IsLoading(); }, 10000));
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

    const std::shared_ptr<CAnnShape> box = DrawAndType(0, slice, "Third");
    ASSERT_TRUE(box);
    ASSERT_EQ(m_area->GetActiveView(), m_area->GetView(0));
    platform::ScopedMessageBoxHandler boxes(platform::ShowWidgetMessageBox);
    const auto yes = testenv::ClickInNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(pictures, Qt::LeftButton);
    EXPECT_TRUE(yes->shown);
    ASSERT_TRUE(WaitShown(0, picturePath));
    ExpectTextLeftBehind(0, box, "Third");
}

} // namespace
