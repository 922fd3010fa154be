// The virtual-CD, folder, about and start-up windows driven headless: the virtual-CD checks
// and focus, the folder tree's starting place, the about box's branding read from a branding
// folder the tests write (texts and pictures), and the start-up window's picture and layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/dialogs/Branding.h"
#include "app/dialogs/CGetPathDlg.h"
#include "app/dialogs/COpenVCDDlg.h"
#include "app/dialogs/CQNAboutDlg.h"
#include "app/dialogs/CStartupPopup.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "sources/CloudService.h"
#include "support/CBXWinApp.h"
#include "support/ControlId.h"
#include "support/PathUtils.h"
#include "support/controls/CHyperlinkStatic.h"
#include "support/controls/CNewLabel.h"
#include "support/controls/CQNStatic.h"
#include "tests/common/ButtonPicture.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/TextsFit.h"
#include "viewers/push/DialogUnits.h"

namespace {

// Same lookup as in the legend tests: the child with that control id, cast to the type, or null.
template <typename T> T* Item(const QWidget& parent, UINT id) {
    return qobject_cast<T*>(GetDlgItem(&parent, id));
}

QLineEdit* Edit(const QWidget& dialog, UINT id) {
    return Item<QLineEdit>(dialog, id);
}

TEST(VirtualCdDialog, ControlsAndTheDefaultServer) {
    COpenVCDDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Virtual CD");
    // The server edit starts at the default cloud address; name and access code start empty.
    EXPECT_EQ(Edit(dialog, 50118)->text().toStdString(), GetDefaultCloudAddress());
    EXPECT_EQ(Edit(dialog, 50114)->text(), "");
    EXPECT_EQ(Edit(dialog, 50117)->text(), "");
    struct Label {
        UINT id;
        const char* text;
    } labels[] = {{50130, "VCD Server"}, {50131, "Your Name"}, {50132, "Access Code"}};
    for (const Label& label : labels) {
        SCOPED_TRACE(label.id);
        auto* widget = Item<CNewLabel>(dialog, label.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetText(), label.text);
        // Every caption uses the same teal text colour.
        EXPECT_EQ(widget->GetTextColor(), RGB(0, 128, 128));
    }
    testenv::ExpectButtonPictureWithRedTransparent(Item<QPushButton>(dialog, IDOK), 50016);
    testenv::ExpectButtonPictureWithRedTransparent(Item<QPushButton>(dialog, IDCANCEL), 50017);
}

TEST(VirtualCdDialog, EveryTextShowsWholeAtTheSystemsFont) {
    // The factory builds a fresh dialog for each font that is tried.
    testenv::ExpectTextsFitAtEveryFont([] { return std::make_unique<COpenVCDDlg>(); });
}

// The first empty field, checked in the order server, name, access code, picks the box and
// receives the focus. With all three filled, the dialog closes with what was typed.
TEST(VirtualCdDialog, OkChecksServerThenNameThenAccessCode) {
    struct Case {
        const char* server;
        const char* name;
        const char* code;
        const char* box; // null: accepted
        UINT focus;
    } cases[] = {
        {"", "", "", "Please enter Virtual Storage Address", 50118},
        {"", "bob", "AC-1", "Please enter Virtual Storage Address", 50118},
        {"http://vcd", "", "", "Please enter your name", 50114},
        {"http://vcd", "", "AC-1", "Please enter your name", 50114},
        {"http://vcd", "bob", "", "Please enter Access Code", 50117},
        {"http://vcd", "bob", "AC-1", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + "|" + c.name + "|" + c.code);
        platform::ScriptedMessageBoxes boxes;
        COpenVCDDlg dialog;
        int result = -1;
        {
            ScopedModalDialogHandler handler([&c](QDialog& shown) {
                Edit(shown, 50118)->setText(c.server);
                Edit(shown, 50114)->setText(c.name);
                Edit(shown, 50117)->setText(c.code);
                // OK is clicked inside the modal run. When a field is refused, the dialog is still
                // visible and the focus is on that field.
                QTest::mouseClick(Item<QPushButton>(shown, IDOK), Qt::LeftButton);
                if (c.box) {
                    EXPECT_TRUE(shown.isVisible());
                    EXPECT_EQ(shown.focusWidget(), GetDlgItem(&shown, c.focus));
                }
            });
            // When the handler returns with the dialog still open, the run ends with IDCANCEL, as
            // checked below.
            result = dialog.DoModal();
        }
        if (c.box) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].text, c.box);
            // The whole type is compared here, so the box must be plain MB_OK.
            EXPECT_EQ(boxes.Shown()[0].type, MB_OK);
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(boxes.Shown().empty());
            // On success the three members hold exactly the typed texts.
            EXPECT_EQ(dialog.m_strServer, c.server);
            EXPECT_EQ(dialog.m_strName, c.name);
            EXPECT_EQ(dialog.m_strAccessCode, c.code);
        }
    }
}

