// The push dialog driven headless: what it reads from and writes to the per-user store, the
// checks SEND makes, the request its worker gets, the outcome boxes, and the state of its
// buttons while a send runs. Boxes are answered by a scripted user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "sources/loader/WaitCursor.h"
#include "sources/push/PushDestination.h"
#include "support/CBXRegistry.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "tests/common/ButtonPicture.h"
#include "tests/common/StorescpProcess.h"
#include "tests/common/TestEnvironment.h"
#include "tests/common/TextsFit.h"
#include "viewers/push/CIpAddressCtrl.h"
#include "viewers/push/CProgressDlg.h"
#include "viewers/push/CPushDlg.h"
#include "viewers/push/CPusher.h"

namespace {

// Registry path under HKEY_CURRENT_USER that the helpers below read and write and that every
// dialog here is given, so the values a test stores are the ones the dialog loads, and what it
// saves on Close is what the test reads back.
const char kKey[] = "Software\\Nortavisk\\Zentrovia Rezed\\PushTest";

// The three per-user values the dialog keeps. The first is the named destinations, joined by "|",
// each as "title<=>address<=>port". The second is the name chosen last. The third is the manual
// entry, in the same three-field form.
struct Stored {
    std::string list, last, manual;
};

// Writes all three values every time, so an empty Stored, as SetUp passes, resets each of them to
// the empty string rather than leaving an earlier test's value behind.
void Store(const Stored& values) {
    CBXRegistry registry(HKEY_CURRENT_USER, kKey, true, false);
    registry.SetString("PushDestinations", values.list.c_str());
    registry.SetString("PushDestinationLast", values.last.c_str());
    registry.SetString("PushDestinationManual", values.manual.c_str());
}

// Each value defaults to "" when missing, so an unset value and an empty one compare the same in
// the checks.
Stored Read() {
    CBXRegistry registry(HKEY_CURRENT_USER, kKey, true, false);
    return {registry.GetString("PushDestinations", ""),
            registry.GetString("PushDestinationLast", ""),
            registry.GetString("PushDestinationManual", "")};
}

// What a performer saw of its request, copied on the worker thread.
struct SeenRequest {
    std::string host;
    int port = 0;
    std::string callingAE, calledAE;
    std::vector<std::string> files;
    // Message ids the request carries, compared with PushStepMessage() and PushAddStringMessage()
    // to show the dialog wired its progress window to the worker.
    UINT stepMsg = 0, addStringMsg = 0;
    // True when the request's progress handle is alive at the moment the worker runs.
    bool hasProgress = false;
};

// Performer that records its request, marks the chosen files as not sent, reports one file and one
// step, then returns a fixed outcome. One instance serves every dialog in a test, so its fields
// persist between cases unless a case resets them.
class FakePusher : public IDoPush {
public:
    // Returned from DoPush; false makes the dialog show a failure box.
    bool result = true;
    std::set<std::string> failing;      // named as not sent, when among the request's files
    platform::Event* release = nullptr; // when set, DoPush waits for it after reporting
    SeenRequest seen;
    // Counted on each DoPush; cases reset it so each case counts only its own sends.
    int calls = 0;

    bool DoPush(PushRequest* request) override {
        ++calls;
        seen.host = request->m_strHost;
        seen.port = request->m_nPort;
        seen.callingAE = request->m_strCallingAE.str();
        seen.calledAE = request->m_strCalledAE.str();
        // Cleared so that a second send in the same test records only its own files.
        seen.files.clear();
        for (const CString& file : *request->m_pFiles) {
            seen.files.push_back(file.str());
            // Only files that are both in the request and in the failing set get marked, so a name
            // in the set that the request lacks has no effect.
            if (failing.count(file.str()) > 0) {
                request->m_FailedFiles.insert(file);
            }
        }
        seen.stepMsg = request->m_nStepMsg;
        seen.addStringMsg = request->m_nAddStringMsg;
        seen.hasProgress = request->m_hProgress.IsAlive();
        // Reports the request's first file, which is the lowest in sort order. For {"/b", "/a"}
        // that is "/a". The request must hold at least one file; SEND stops at its "No file(s) to
        // send." box before the worker runs, so the empty case never reaches here.
        ReportPushFile(*request, request->m_pFiles->begin()->str());
        // One step moves the progress window's position to 1, the value the waiting loops below
        // spin on.
        ReportPushStep(*request);
        // Blocking here keeps the send running, so a test can inspect the dialog's busy state
        // before it lets the worker finish.
        if (release) {
            release->Wait();
        }
        return result;
    }
};

std::string IpText(const CPushDlg& dialog) {
    return FormatDestinationAddress(dialog.IpAddress()->GetAddress());
}

// Items in the list's display order; " " is the manual-entry item.
std::vector<std::string> Items(const CPushDlg& dialog) {
    std::vector<std::string> items;
    for (int i = 0; i < dialog.Destinations()->count(); ++i) {
        items.push_back(dialog.Destinations()->itemText(i).toStdString());
    }
    return items;
}

class PushDialogTest : public ::testing::Test {
protected:
    // Every test starts from empty stored values, so the dialog opens with its built-in defaults
    // unless the test stores something first.
    void SetUp() override { Store({}); }

