/*
 * Builds a test fixture for the main frame's cloud commands. SetUp copies two DICOM sample files
 * into a temporary folder, builds a study catalog from them, registers an account with an access
 * code and a virtual CD for the CT study, starts the service and installs its pages, then clears
 * the account globals before creating the frame. The helpers answer modal dialogs through
 * ScopedModalDialogHandler callbacks that fill the edit controls and accept or reject before the
 * frame command returns. Other helpers read back the recorded requests and registry strings.
 */
#include "tests/app/cloud/CloudFrameFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "ServiceSetup.h"
#include "app/CCloudLoginDlg.h"
#include "app/studylist/CStudyListGrid.h"
#include "platform/ModalDialog.h"
#include "support/CBXRegistry.h"
#include "support/ControlId.h"
#include "tests/common/TestEnvironment.h"
#include "viewers/main/CChildView.h"

namespace {

// Looks up a dialog child by control id and casts it, so callers must pass an id that names a line
// edit.
QLineEdit* Edit(QWidget& dialog, UINT id) {
    return qobject_cast<QLineEdit*>(GetDlgItem(&dialog, id));
}

} // namespace

// Only the status is set, and every other field keeps its default.
rezed::Fault StatusFault(int status) {
    rezed::Fault fault;
    fault.status = status;
    return fault;
}

CloudAccountGuard::~CloudAccountGuard() {
    g_strCloudServer = server;
    g_strCloudUser = user;
    g_strAccessCode = code;
    g_bCloudLoggedIn = loggedIn;
}

void CloudFrameTest::SetUp() {
    FrameTest::SetUp();
    m_studies = testenv::MakeTempDir("cloud-studies");
    namespace fs = std::filesystem;
    fs::copy_file(testenv::PydicomFile("CT_small.dcm"), m_studies + "/ct.dcm");
    fs::copy_file(testenv::PydicomFile("MR_small.dcm"), m_studies + "/mr.dcm");
    m_catalog = std::make_shared<rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(m_studies));
    // If several studies are CT, the last one seen is kept. If none is, m_ctStudy stays empty and
    // the assertion below stops SetUp.
    for (const auto& patient : m_catalog->Patients()) {
        for (const auto& study : patient.studies) {
            if (study.modality == "CT") {
                m_ctStudy = study.uid;
            }
        }
    }
    ASSERT_FALSE(m_ctStudy.empty());
    std::string error;
    // The arguments are colon-separated strings: name and password, name and access code, then
    // virtual-CD name and study UID. Each failure reports its error text.
    ASSERT_TRUE(m_accounts->AddAccount("alice:pw", &error)) << error;
    ASSERT_TRUE(m_accounts->SetAccountCode("alice:AC-ALICE", &error)) << error;
    ASSERT_TRUE(m_accounts->AddVirtualCD("VCD-1:" + m_ctStudy, &error)) << error;
    ASSERT_TRUE(m_service.Start()) << m_service.ErrorText();
    m_pages = std::make_shared<rezed::CloudPages>(m_catalog, m_accounts, m_service.BaseAddress());
    // A fixed date keeps the pages' output from depending on the real clock.
    m_pages->SetToday("20240102");
    rezed::InstallCloudPages(m_service, m_pages);
    // Every test starts signed out. m_accountGuard has already captured the earlier values and
    // restores them when it is destroyed.
    g_strCloudServer.Empty();
    g_strCloudUser.Empty();
    g_strAccessCode.Empty();
    g_bCloudLoggedIn = false;
    InstallCloudLoginDialog();
    m_boxes = std::make_unique<platform::ScriptedMessageBoxes>();
    MakeFrame();
}

void CloudFrameTest::TearDown() {
    FrameTest::TearDown();
    m_boxes.reset();
    // Passing an empty factory removes whatever sign-in prompt factory is set.
    SetCloudLoginPromptFactory({});
}

std::vector<std::string> CloudFrameTest::RequestLines() const {
    std::vector<std::string> lines;
    for (const rezed::RecordedRequest& recorded : m_service.Requests()) {
        const rezed::Request& r = recorded.request;
        // Document downloads of the views are not what these tests look at.
        if (r.path.rfind("/docs/", 0) == 0) {
            continue;
        }
        // For example, method POST, path /login and body user=alice become "POST /login
        // user=alice". An empty body adds no trailing space.
        lines.push_back(r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body));
    }
    return lines;
}

std::string CloudFrameTest::RegistryValue(const char* name) {
    // Opens the program's key under HKEY_CURRENT_USER on each call, and a missing value yields the
    // "" default.
    CBXRegistry registry(HKEY_CURRENT_USER, g_strRegistryRoot, true, false);
    return registry.GetString(name, "");
}

void CloudFrameTest::SetRegistryValue(const char* name, const std::string& value) {
    CBXRegistry registry(HKEY_CURRENT_USER, g_strRegistryRoot, true, false);
    registry.SetString(name, value.c_str());
}

void CloudFrameTest::OpenVirtualCd(const VcdAnswer& answer, VcdAnswer* shown) {
    // The fields are read before they are overwritten, so shown holds what the dialog was
    // prefilled with.
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        if (shown) {
            shown->server = Edit(dialog, 50118)->text().toStdString();
            shown->name = Edit(dialog, 50114)->text().toStdString();
            shown->code = Edit(dialog, 50117)->text().toStdString();
        }
        // Cancelling leaves the prefilled fields unchanged.
        if (!answer.accept) {
            dialog.reject();
            return;
        }
        Edit(dialog, 50118)->setText(QString::fromStdString(answer.server));
        Edit(dialog, 50114)->setText(QString::fromStdString(answer.name));
        Edit(dialog, 50117)->setText(QString::fromStdString(answer.code));
        dialog.accept();
    });
    // The handler applies only while it is in scope, so the command has to run inside this method.
    m_frame->OnOpenVirtualCD();
}

void CloudFrameTest::SignedInAsAlice() {
    g_bCloudLoggedIn = true;
    g_strCloudServer = Base();
    g_strCloudUser = "alice";
    g_strAccessCode = "AC-ALICE";
}

CSearch CloudFrameTest::AllDates() {
    CSearch criteria;
    criteria.m_strDateFilter = "3";
    return criteria;
}

void CloudFrameTest::SignInAsAlice(QDialog& dialog, const std::string& server) {
    Edit(dialog, 50118)->setText(QString::fromStdString(server));
    Edit(dialog, 50011)->setText("alice");
    Edit(dialog, 50012)->setText("pw");
    dialog.accept();
}

bool CloudFrameTest::SearchSignedIn(CSearch& criteria, int* signIns) {
    // Each appearance of the sign-in dialog is counted and answered as alice at this service's
    // address. If no dialog appears, signIns is left unchanged.
    ScopedModalDialogHandler handler([&](QDialog& dialog) {
        if (signIns) {
            ++*signIns;
        }
        SignInAsAlice(dialog, Base());
    });
    return m_frame->CloudSearch(&criteria);
}

bool CloudFrameTest::WaitForLoad() {
    // Polls both busy flags while processing events, for up to 60000 ms, and returns false if they
    // are still busy then.
    return QTest::qWaitFor([this] { return !m_loader.IsBusy() && !m_frame->ExamList()->IsBusy(); },
                           60000);
}

int CloudFrameTest::ExamRows() const {
    return m_frame->ExamList()->Grid()->rowCount();
}