TEST(VirtualCdDialog, ARememberedNameStartsInTheAccessCodeWithItSelected) {
    struct Case {
        const char* name;
        UINT focus;
    } cases[] = {{"alice", 50117}, {"", 50118}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COpenVCDDlg dialog;
        // Fills the members before show, which is when the dialog copies them into its edits.
        dialog.m_strName = c.name;
        dialog.m_strAccessCode = "AC-42";
        dialog.m_strServer = "http://vcd";
        dialog.show();
        EXPECT_EQ(Edit(dialog, 50114)->text(), c.name);
        EXPECT_EQ(Edit(dialog, 50118)->text(), "http://vcd");
        if (c.focus == 50117) {
            EXPECT_EQ(dialog.focusWidget(), Edit(dialog, 50117));
            // With a name remembered, the focus goes to the access code with its whole text
            // selected, so typing replaces it.
            EXPECT_EQ(Edit(dialog, 50117)->selectedText(), "AC-42");
        } else {
            EXPECT_NE(dialog.focusWidget(), Edit(dialog, 50117));
        }
    }
}

// Changes the process's current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path) {
        char buffer[4096];
        // If getcwd fails, "/" is kept, so the destructor still has somewhere to go back to.
        m_previous = getcwd(buffer, sizeof buffer) ? buffer : "/";
        // EXPECT rather than ASSERT: a constructor cannot return a test failure, so the test goes
        // on and reports it.
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
    ~CurrentDirectory() { EXPECT_EQ(chdir(m_previous.c_str()), 0); }

private:
    std::string m_previous;
};

// The full path of the tree's current folder. It is empty when the tree has no file-system model
// or no current index.
std::string SelectedFolder(const CGetPathDlg& dialog) {
    const auto* model = qobject_cast<const QFileSystemModel*>(dialog.GetTree()->model());
    return model ? model->filePath(dialog.GetTree()->currentIndex()).toStdString() : "";
}

TEST(FolderDialog, OpensAtTheCurrentDirectoryOrTheGivenPath) {
    const std::string root = testenv::MakeTempDir("paths");
    ASSERT_TRUE(CreateDirectoryTree((root + "/current/inner").c_str()));
    ASSERT_TRUE(CreateDirectoryTree((root + "/given/deeper").c_str()));
    const std::string current = root + "/current";
    const std::string given = root + "/given/deeper";
    CurrentDirectory cd(current);
    {
        CGetPathDlg dialog;
        // The path stays empty until show, which fills it from the current directory.
        EXPECT_EQ(dialog.m_strPath, "");
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Select Path:");
        EXPECT_EQ(dialog.m_strPath, current);
        EXPECT_EQ(SelectedFolder(dialog), current);
        // The parent of the selected folder is expanded, so the selection can be seen.
        EXPECT_TRUE(dialog.GetTree()->isExpanded(dialog.GetTree()->currentIndex().parent()));
    }
    CGetPathDlg dialog;
    // A path set before the modal run becomes the starting folder.
    dialog.m_strPath = given;
    int result = -1;
    {
        ScopedModalDialogHandler handler([&](QDialog& shown) {
            auto& paths = static_cast<CGetPathDlg&>(shown);
            EXPECT_EQ(SelectedFolder(paths), given);
            // Choosing another folder makes it the path.
            const auto* model = qobject_cast<const QFileSystemModel*>(paths.GetTree()->model());
            // Choosing a folder in the tree and then accepting writes that folder to m_strPath.
            paths.GetTree()->setCurrentIndex(model->index(QString::fromStdString(current)));
            shown.accept();
        });
        result = dialog.DoModal();
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strPath, current);
}