    // Files default to one path, and given is the caller's own destination list. The false
    // argument selects the push title rather than the print one, as OpensWithItsDefaults shows.
    // The dialog is shown so that key clicks, focus and visibility checks work on live widgets.
    std::unique_ptr<CPushDlg> Open(std::vector<CString> files = {"/data/a.dcm"},
                                   std::vector<CString> given = {}) {
        auto dialog = std::make_unique<CPushDlg>(&m_pusher, std::move(files), kKey,
                                                 std::move(given), false, nullptr);
        dialog->show();
        return dialog;
    }

    // Clicks SEND and waits until a box was shown for it.
    std::string Send(CPushDlg& dialog) {
        // The count is taken first so that boxes left from earlier sends cannot end the wait.
        const size_t before = m_boxes.Shown().size();
        dialog.SendButton()->click();
        // The outcome box comes after the worker ends, so events are pumped, up to 50 ms per turn,
        // until a new box is recorded. If no box ever appears, this loop does not return.
        while (m_boxes.Shown().size() == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // The scripted boxes answer each box, so nothing modal blocks; only the newest box's text
        // is returned.
        return m_boxes.Shown().back().text.str();
    }

    FakePusher m_pusher;
    // Records every box the dialogs show, in order, and answers it without a user.
    platform::ScriptedMessageBoxes m_boxes;
};

TEST_F(PushDialogTest, OpensWithItsDefaults) {
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Push Study");
    EXPECT_EQ(dialog->CallingAEEdit()->text(), "RIDUV");
    EXPECT_EQ(dialog->CalledAEEdit()->text(), "PACS-X");
    EXPECT_EQ(dialog->PortEdit()->text(), "2100");
    EXPECT_EQ(IpText(*dialog), "127.0.0.1");
    EXPECT_EQ(Items(*dialog), std::vector<std::string>{" "});
    // A second dialog in the print mode, with no files, is built only to check its title.
    CPushDlg print(&m_pusher, {}, kKey, {}, true, nullptr);
    print.show();
    EXPECT_EQ(print.windowTitle(), "DICOM Print");
    EXPECT_EQ(dialog->SendButton()->text(), "SEND");
    EXPECT_EQ(dialog->CloseButton()->text(), "Close");
    testenv::ExpectButtonPictureWithRedTransparent(dialog->CloseButton(), 50110);
    testenv::ExpectButtonPictureWithRedTransparent(dialog->SendButton(), 50111);
}

// The wait cursor covers the filling of the file set only: not the checks before it, and it
// is gone before the box that follows and before the worker starts.
TEST_F(PushDialogTest, WaitCursorWhileTheFilesAreGathered) {
    // Each log entry records the cursor state, the boxes shown since the case began and the pushes
    // so far. "sent": on and off both come before any box or push. "no files": the cursor still
    // runs over the empty set before its box. "bad port": the port check fails first, so the
    // cursor never turns on.
    struct Case {
        const char* name;
        const char* port;
        std::vector<CString> files;
        std::vector<std::string> log;
    } cases[] = {
        {"sent", "104", {"/b", "/a"}, {"on, 0 boxes, 0 pushes", "off, 0 boxes, 0 pushes"}},
        {"no files", "104", {}, {"on, 0 boxes, 0 pushes", "off, 0 boxes, 0 pushes"}},
        {"bad port", "0", {"/a"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so the pushes in the log count this case only.
        m_pusher.calls = 0;
        auto dialog = Open(c.files);
        dialog->PortEdit()->setText(c.port);
        const size_t boxesBefore = m_boxes.Shown().size();
        std::vector<std::string> log;
        SetWaitCursorHook([&](bool on) {
            log.push_back(std::string(on ? "on" : "off") + ", " +
                          std::to_string(m_boxes.Shown().size() - boxesBefore) + " boxes, " +
                          std::to_string(m_pusher.calls) + " pushes");
        });
        Send(*dialog);
        // The hook captures log by reference, so it is removed before log goes out of scope at the
        // end of the iteration.
        SetWaitCursorHook(nullptr);
        EXPECT_EQ(log, c.log);
    }
}

// Ports from 1 to 65535 pass. 0, 65536 and an empty field get the port box. A cleared address gets
// its own box, and so does an empty file set with a valid port. No rejected case reaches the
// performer.
TEST_F(PushDialogTest, SendChecksPortAddressAndFiles) {
    struct Case {
        const char* name;
        const char* port;
        bool blankIp;
        std::vector<CString> files;
        const char* box;
        int pushes;
    } cases[] = {
        {"port 65535", "65535", false, {"/a"}, "Image(s) has been pushed succesfully.", 1},
        {"port 1", "1", false, {"/a"}, "Image(s) has been pushed succesfully.", 1},
        {"port 0", "0", false, {"/a"}, "Port Number is invalid", 0},
        {"port 65536", "65536", false, {"/a"}, "Port Number is invalid", 0},
        {"no port", "", false, {"/a"}, "Port Number is invalid", 0},
        {"blank IP", "104", true, {"/a"}, "IP Address is invalid", 0},
        {"no files", "104", false, {}, "No file(s) to send.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pusher.calls = 0;
        auto dialog = Open(c.files);
        dialog->PortEdit()->clear();
        // Typing goes through the edit's own character filter. The next check confirms every digit
        // got in, so the box comes from SEND's range check, not from the edit dropping input;
        // "65536" is accepted by the edit.
        QTest::keyClicks(dialog->PortEdit(), c.port);
        EXPECT_EQ(dialog->PortEdit()->text(), c.port);
        if (c.blankIp) {
            dialog->IpAddress()->ClearAddress();
        }
        EXPECT_EQ(Send(*dialog), c.box);
        EXPECT_EQ(m_pusher.calls, c.pushes);
        // The dialog is out of its sending state after each box, rejections included.
        EXPECT_FALSE(dialog->IsSending());
    }
}

TEST_F(PushDialogTest, PortEditTakesDigitsOnly) {
    auto dialog = Open();
    dialog->PortEdit()->clear();
    // Letters, the minus sign and the space are dropped and the digits keep their order: "1a-0 4"
    // becomes "104".
    QTest::keyClicks(dialog->PortEdit(), "1a-0 4");
    EXPECT_EQ(dialog->PortEdit()->text(), "104");
}

TEST_F(PushDialogTest, StoredDestinationsAndManualEntry) {
    struct Case {
        const char* name;
        Stored stored;
        std::vector<std::string> items;
        std::string selected; // " " is the manual entry
        std::string calledAE, ip, port;
    } cases[] = {
        {"two pieces, B lacks a field",
         {"A<=>10.0.0.5<=>104|B<=>10.0.0.6", "", ""},
         {" ", "A"},
         " ",
         "PACS-X",
         "127.0.0.1",
         "2100"},
        {"last chosen by prefix, any case",
         {"Zeta<=>10.0.0.9<=>11|Alpha<=>10.0.0.5<=>104", "al", ""},
         {" ", "Alpha", "Zeta"},
         "Alpha",
         "Alpha",
         "10.0.0.5",
         "104"},
        {"unknown last picks the first named",
         {"B<=>1.2.3.4<=>5|A<=>5.6.7.8<=>9", "Q", ""},
         {" ", "A", "B"},
         "A",
         "A",
         "5.6.7.8",
         "9"},
        {"named with a short address",
         {"A<=>10.0.0<=>7", "A", ""},
         {" ", "A"},
         "A",
         "A",
         "127.0.0.1",
         "7"},
        {"manual 300.1.2.3", {"", "", "M<=>300.1.2.3<=>11"}, {" "}, " ", "M", "127.1.2.3", "11"},
        {"manual 10.0.0.999", {"", "", "M<=>10.0.0.999<=>12"}, {" "}, " ", "M", "10.0.0.1", "12"},
        {"manual with three parts",
         {"", "", "M<=>10.0.5<=>13"},
         {" "},
         " ",
         "M",
         "127.0.0.1",
         "13"},
        {"manual with two fields",
         {"", "", "M<=>10.0.0.5"},
         {" "},
         " ",
         "PACS-X",
         "127.0.0.1",
         "2100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.stored);
        auto dialog = Open();
        EXPECT_EQ(Items(*dialog), c.items);
        EXPECT_EQ(dialog->Destinations()->currentText().toStdString(), c.selected);
        EXPECT_EQ(dialog->CalledAEEdit()->text().toStdString(), c.calledAE);
        EXPECT_EQ(IpText(*dialog), c.ip);
        EXPECT_EQ(dialog->PortEdit()->text().toStdString(), c.port);
    }
}

TEST_F(PushDialogTest, GivenDestinationsSelectTheFirstAndLockTheList) {
    // "bad" has no fields and is dropped. X sorts before Y, so X is selected even though Y came
    // first.
    auto dialog = Open({"/a"}, {"Y<=>10.1.1.1<=>7", "X<=>10.2.2.2<=>8", "bad"});
    EXPECT_EQ(Items(*dialog), (std::vector<std::string>{" ", "X", "Y"}));
    EXPECT_EQ(dialog->Destinations()->currentText(), "X");
    EXPECT_EQ(IpText(*dialog), "10.2.2.2");
    // With the list given by the caller, Save and Delete are disabled.
    EXPECT_FALSE(dialog->SaveButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    // Stored after the dialog opened, so that reading "kept" back shows Close did not write the
    // list; it still writes the last name.
    Store({"kept", "", ""});
    dialog->CloseButton()->click();
    EXPECT_EQ(Read().list, "kept");
    EXPECT_EQ(Read().last, "X");
}

// Two closes in turn. First, the " " item makes the fields the manual entry and empties the last
// name. Second, a named choice stores its name and clears an older manual entry.
TEST_F(PushDialogTest, CloseStoresTheChoice) {
    // " " selected: the fields become the manual entry, the last name is empty.
    Store({"A<=>10.0.0.5<=>104", "", ""});
    {
        auto dialog = Open();
        dialog->CalledAEEdit()->setText("HAND");
        dialog->IpAddress()->SetAddress(10, 9, 8, 7);
        dialog->PortEdit()->setText("4242");
        dialog->CloseButton()->click();
        // Close hides the dialog.
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(Read().list, "A<=>10.0.0.5<=>104");
    EXPECT_EQ(Read().last, "");
    // The fields are joined in title, address, port order with "<=>".
    EXPECT_EQ(Read().manual, "HAND<=>10.9.8.7<=>4242");
    // A named destination: its name, and no manual entry.
    Store({"A<=>10.0.0.5<=>104", "A", "OLD<=>1.1.1.1<=>1"});
    {
        auto dialog = Open();
        EXPECT_EQ(dialog->Destinations()->currentText(), "A");
        dialog->CloseButton()->click();
    }
    EXPECT_EQ(Read().last, "A");
    EXPECT_EQ(Read().manual, "");
}

TEST_F(PushDialogTest, OnlyTypingTheRemoteTitleMakesTheEntryManual) {
    Store({"A<=>10.0.0.5<=>104", "A", ""});
    auto dialog = Open();
    // The dialog's own fill at start did not switch to " ".
    EXPECT_EQ(dialog->Destinations()->currentText(), "A");
    // keyClicks types at the cursor, which setText left at the end, so the title becomes "AZ". The
    // address and port are still A's.
    QTest::keyClicks(dialog->CalledAEEdit(), "Z");
    // One typed key moves the selection to index 0, the " " item.
    EXPECT_EQ(dialog->Destinations()->currentIndex(), 0);
    dialog->CloseButton()->click();
    EXPECT_EQ(Read().last, "");
    EXPECT_EQ(Read().manual, "AZ<=>10.0.0.5<=>104");
}

// With the " " item deleted, what the user types stays the manual entry: typing selects no
// named destination in its place, also after one was chosen from the list.
TEST_F(PushDialogTest, TypingAfterTheBlankItemIsDeletedKeepsTheTypedEntry) {
    // Deleting " " leaves index -1. Down keys then choose A, then B, and fill the fields from the
    // chosen item. End puts the cursor after the title, so the stored manual entry is that title
    // plus "Z" with the item's address and port. With no Down key, the fields still hold M's
    // values.
    struct Case {
        const char* name;
        int downs; // Down keys pressed on the list after the delete
        std::string manual;
    } cases[] = {
        {"typed at once", 0, "MZ<=>10.1.1.1<=>5"},
        {"typed after choosing A", 1, "AZ<=>10.0.0.5<=>104"},
        {"typed after choosing B", 2, "BZ<=>10.0.0.6<=>105"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store({"A<=>10.0.0.5<=>104|B<=>10.0.0.6<=>105", "", "M<=>10.1.1.1<=>5"});
        {
            auto dialog = Open();
            ASSERT_EQ(dialog->Destinations()->currentText(), " ");
            QTest::mouseClick(dialog->DeleteButton(), Qt::LeftButton);
            ASSERT_EQ(Items(*dialog), (std::vector<std::string>{"A", "B"}));
            for (int i = 0; i < c.downs; ++i) {
                QTest::keyClick(dialog->Destinations(), Qt::Key_Down);
            }
            QTest::keyClick(dialog->CalledAEEdit(), Qt::Key_End);
            QTest::keyClicks(dialog->CalledAEEdit(), "Z");
            // Typing keeps the list with no selection, even after A or B had been chosen.
            EXPECT_EQ(dialog->Destinations()->currentIndex(), -1);
            QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        }
        EXPECT_EQ(Read().last, "");
        EXPECT_EQ(Read().manual, c.manual);
        // Removing " " never touches the stored list.
        EXPECT_EQ(Read().list, "A<=>10.0.0.5<=>104|B<=>10.0.0.6<=>105");
    }
}

TEST_F(PushDialogTest, SaveAndDelete) {
    Store({"A<=>10.0.0.5<=>104", "", ""});
    auto dialog = Open();
    // Save of a title already listed (any case) changes nothing.
    dialog->CalledAEEdit()->setText("a");
    dialog->PortEdit()->setText("1");
    dialog->SaveButton()->click();
    EXPECT_EQ(Items(*dialog), (std::vector<std::string>{" ", "A"}));
    // A new title is listed, selected and kept.
    dialog->CalledAEEdit()->setText("NEW");
    dialog->IpAddress()->SetAddress(10, 0, 0, 9);
    dialog->SaveButton()->click();
    EXPECT_EQ(Items(*dialog), (std::vector<std::string>{" ", "A", "NEW"}));
    EXPECT_EQ(dialog->Destinations()->currentText(), "NEW");
    // Delete with " " selected removes that item only from the list.
    dialog->Destinations()->setCurrentIndex(0);
    dialog->DeleteButton()->click();
    EXPECT_EQ(Items(*dialog), (std::vector<std::string>{"A", "NEW"}));
    // After " " is gone, index 0 is A, so this Delete removes A and leaves NEW as the only stored
    // piece.
    dialog->Destinations()->setCurrentIndex(0);
    dialog->DeleteButton()->click();
    dialog->CloseButton()->click();
    EXPECT_EQ(Read().list, "NEW<=>10.0.0.9<=>1");
}

TEST_F(PushDialogTest, DeletingTheOnlyDestinationKeepsTheStoredList) {
    Store({"A<=>10.0.0.5<=>104", "A", ""});
    auto dialog = Open();
    // A was selected from the last name, so Delete removes the only named destination; the emptied
    // list does not overwrite the stored one on Close.
    dialog->DeleteButton()->click();
    dialog->CloseButton()->click();
    EXPECT_EQ(Read().list, "A<=>10.0.0.5<=>104");
}

// After Delete the fields keep the values of the item that was removed. Close stores them as the
// manual entry with no last name, and the next opening shows them under " ". Case one: B is
// deleted, so B's fields become the manual entry. Case two: " " is deleted, so M's fields stay.
TEST_F(PushDialogTest, DeleteLeavesNothingSelectedAndCloseKeepsTheFields) {
    struct Case {
        const char* name;
        Stored stored;
        std::string deleted; // the selected item that Delete removes
        std::vector<std::string> itemsAfter;
        std::string manual; // the fields, stored as the manual entry
    } cases[] = {
        {"a named destination between two others",
         {"A<=>10.0.0.5<=>104|B<=>10.0.0.6<=>105|C<=>10.0.0.7<=>106", "B", ""},
         "B",
         {" ", "A", "C"},
         "B<=>10.0.0.6<=>105"},
        {"the manual entry before a named one",
         {"A<=>10.0.0.5<=>104", "", "M<=>10.1.1.1<=>5"},
         " ",
         {"A"},
         "M<=>10.1.1.1<=>5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.stored);
        {
            auto dialog = Open();
            ASSERT_EQ(dialog->Destinations()->currentText().toStdString(), c.deleted);
            dialog->DeleteButton()->click();
            EXPECT_EQ(Items(*dialog), c.itemsAfter);
            EXPECT_EQ(dialog->Destinations()->currentIndex(), -1);
            EXPECT_EQ(dialog->Destinations()->currentText(), "");
            dialog->CloseButton()->click();
        }
        EXPECT_EQ(Read().last, "");
        EXPECT_EQ(Read().manual, c.manual);
        // The next opening shows the entry again, as the manual one.
        auto dialog = Open();
        EXPECT_EQ(dialog->Destinations()->currentText(), " ");
        // Splits on "<=>" into title, address and port, the order the three checks use.
        const std::vector<std::string> fields = SplitDestinationText(c.manual);
        EXPECT_EQ(dialog->CalledAEEdit()->text().toStdString(), fields[0]);
        EXPECT_EQ(IpText(*dialog), fields[1]);
        EXPECT_EQ(dialog->PortEdit()->text().toStdString(), fields[2]);
    }
}

TEST_F(PushDialogTest, RequestCarriesTheFieldsAndTheSortedUniqueFiles) {
    // "/z/2.dcm" appears twice and is sent once. Sorting is by character code, so "/B.dcm" comes
    // before "/a/1.dcm".
    auto dialog = Open({"/z/2.dcm", "/a/1.dcm", "/z/2.dcm", "/B.dcm"});
    dialog->CallingAEEdit()->setText("ME");
    dialog->CalledAEEdit()->setText("THEM");
    dialog->IpAddress()->SetAddress(10, 1, 2, 3);
    dialog->PortEdit()->setText("11112");
    EXPECT_EQ(Send(*dialog), "Image(s) has been pushed succesfully.");
    const SeenRequest& seen = m_pusher.seen;
    EXPECT_EQ(seen.host, "10.1.2.3");
    EXPECT_EQ(seen.port, 11112);
    EXPECT_EQ(seen.callingAE, "ME");
    EXPECT_EQ(seen.calledAE, "THEM");
    EXPECT_EQ(seen.files, (std::vector<std::string>{"/B.dcm", "/a/1.dcm", "/z/2.dcm"}));
    EXPECT_EQ(seen.stepMsg, PushStepMessage());
    EXPECT_EQ(seen.addStringMsg, PushAddStringMessage());
    EXPECT_TRUE(seen.hasProgress);
    // The progress window is gone once the outcome box has been shown.
    EXPECT_EQ(dialog->ProgressWindow(), nullptr);
    // A second send in the same run.
    EXPECT_EQ(Send(*dialog), "Image(s) has been pushed succesfully.");
    EXPECT_EQ(m_pusher.calls, 2);
}

TEST_F(PushDialogTest, FailureListsAtMostSevenFiles) {
    // The failing set is empty here, so a performer that returns false without naming files makes
    // the box list every file of the request.
    m_pusher.result = false;
    auto three = Open({"/c", "/a", "/b"});
    // Sorted, each name followed by ",\n".
    EXPECT_EQ(Send(*three), "Failed to push image(s):\n/a,\n/b,\n/c,\n");
    std::vector<CString> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(CString("/f" + std::to_string(i)));
    }
    auto many = Open(ten);
    // After seven names the rest become one "...\n" line: ten files show /f0 to /f6.
    EXPECT_EQ(Send(*many),
              "Failed to push image(s):\n/f0,\n/f1,\n/f2,\n/f3,\n/f4,\n/f5,\n/f6,\n...\n");
}

TEST_F(PushDialogTest, FailureListsOnlyTheFilesNotSent) {
    std::vector<CString> eleven;
    for (int i = 0; i <= 10; ++i) {
        // Numbers below ten are written with a leading zero, so string order matches number order
        // and "/f10" sorts last.
        eleven.push_back(CString(i < 10 ? "/f0" + std::to_string(i) : "/f10"));
    }
    struct Case {
        const char* name;
        std::vector<CString> files;
        std::set<std::string> failing;
        std::string box;
    } cases[] = {
        {"one of three", {"/c", "/a", "/b"}, {"/b"}, "Failed to push image(s):\n/b,\n"},
        {"two, in the set's order",
         {"/c", "/a", "/b"},
         {"/c", "/a"},
         "Failed to push image(s):\n/a,\n/c,\n"},
        {"seven of eleven: all listed",
         eleven,
         {"/f10", "/f09", "/f07", "/f05", "/f03", "/f02", "/f01"},
         "Failed to push image(s):\n/f01,\n/f02,\n/f03,\n/f05,\n/f07,\n/f09,\n/f10,\n"},
        {"nine of eleven: seven and more",
         eleven,
         {"/f01", "/f02", "/f03", "/f04", "/f05", "/f06", "/f07", "/f08", "/f10"},
         "Failed to push image(s):\n/f01,\n/f02,\n/f03,\n/f04,\n/f05,\n/f06,\n/f07,\n...\n"},
        {"none failed", {"/c", "/a"}, {}, "Image(s) has been pushed succesfully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pusher.failing = c.failing;
        // The outcome is failure exactly when some file is marked, so the box lists only the
        // marked files.
        m_pusher.result = c.failing.empty();
        auto dialog = Open(c.files);
        EXPECT_EQ(Send(*dialog), c.box);
    }
}

TEST_F(PushDialogTest, WithoutPerformerTheSendEndsUnexpectedly) {
    // A null performer still runs the send path and ends in the unexpected-termination box.
    CPushDlg dialog(nullptr, {"/a"}, kKey, {}, false, nullptr);
    dialog.show();
    EXPECT_EQ(Send(dialog), "Push process terminated unexpectedly.");
    EXPECT_FALSE(dialog.IsSending());
    // SEND is enabled again after that ending.
    EXPECT_TRUE(dialog.SendButton()->isEnabled());
}

TEST_F(PushDialogTest, CloseAndSendWaitWhileASendRuns) {
    // A manual-reset event stays set once set, so the worker's wait returns and nothing resets it.
    platform::Event release(platform::Event::Mode::ManualReset);
    m_pusher.release = &release;
    // A manual entry is stored so that reading it back later shows whether a Close during the send
    // wrote anything.
    Store({"", "", "KEEP<=>1.1.1.1<=>1"});
    auto dialog = Open({"/b", "/a"});
    dialog->SendButton()->click();
    ASSERT_TRUE(dialog->IsSending());
    // The performer's first report reaches the progress window.
    while (!dialog->ProgressWindow() || dialog->ProgressWindow()->Position() < 1) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The first sorted file, reported by the performer.
    EXPECT_EQ(dialog->ProgressWindow()->CurrentText(), "/a");
    // The maximum equals the number of files sent, two.
    EXPECT_EQ(dialog->ProgressWindow()->Maximum(), 2);
    EXPECT_FALSE(dialog->SendButton()->isEnabled());
    EXPECT_FALSE(dialog->CloseButton()->isEnabled());
    // reject, close and Escape are each refused while the send runs; close returns false and the
    // dialog stays visible.
    dialog->reject();
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Read().manual, "KEEP<=>1.1.1.1<=>1"); // Close wrote nothing
    release.Set();
    // After release the worker finishes; pumping events lets the dialog handle its end and show
    // the box.
    while (dialog->IsSending()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(m_boxes.Shown().back().text, "Image(s) has been pushed succesfully.");
    EXPECT_TRUE(dialog->SendButton()->isEnabled());
    EXPECT_TRUE(dialog->CloseButton()->isEnabled());
    EXPECT_EQ(m_pusher.calls, 1);
}

TEST_F(PushDialogTest, TheWindowsShowTheirTextsWhole) {
    // Factories rather than windows, so the helper can build a fresh window for each font it
    // tries.
    testenv::ExpectTextsFitAtEveryFont([this] {
        return std::make_unique<CPushDlg>(&m_pusher, std::vector<CString>{"/a"}, kKey,
                                          std::vector<CString>{}, false, nullptr);
    });
    testenv::ExpectTextsFitAtEveryFont([] {
        auto progress = std::make_unique<CProgressDlg>(nullptr, 3);
        // A line is posted before the window is returned, so the file line has text to measure.
        progress->TargetRef().Post(PushAddStringMessage(), 0, 0, CString("Sending: /a/b.dcm"));
        return progress;
    });
}

// The file line keeps the window's width: a path too long for it loses its middle, so that
// the start of the path and the file's name stay in sight.
TEST_F(PushDialogTest, TheProgressFileLineShortensALongPathInItsMiddle) {
    // Over 140 characters of folders, long enough that the file line cannot show the whole path.
    const std::string deep = "/tmp/" + std::string(30, 'd') + "/" + std::string(40, 'e') + "/" +
                             std::string(50, 'f') + "/ct05.dcm";
    struct Case {
        const char* name;
        std::string text;
        bool shortened;
    } cases[] = {
        {"short path", "Sending: /a/ct01.dcm", false},
        {"deep path", "Sending: " + deep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is for two files; it is shown and events processed, so its width is the
        // laid-out one before any line arrives.
        CProgressDlg progress(nullptr, 2);
        progress.show();
        QCoreApplication::processEvents();
        const int width = progress.width();
        progress.TargetRef().Post(PushAddStringMessage(), 0, 0, CString(c.text));
        QCoreApplication::processEvents();
        auto* line = qobject_cast<CNewLabel*>(GetDlgItem(&progress, 50097));
        ASSERT_NE(line, nullptr);
        const QString shown = QString::fromStdString(line->GetText().str());
        // The window keeps the full text while the label shows the shortened one.
        EXPECT_EQ(progress.CurrentText().toStdString(), c.text);
        EXPECT_EQ(progress.width(), width);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());
        EXPECT_TRUE(progress.rect().contains(line->geometry()));
        if (!c.shortened) {
            EXPECT_EQ(shown.toStdString(), c.text);
            continue;
        }
        // Position of the ellipsis character that marks the cut.
        const qsizetype cut = shown.indexOf(QChar(0x2026));
        ASSERT_GT(cut, 0) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("Sending: /tmp/"));
        EXPECT_TRUE(shown.endsWith("/ct05.dcm"));
        // The part before the ellipsis is a prefix of the full text and the part after is a
        // suffix, so only the middle was dropped.
        EXPECT_TRUE(QString::fromStdString(c.text).startsWith(shown.left(cut)));
        EXPECT_TRUE(QString::fromStdString(c.text).endsWith(shown.mid(cut + 1)));
    }
}

// A performer that keeps reporting to the progress window until its request's stop event is
// set, as a long push does.
class ReportUntilStopped : public IDoPush {
public:
    // Reports steps without pause until the stop event is set, then returns false.
    bool DoPush(PushRequest* request) override {
        while (!request->m_hStopEvent->IsSet()) {
            ReportPushStep(*request);
        }
        return false;
    }
};

TEST_F(PushDialogTest, DestroyingTheDialogDuringASendJoinsTheWorker) {
    ReportUntilStopped pusher;
    auto dialog = std::make_unique<CPushDlg>(&pusher, std::vector<CString>{"/a"}, kKey,
                                             std::vector<CString>{}, false, nullptr);
    dialog->show();
    dialog->SendButton()->click();
    // Waiting for the first step makes sure the worker is running before the dialog is destroyed.
    while (dialog->ProgressWindow()->Position() < 1) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    dialog.reset(); // returns once the worker has ended
    // Any event queued by the ending send is handled here; none of them shows a box.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// Returns an empty string when the file does not load or lacks the tag, so a file that is not
// DICOM adds "" to a set of UIDs.
std::string SopInstanceUid(const std::string& path) {
    DcmFileFormat file;
    OFString uid;
    if (file.loadFile(path.c_str()).good()) {
        file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    }
    return uid.c_str();
}

TEST_F(PushDialogTest, PushesTwoFilesToStorescp) {
    const std::string folder = testenv::MakeTempDir("pushed");
    // storescp writes each received object into the folder, and the checks read them back by SOP
    // Instance UID, whatever file names it chose.
    testenv::StorescpProcess storescp({"-od", folder});
    ASSERT_TRUE(storescp.Running());
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    CPusher pusher;
    // CT is given twice; the request holds it once.
    CPushDlg dialog(&pusher, {ct, mr, ct}, kKey, {}, false, nullptr);
    dialog.show();
    // Port is the one the storescp process listens on.
    dialog.IpAddress()->SetAddress(127, 0, 0, 1);
    dialog.PortEdit()->setText(QString::number(storescp.Port()));
    EXPECT_EQ(Send(dialog), "Image(s) has been pushed succesfully.");
    std::set<std::string> received;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        received.insert(SopInstanceUid(entry.path().string()));
    }
    EXPECT_EQ(received, (std::set<std::string>{SopInstanceUid(ct), SopInstanceUid(mr)}));
}

// A CT series of count slices in folder: pydicom's CT with a new SOP Instance UID each.
std::vector<CString> WriteCtSeries(const std::string& folder, int count) {
    std::vector<CString> paths;
    for (int i = 1; i <= count; ++i) {
        DcmFileFormat file;
        if (file.loadFile(testenv::PydicomFile("CT_small.dcm").c_str()).bad()) {
            ADD_FAILURE() << "CT_small.dcm";
            return {};
        }
        // DICOM UIDs are at most 64 characters, so the buffer has room for the generated one.
        char uid[100];
        // Each slice gets a fresh UID so the node stores it as its own instance; Instance Number
        // counts 1 to count.
        file.getDataset()->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
        file.getDataset()->putAndInsertString(DCM_InstanceNumber, std::to_string(i).c_str());
        // Names follow the "ct0" + number pattern; a count above 9 would give "ct010".
        const std::string path = folder + "/ct0" + std::to_string(i) + ".dcm";
        EXPECT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good()) << path;
        paths.emplace_back(path);
    }
    return paths;
}

// The CT of a study with the JPEG picture that travels with it: the node takes the images,
// and the outcome names the picture alone.
TEST_F(PushDialogTest, AStudyWithAPicturePushedToStorescpNamesOnlyThePicture) {
    const std::string received = testenv::MakeTempDir("received");
    testenv::StorescpProcess storescp({"-od", received});
    ASSERT_TRUE(storescp.Running());
    const std::string study = testenv::MakeTempDir("study");
    const std::vector<CString> ct = WriteCtSeries(study, 5);
    ASSERT_EQ(ct.size(), 5u);
    // A plain JPEG written into the study folder with the CT slices.
    const std::string picture = study + "/picture.jpg";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPEG"));
    std::set<std::string> ctUids;
    for (const CString& path : ct) {
        ctUids.insert(SopInstanceUid(path.str()));
    }
    std::vector<CString> withPicture = ct;
    // Inserted between the slices, so it sorts among them rather than first or last.
    withPicture.insert(withPicture.begin() + 2, CString(picture));
    struct Case {
        const char* name;
        std::vector<CString> files;
        std::string box;
    } cases[] = {
        {"images and picture", withPicture, "Failed to push image(s):\n" + picture + ",\n"},
        {"images only", ct, "Image(s) has been pushed succesfully."},
    };
    // One performer serves both dialogs in turn.
    CPusher pusher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that arrived holds only what this case sent.
        for (const auto& entry : std::filesystem::directory_iterator(received)) {
            std::filesystem::remove(entry.path());
        }
        CPushDlg dialog(&pusher, c.files, kKey, {}, false, nullptr);
        dialog.show();
        dialog.IpAddress()->SetAddress(127, 0, 0, 1);
        dialog.PortEdit()->setText(QString::number(storescp.Port()));
        EXPECT_EQ(Send(dialog), c.box);
        std::set<std::string> arrived;
        for (const auto& entry : std::filesystem::directory_iterator(received)) {
            arrived.insert(SopInstanceUid(entry.path().string()));
        }
        // In both cases all five slices arrive; the picture's failure does not stop the images.
        EXPECT_EQ(arrived, ctUids);
    }
}

TEST_F(PushDialogTest, PushToANodeThatRefusesFails) {
    // A node that refuses, so the send fails and the box names the one file.
    testenv::StorescpProcess storescp({"--refuse"});
    ASSERT_TRUE(storescp.Running());
    CPusher pusher;
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    CPushDlg dialog(&pusher, {ct}, kKey, {}, false, nullptr);
    dialog.show();
    dialog.PortEdit()->setText(QString::number(storescp.Port()));
    EXPECT_EQ(Send(dialog), "Failed to push image(s):\n" + ct + ",\n");
}

} // namespace
