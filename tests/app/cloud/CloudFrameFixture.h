// What the tests of the main frame's cloud commands share: a main frame (FrameTest) and the
// stand-in cloud service on a free loopback port with a catalog of pydicom's CT and MR
// files, an account "alice" (password "pw", access code "AC-ALICE") and a virtual CD
// "VCD-1" that opens the CT study. Boxes are answered by a scripted user; the account
// globals and the profile are restored after each test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CloudPages.h"
#include "RezedService.h"
#include "app/studylist/CDlgStudyList.h"
#include "model/CSearch.h"
#include "platform/MessageBox.h"
#include "sources/cloud/CloudAccount.h"
#include "tests/app/frame/FrameFixture.h"

class QDialog;

// A fault that answers with this HTTP status.
rezed::Fault StatusFault(int status);

// The account globals as they were, put back at the end of the test.
struct CloudAccountGuard {
    CString server = g_strCloudServer;
    CString user = g_strCloudUser;
    CString code = g_strAccessCode;
    bool loggedIn = g_bCloudLoggedIn;
    ~CloudAccountGuard();
};

// What a scripted user types into the virtual-CD dialog; accept false presses Cancel.
struct VcdAnswer {
    std::string server = {};
    std::string name = {};
    std::string code = {};
    bool accept = true;
};

class CloudFrameTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Base() const { return m_service.BaseAddress(); }
    // The requests the service received, as "METHOD path body".
    std::vector<std::string> RequestLines() const;
    // Registry string value of the program's key ("" when missing).
    static std::string RegistryValue(const char* name);
    static void SetRegistryValue(const char* name, const std::string& value);
    // Runs the virtual-CD command with the dialog answered; fields is filled with what the
    // dialog showed (server, name, code) when not null.
    void OpenVirtualCd(const VcdAnswer& answer, VcdAnswer* shown = nullptr);
    // The account globals as alice's sign-in leaves them, without asking.
    void SignedInAsAlice();
    // Criteria of a search of every date.
    static CSearch AllDates();
    // Fills the sign-in dialog with alice's name and password and the server, and presses OK.
    static void SignInAsAlice(QDialog& dialog, const std::string& server);
    // Runs a cloud search with the sign-in dialog answered by alice (when it is asked).
    bool SearchSignedIn(CSearch& criteria, int* signIns = nullptr);
    // Waits until no load runs and the exam list is not busy; false after a minute.
    bool WaitForLoad();
    // The number of rows of the exam grid.
    int ExamRows() const;

    CloudAccountGuard m_accountGuard;
    std::shared_ptr<rezed::Accounts> m_accounts = std::make_shared<rezed::Accounts>();
    std::shared_ptr<rezed::StudyCatalog> m_catalog;
    std::shared_ptr<rezed::CloudPages> m_pages;
    rezed::RezedService m_service;
    std::string m_ctStudy; // CT_small's Study Instance UID
    std::string m_studies; // the catalog's folder
    std::unique_ptr<platform::ScriptedMessageBoxes> m_boxes;
};