TEST(FolderDialog, ACurrentDirectoryTooLongToReadLeavesThePathEmpty) {
    std::string deep = testenv::MakeTempDir("long");
    // Appends 26-character segments until the path is longer than 300 characters.
    while (deep.size() <= 300) {
        deep += "/a-rather-long-folder-name";
    }
    ASSERT_TRUE(CreateDirectoryTree(deep.c_str()));
    CurrentDirectory cd(deep);
    CGetPathDlg dialog;
    dialog.show();
    // Such a directory leaves the path empty and selects nothing in the tree.
    EXPECT_EQ(dialog.m_strPath, "");
    EXPECT_FALSE(dialog.GetTree()->currentIndex().isValid());
}

// The branding folder of the test run, emptied before and removed after each test.
class Branding : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = GetBrandingFolder();
        ASSERT_FALSE(m_folder.empty());
        // Deletes before creating, so files left by an earlier test cannot leak into this one.
        DeleteDirectoryTree(m_folder.c_str());
        ASSERT_TRUE(CreateDirectoryTree(m_folder.c_str()));
    }
    void TearDown() override { DeleteDirectoryTree(m_folder.c_str()); }

    void Write(const char* name, const std::string& bytes) {
        ASSERT_TRUE(WriteStringToFile(JoinPath(m_folder, name, ""), bytes));
    }
    // Saves a single-colour RGB32 image of that size as a BMP file in the branding folder.
    void WriteBitmap(const char* name, int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(JoinPath(m_folder, name, "")), "BMP"));
    }

    std::string m_folder;
};

// What the about box showed.
struct AboutShown {
    std::string title, version, copyright, address, phone, fax;
    std::string emailText, emailUrl, webText, webUrl;
    // Starts as true and the result as -1, so if the handler never runs, the checks on these
    // defaults fail.
    bool systemInfoEnabled = true;
    int result = -1;
};

std::string LabelText(const QDialog& dialog, UINT id) {
    const auto* label = Item<QLabel>(dialog, id);
    // A missing label gives "<missing>", which shows up in the failure message instead of crashing
    // the run.
    return label ? label->text().toStdString() : "<missing>";
}

// Runs the about command. The handler records every shown text and link, then closes the box with
// accept.
AboutShown RunAbout(const CBXWinApp& app) {
    AboutShown shown;
    ScopedModalDialogHandler handler([&shown](QDialog& dialog) {
        shown.title = LabelText(dialog, 50019);
        shown.version = LabelText(dialog, 50020);
        shown.copyright = LabelText(dialog, 50026);
        shown.address = LabelText(dialog, 50025);
        shown.phone = LabelText(dialog, 50023);
        shown.fax = LabelText(dialog, 50024);
        const auto* email = Item<CHyperlinkStatic>(dialog, 50021);
        const auto* web = Item<CHyperlinkStatic>(dialog, 50022);
        shown.emailText = email->GetLinkText().str();
        shown.emailUrl = email->GetLinkUrl().str();
        shown.webText = web->GetLinkText().str();
        shown.webUrl = web->GetLinkUrl().str();
        shown.systemInfoEnabled = Item<QPushButton>(dialog, 50018)->isEnabled();
        dialog.accept();
    });
    shown.result = OnAppAbout(app);
    return shown;
}

// The application base installs the widget boxes; the tests keep the default ones.
class AppForTest : public CBXWinApp {
public:
    // Runs after the base constructor, so the message-box handler the base installed is replaced
    // with an empty one.
    AppForTest() { platform::SetMessageBoxHandler({}); }
};

TEST_F(Branding, AboutBoxTakesEachTextFromOemTxtOrItsDefault) {
    const BrandingTexts defaults = GetDefaultBrandingTexts();
    const std::string prefix = GetCopyrightPrefix().str();
    struct Case {
        const char* name;
        std::optional<std::string> oem; // none: no file
        std::string brand, email, address, web, phone, fax;
    } cases[] = {
        {"no oem.txt", std::nullopt, defaults.brandName.str(), defaults.email.str(),
         defaults.address.str(), defaults.webAddress.str(), defaults.phone.str(), ""},
        {"only BrandName", "[COMPANY_INFO]\nBrandName=Acme Optics\n", "Acme Optics",
         defaults.email.str(), defaults.address.str(), defaults.webAddress.str(),
         defaults.phone.str(), ""},
        {"every key",
         "[company_info]\r\nBrandName = Acme\r\nEmailAddress=help@example.net\r\n"
         "Address=\"1 Way, Town\"\r\nWebAddress=https://example.net/\r\nPhone=123\r\nFax=456\r\n",
         "Acme", "help@example.net", "1 Way, Town", "https://example.net/", "123", "456"},
        {"another section", "[OTHER]\nBrandName=Nobody\n", defaults.brandName.str(),
         defaults.email.str(), defaults.address.str(), defaults.webAddress.str(),
         defaults.phone.str(), ""},
        {"binary junk",
         // A picture's header with INI lines inside: still not INI text.
         std::string("\x89PNG\r\n\x1a\n[COMPANY_INFO]\nBrandName=Junk\n\x00\xff", 40),
         defaults.brandName.str(), defaults.email.str(), defaults.address.str(),
         defaults.webAddress.str(), defaults.phone.str(), ""},
        {"markup stays text", "[COMPANY_INFO]\nBrandName=<b>Bold</b>\n", "<b>Bold</b>",
         defaults.email.str(), defaults.address.str(), defaults.webAddress.str(),
         defaults.phone.str(), ""},
    };
    AppForTest app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oem = JoinPath(m_folder, "oem.txt", "");
        // Removed before each case, so "no oem.txt" really has none and no earlier case's file
        // remains.
        std::remove(oem.c_str());
        if (c.oem) {
            Write("oem.txt", *c.oem);
        }
        const AboutShown shown = RunAbout(app);
        EXPECT_EQ(shown.result, IDOK);
        EXPECT_EQ(shown.title, "Kalvoro Rezed Viewer");
        EXPECT_EQ(shown.version, "Release " + app.GetVersionString().str());
        EXPECT_EQ(shown.copyright, prefix + c.brand);
        EXPECT_EQ(shown.emailText, c.email);
        // The mail link's address is the shown text with a mailto: prefix, and the web link's
        // address is its text.
        EXPECT_EQ(shown.emailUrl, "mailto:" + c.email);
        EXPECT_EQ(shown.address, c.address);
        EXPECT_EQ(shown.webText, c.web);
        EXPECT_EQ(shown.webUrl, c.web);
        EXPECT_EQ(shown.phone, c.phone);
        EXPECT_EQ(shown.fax, c.fax);
        // The system-info button is disabled in every case.
        EXPECT_FALSE(shown.systemInfoEnabled);
    }
    EXPECT_EQ(defaults.brandName, "Kalvoro, Inc.");
    EXPECT_NE(defaults.email.str().find("example."), std::string::npos);
    EXPECT_NE(defaults.webAddress.str().find("example."), std::string::npos);
}

TEST_F(Branding, AnOversizedOemTxtGivesTheDefaults) {
    std::string big = "[COMPANY_INFO]\nBrandName=Huge\n";
    // 70 KiB of ';' makes the file too large to read as branding text, so the defaults hold even
    // though its section is valid.
    big.append(70 * 1024, ';');
    Write("oem.txt", big);
    EXPECT_FALSE(IsBrandingText(JoinPath(m_folder, "oem.txt", "")));
    EXPECT_EQ(ReadBrandingTexts(m_folder).brandName, "Kalvoro, Inc.");
    // Overwriting with a small file shows that only the size made the difference.
    Write("oem.txt", "[COMPANY_INFO]\nBrandName=Small\n");
    EXPECT_EQ(ReadBrandingTexts(m_folder).brandName, "Small");
}

TEST(AboutBox, DoubleClickOnTheCopyrightShowsTheCredits) {
    CQNAboutDlg dialog("Product");
    dialog.m_strCopyright = "(c) Someone";
    dialog.show();
    auto* copyright = Item<QLabel>(dialog, 50026);
    EXPECT_EQ(copyright->text(), "(c) Someone");
    EXPECT_EQ(Item<CQNStatic>(dialog, 50026)->GetTextColor(), RGB(0, 0, 128));
    QTest::mouseDClick(copyright, Qt::LeftButton);
    EXPECT_EQ(copyright->text().toStdString(), GetCreditText().str());
    EXPECT_EQ(dialog.windowTitle(), "About");
    // With no version set, the label shows only its prefix.
    EXPECT_EQ(Item<QLabel>(dialog, 50020)->text(), "Release ");
    EXPECT_TRUE(Item<QLabel>(dialog, 50020)->font().bold());
    EXPECT_TRUE(Item<QLabel>(dialog, 50019)->font().italic());
}

// An about box with the default branding texts, as the about command fills it.
std::unique_ptr<CQNAboutDlg> MakeFilledAbout() {
    const BrandingTexts texts = GetDefaultBrandingTexts();
    auto dialog = std::make_unique<CQNAboutDlg>("Kalvoro Rezed Viewer");
    dialog->m_strAddress = texts.address;
    dialog->m_strPhone = texts.phone;
    // Given a value, so the fax line has text to measure.
    dialog->m_strFax = "+1 555 0199";
    dialog->m_strEmail = texts.email;
    dialog->m_strWebAddress = texts.webAddress;
    dialog->m_strCopyright = GetCopyrightPrefix() + texts.brandName;
    dialog->m_strVersion = "1.0.0.1";
    return dialog;
}

TEST(AboutBox, EveryTextShowsWholeAtTheSystemsFont) {
    testenv::ExpectTextsFitAtEveryFont([] { return MakeFilledAbout(); });
}

TEST(AboutBox, EachCaptionStandsBeforeItsValueOnItsLine) {
    const std::unique_ptr<CQNAboutDlg> dialog = MakeFilledAbout();
    dialog->show();
    QApplication::processEvents();
    // A widget's rectangle in the dialog's coordinates, so controls from different parents can be
    // compared.
    const auto box = [&](const QWidget* widget) {
        return QRect(widget->mapTo(dialog.get(), QPoint(0, 0)), widget->size());
    };
    // Finds a caption by its exact text, or returns null if no label shows it.
    const auto caption = [&](const char* text) -> QLabel* {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    };
    struct Line {
        const char* caption;
        UINT value;
    } lines[] = {{"Copyright:", 50026},
                 {"Tel.:", 50023},
                 {"Fax:", 50024},
                 {"Email:", 50021},
                 {"WWW:", 50022}};
    // Starts at -1 so the first line passes. Each later value must begin below the one before,
    // which keeps the lines in this order.
    int previousBottom = -1;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.caption);
        const QLabel* label = caption(line.caption);
        QWidget* value = GetDlgItem(dialog.get(), line.value);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(value, nullptr);
        const QRect c = box(label);
        const QRect v = box(value);
        // The caption's text ends before its value begins, on the same line.
        EXPECT_LE(c.left() + testenv::TextExtent(*label, label->text()).width(), v.left());
        // The two rectangles overlap vertically, which places them on the same line.
        EXPECT_TRUE(c.top() < v.bottom() && v.top() < c.bottom());
        EXPECT_GT(v.top(), previousBottom);
        previousBottom = v.bottom();
        // The links show their whole text too.
        if (const auto* link = qobject_cast<CHyperlinkStatic*>(value)) {
            EXPECT_GE(v.width(), link->GetTextExtent().width());
            EXPECT_GE(v.height(), link->GetTextExtent().height());
        }
    }
    // The address goes on under the copyright, the buttons right of the contact lines.
    const QRect address = box(GetDlgItem(dialog.get(), 50025));
    EXPECT_GT(address.top(), box(GetDlgItem(dialog.get(), 50026)).bottom());
    EXPECT_LT(address.bottom(), box(GetDlgItem(dialog.get(), 50023)).top());
    for (UINT id : {UINT(IDOK), UINT(50018)}) {
        const QRect button = box(GetDlgItem(dialog.get(), id));
        // Both buttons begin at or right of the email link's right edge and lie inside the dialog.
        EXPECT_GE(button.left(), box(GetDlgItem(dialog.get(), 50021)).right());
        EXPECT_TRUE(dialog->rect().contains(button));
    }
}

// A branding line far wider than the screen: the box fits the screen's work area with its
// buttons on it and keeps at least the template's size; the line is cut with an ellipsis at
// its control's width and shows whole in its tool tip; the other lines stay whole.
TEST(AboutBox, ALongBrandingLineIsCutToFitTheScreen) {
    // 15 characters plus 290 copies of a wide glyph, 305 characters in all.
    const QString line = QStringLiteral("1 Long Street, ") + QString(290, QLatin1Char('W'));
    struct Case {
        const char* name;
        // A pointer to member selects which text of the dialog receives the long line.
        CString CQNAboutDlg::*text;
        UINT id;
    } cases[] = {{"address", &CQNAboutDlg::m_strAddress, 50025},
                 {"copyright", &CQNAboutDlg::m_strCopyright, 50026},
                 {"phone", &CQNAboutDlg::m_strPhone, 50023},
                 {"web address", &CQNAboutDlg::m_strWebAddress, 50022}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CQNAboutDlg> dialog = MakeFilledAbout();
        (*dialog).*c.text = CString(line.toStdString());
        dialog->show();
        // Waits until the window is exposed, so its final size and position are what is measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const QRect area = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), area.width());
        EXPECT_TRUE(area.contains(dialog->geometry()));
        // The box is at least the template's size converted from dialog units.
        EXPECT_GE(dialog->width(), DialogUnitsX(240));
        EXPECT_GE(dialog->height(), DialogUnitsY(143));
        for (UINT id : {UINT(IDOK), UINT(50018)}) {
            const QWidget* button = GetDlgItem(dialog.get(), id);
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        }
        QWidget* control = GetDlgItem(dialog.get(), c.id);
        ASSERT_NE(control, nullptr);
        const auto* link = qobject_cast<CHyperlinkStatic*>(control);
        // A link reports its own text; the other lines are plain labels.
        const QString shown = link ? QString::fromStdString(link->GetLinkText().str())
                                   : qobject_cast<QLabel*>(control)->text();
        // The shown text ends in an ellipsis character.
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without the ellipsis, the rest is a prefix of the stored line.
        EXPECT_TRUE(line.startsWith(shown.chopped(1)));
        EXPECT_LE(control->fontMetrics().horizontalAdvance(shown), control->width());
        EXPECT_EQ(control->toolTip(), line);
        if (link) {
            // The link's address keeps the whole line, not the cut one.
            EXPECT_EQ(link->GetLinkUrl().str(), line.toStdString());
        }
        // A short line beside it stays whole.
        EXPECT_EQ(Item<QLabel>(*dialog, c.id == 50023 ? 50024 : 50023)->text().toStdString(),
                  c.id == 50023 ? "+1 555 0199" : GetDefaultBrandingTexts().phone.str());
    }
}

TEST_F(Branding, StartupPictureIsTheFirstThatLoads) {
    const std::string program = testenv::MakeTempDir("program");
    struct Case {
        const char* name;
        bool wideGood, wideJunk, narrowGood, programGood;
        const char* expected; // file name, or "" for the built-in picture
        bool wide;
        int width;
    } cases[] = {
        {"nothing", false, false, false, false, "", true, 468},
        {"both pictures", true, false, true, false, "logo_vw.bmp", true, 300},
        {"wide one is not a picture", false, true, true, false, "logo.bmp", false, 200},
        {"only the program's", false, false, false, true, "logo.bmp", false, 100},
        {"junk wide one alone", false, true, false, false, "", true, 468},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears both names from the branding folder and the program's picture, so every case
        // starts from nothing.
        for (const char* name : {"logo_vw.bmp", "logo.bmp"}) {
            std::remove(JoinPath(m_folder, name, "").c_str());
        }
        std::remove(JoinPath(program, "logo.bmp", "").c_str());
        if (c.wideGood) {
            WriteBitmap("logo_vw.bmp", 300, 80, qRgb(10, 20, 30));
        }
        if (c.wideJunk) {
            // Starts with the BMP signature but is not a valid bitmap.
            Write("logo_vw.bmp", "BM this is not a bitmap at all");
        }
        if (c.narrowGood) {
            WriteBitmap("logo.bmp", 200, 60, qRgb(40, 50, 60));
        }
        if (c.programGood) {
            QImage image(100, 40, QImage::Format_RGB32);
            image.fill(qRgb(1, 2, 3));
            ASSERT_TRUE(image.save(QString::fromStdString(program + "/logo.bmp"), "BMP"));
        }
        const StartupPicture picture = FindStartupPicture(m_folder, program);
        EXPECT_EQ(ExtractFileName(picture.path), c.expected);
        EXPECT_EQ(picture.wide, c.wide);
        EXPECT_EQ(picture.image.width(), c.width);
        if (c.programGood) {
            // The found picture's folder is the program folder with a trailing backslash.
            EXPECT_EQ(ExtractFileDirectory(picture.path), EnsureTrailingBackslash(program));
        }
    }
}

// A run-length coded 8-bit bitmap of that size whose data is only the end-of-bitmap code: a
// few hundred bytes that decode to width x height pixels.
std::string TinyRleBitmap(int width, int height) {
    // Appends the value's low bytes, least significant first, as BMP headers store them.
    const auto le = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 256 four-byte
    // palette entries: 14 + 40 + 1024 = 1078.
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    std::string bmp = "BM";
    // The file size is the offset plus the two data bytes.
    le(bmp, offset + 2, 4);
    le(bmp, 0, 4);
    le(bmp, offset, 4);
    le(bmp, 40, 4);
    le(bmp, static_cast<std::uint32_t>(width), 4);
    le(bmp, static_cast<std::uint32_t>(height), 4);
    le(bmp, 1, 2);
    le(bmp, 8, 2);
    le(bmp, 1, 4); // run-length coded, 8 bits
    // The size of the pixel data: just the two bytes of the end code.
    le(bmp, 2, 4);
    le(bmp, 2835, 4);
    le(bmp, 2835, 4);
    le(bmp, 256, 4);
    le(bmp, 0, 4);
    // Each palette entry repeats i in three bytes, giving a grey ramp.
    for (std::uint32_t i = 0; i < 256; ++i) {
        le(bmp, i * 0x010101u, 4);
    }
    // The two data bytes, which end the bitmap at once.
    bmp += std::string("\x00\x01", 2);
    return bmp;
}

TEST_F(Branding, AStartupPictureTooLargeToShowCountsAsMissing) {
    // The same coding at a size the window can show loads, so only the size refuses the others.
    struct Case {
        int width, height;
        bool loads;
    } cases[] = {{400, 200, true}, {2048, 100, true}, {3000, 100, false}, {100, 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Write("logo_vw.bmp", TinyRleBitmap(c.width, c.height));
        // An empty program folder, so only the branding folder's file can be found.
        const StartupPicture picture = FindStartupPicture(m_folder, "");
        EXPECT_EQ(picture.path.empty(), !c.loads);
        // A refused picture gives the built-in picture's 468 x 220.
        EXPECT_EQ(picture.image.size(), c.loads ? QSize(c.width, c.height) : QSize(468, 220));
    }
}

struct StartupTextsGuard {
    // The default initializer runs before the constructor body, so the texts are saved before they
    // are emptied.
    CString saved[4] = {g_strStartupText1, g_strStartupText2, g_strStartupText3, g_strStartupText4};
    StartupTextsGuard() {
        g_strStartupText1.Empty();
        g_strStartupText2.Empty();
        g_strStartupText3.Empty();
        g_strStartupText4.Empty();
    }
    // Restores the four global texts, so later tests see what was there before.
    ~StartupTextsGuard() {
        g_strStartupText1 = saved[0];
        g_strStartupText2 = saved[1];
        g_strStartupText3 = saved[2];
        g_strStartupText4 = saved[3];
    }
};

TEST_F(Branding, StartupWindowLaysOutItsTextsByThePicture) {
    struct Item {
        int text;
        QRect rect; // left, top, width, height
        Qt::Alignment horizontal;
    };
    struct Case {
        const char* name;
        bool narrowPicture;
        // Geometry and alignment for text items 1 to 4, with the text index of each.
        Item items[4];
    } cases[] = {
        {"narrow",
         true,
         {{1, QRect(10, 225, 470, 20), Qt::AlignLeft},
          {2, QRect(10, 245, 470, 20), Qt::AlignLeft},
          {4, QRect(10, 265, 205, 20), Qt::AlignLeft},
          {3, QRect(225, 265, 255, 20), Qt::AlignRight}}},
        {"wide",
         false,
         {{1, QRect(10, 130, 470, 115), Qt::AlignLeft},
          {2, QRect(10, 174, 470, 91), Qt::AlignRight},
          {4, QRect(10, 194, 470, 91), Qt::AlignRight},
          {3, QRect(10, 154, 470, 131), Qt::AlignRight}}},
    };
    // Entry 0 is unused, so the indices in the table match the item numbers.
    const char* texts[] = {"", "Loading...", "two", "Version: 1.2.3.4", "four"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupTextsGuard guard;
        // The folder holds no wide picture, so the wide case falls back to the built-in one.
        std::remove(JoinPath(m_folder, "logo.bmp", "").c_str());
        if (c.narrowPicture) {
            WriteBitmap("logo.bmp", 200, 60, qRgb(40, 50, 60));
        }
        // The holder creates the window on the first Show and reuses it afterwards.
        StartupPopupHolder holder;
        holder.Show(texts[1], texts[2], texts[3], texts[4]);
        CStartupPopup* popup = holder.GetPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetPicture().wide, !c.narrowPicture);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            const Item& item = c.items[i];
            const QLabel* label = popup->GetTextItem(i + 1);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), texts[item.text]);
            EXPECT_EQ(label->geometry(), item.rect);
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, item.horizontal);
        }
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(popup->frameGeometry().size(), QSize(486, 220));
        // Centred on the primary screen. For a 1920 x 1080 desktop at the origin, the corner after
        // the frame is ((1920 + 486) / 2, (1080 + 220) / 2) = (1203, 650), so the window starts at
        // (717, 430).
        EXPECT_EQ(popup->frameGeometry().bottomRight() + QPoint(1, 1),
                  QPoint(desktop.left() + (desktop.width() + 486) / 2,
                         desktop.top() + (desktop.height() + 220) / 2));
        EXPECT_TRUE(popup->isVisible());
        // A top-level window with no parent.
        EXPECT_EQ(popup->parentWidget(), nullptr);

        // Empty texts keep the last ones; the same window shows the new ones.
        holder.Show("", "second", "", "");
        EXPECT_EQ(holder.GetPopup(), popup);
        EXPECT_EQ(g_strStartupText1, "Loading...");
        EXPECT_EQ(g_strStartupText2, "second");
        EXPECT_EQ(popup->GetTextItem(2)->text(), "second");
        EXPECT_EQ(popup->GetTextItem(4)->text(), "Version: 1.2.3.4");
    }
}

TEST_F(Branding, StartupWindowFallsBackToTheBuiltInPicture) {
    StartupTextsGuard guard;
    // 64 zero bytes under the wide name do not load, so the built-in picture is used, with an
    // empty path.
    Write("logo_vw.bmp", std::string(64, '\0'));
    StartupPopupHolder holder;
    holder.Show("Loading...", "", "", "");
    const StartupPicture& picture = holder.GetPopup()->GetPicture();
    EXPECT_TRUE(picture.path.empty());
    EXPECT_TRUE(picture.wide);
    EXPECT_EQ(picture.image.size(), QSize(468, 220));
}

} // namespace
