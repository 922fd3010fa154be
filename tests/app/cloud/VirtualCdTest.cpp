// Opening a virtual CD from the main frame against the stand-in: the requests in order with
// their bodies, the registry values, every way the sequence fails, and Cancel.
#include <QTest>

#include "ServiceSetup.h"
#include "app/frame/FrameCommands.h"
#include "tests/app/cloud/CloudFrameFixture.h"
#include "tests/common/SelfSignedCertificate.h"
#include "tests/common/TestEnvironment.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Lists "METHOD path" for each request the service recorded, in arrival order, without bodies and
// without paths under "/docs/". The failure table compares these lists on each service.
std::vector<std::string> Paths(const rezed::RezedService& service) {
    std::vector<std::string> paths;
    for (const rezed::RecordedRequest& recorded : service.Requests()) {
        // An rfind starting at position 0 can only match at the start, so this is a prefix test.
        if (recorded.request.path.rfind("/docs/", 0) != 0) {
            paths.push_back(recorded.request.method + " " + recorded.request.path);
        }
    }
    return paths;
}

TEST_F(CloudFrameTest, VirtualCdSendsItsRequestsInOrderAndKeepsTheTypedValues) {
    SetRegistryValue("VirtualCDAccess", "http://saved.example");
    SetRegistryValue("VirtualUserName", "saved name");
    // Switched off first, so the check after opening shows that a successful open turns the
    // thumbnail bar back on.
    m_settings.m_ShowThumbnailBar = false;
    VcdAnswer shown;
    // The dialog is answered with server, name and code; shown receives what the dialog offered
    // before the answer was typed.
    OpenVirtualCd({Base(), "bob", "VCD-1"}, &shown);
    // The dialog started from the saved values; the code was not known yet.
    EXPECT_EQ(shown.server, "http://saved.example");
    EXPECT_EQ(shown.name, "saved name");
    EXPECT_EQ(shown.code, "");

    // The address lookup, then the login carrying the typed name and code as form fields, then the
    // patient search with the same code. Unlike Paths, RequestLines includes the bodies.
    const std::vector<std::string> expected = {
        "GET /php/getRealAddress.php",
        "POST /php/ip_login.php F1=bob&F2=VCD-1&F3=1&F4=1",
        "POST /ima4/getPatient.php access_code=VCD-1&study=nx_blank_marker",
    };
    EXPECT_EQ(RequestLines(), expected);
    // The typed server and name replace the saved ones only after the sequence above has run.
    EXPECT_EQ(RegistryValue("VirtualCDAccess"), Base());
    EXPECT_EQ(RegistryValue("VirtualUserName"), "bob");
    EXPECT_EQ(m_frame->m_strVcdAccessCode, "VCD-1");
    EXPECT_TRUE(m_settings.m_ShowThumbnailBar);
    EXPECT_TRUE(m_frame->Thumbnails()->isVisibleTo(m_frame.get()));

    // The study must finish loading without any message box before the list and exam checks mean
    // anything.
    ASSERT_TRUE(WaitForLoad());
    EXPECT_TRUE(m_boxes->Shown().empty());
    EXPECT_EQ(m_list.CountStudies(), 1);
    EXPECT_EQ(ExamRows(), 1);
    // The main view opens its document asynchronously after the load, so the test waits up to 60
    // seconds before checking which study is active.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !m_frame->ChildView()->GetDocuments().empty(); }, 60000));
    EXPECT_EQ(m_frame->ChildView()->GetActiveStudy()->m_strKey, m_ctStudy);

    // The next open offers what was typed and the code of the shown virtual CD.
    OpenVirtualCd({.accept = false}, &shown);
    EXPECT_EQ(shown.server, Base());
    EXPECT_EQ(shown.name, "bob");
    EXPECT_EQ(shown.code, "VCD-1");
}

TEST_F(CloudFrameTest, CancelLeavesViewsPatientListAndExamListEmpty) {
    // A full successful open comes first, so the cancel below has a loaded study, a document and
    // an exam row to clear.
    OpenVirtualCd({Base(), "bob", "VCD-1"});
    ASSERT_TRUE(WaitForLoad());
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !m_frame->ChildView()->GetDocuments().empty(); }, 60000));
    ASSERT_EQ(ExamRows(), 1);
    // Cleared so the check below sees only what the cancelled open sends, which must be nothing.
    m_service.ClearRequests();

    // Declining the dialog must empty the patient list, the exam list, the main view and the
    // second viewer, and show no box.
    OpenVirtualCd({.accept = false});
    EXPECT_EQ(m_list.CountStudies(), 0);
    EXPECT_EQ(ExamRows(), 0);
    EXPECT_TRUE(m_frame->ChildView()->GetDocuments().empty());
    EXPECT_EQ(m_frame->ChildView()->GetActiveStudy(), nullptr);
    EXPECT_TRUE(m_frame->SecondViewer()->GetDocuments().empty());
    EXPECT_TRUE(RequestLines().empty());
    EXPECT_TRUE(m_boxes->Shown().empty());
}

// One row of the failure table: where the dialog points, what the services answer instead of their
// usual pages, and what the test expects afterwards.
struct FailureCase {
    const char* name;
    // The placeholders are turned into live addresses by Fill before use.
    std::string server; // "{http}", "{https}" or "{closed}"
    std::string code = "VCD-1";
    // Pages answered in place of the service's: (path, answer), "{http}"/"{https}" replaced.
    std::vector<std::pair<std::string, std::string>> httpPages = {};
    std::vector<std::pair<std::string, std::string>> httpsPages = {};
    // Used only together with faultStatus; an empty path means that no fault is installed.
    std::string faultPath = {}; // a 500 or 503 answer here
    int faultStatus = 0;
    std::string box = {}; // "" when the virtual CD opens
    // Compared with Paths of each service: method and path only, in order.
    std::vector<std::string> httpPaths = {};
    std::vector<std::string> httpsPaths = {};
    // When false, the registry must still hold the "before" values the loop writes ahead of each
    // case.
    bool valuesStored = false; // "VirtualCDAccess" and "VirtualUserName" written
};

// The same with an https service beside the plain one (a self-signed certificate made here,
// trusted through the HTTP client's CA setting).
class VirtualCdFailures : public CloudFrameTest {
protected:
    // A self-signed certificate is made in a temporary directory and used by a second service that
    // answers over https.
    void SetUp() override {
        CloudFrameTest::SetUp();
        m_certificate = std::make_unique<testenv::TrustedSelfSignedCertificate>(
            testenv::MakeTempDir("vcd-tls"));
        ASSERT_TRUE(m_certificate->Made());
        m_https = std::make_unique<rezed::RezedService>(rezed::ServiceOptions{
            .certFile = m_certificate->CertFile(), .keyFile = m_certificate->KeyFile()});
        ASSERT_TRUE(m_https->Start()) << m_https->ErrorText();
        // This service is started only to obtain an address and goes out of scope when SetUp
        // returns. The "{closed}" case expects nothing to answer there.
        rezed::RezedService closed;
        ASSERT_TRUE(closed.Start());
        m_closed = closed.BaseAddress();
    }
    void TearDown() override {
        // The base fixture is torn down before the certificate is released.
        CloudFrameTest::TearDown();
        m_certificate.reset();
    }
    // Replaces each of the three placeholders with a live address, for example
    // "{http}/php/getRealAddress.php" becomes Base() followed by "/php/getRealAddress.php".
    std::string Fill(const std::string& text) const {
        return ReplaceAll(
            ReplaceAll(ReplaceAll(text, "{https}", m_https->BaseAddress()), "{http}", Base()),
            "{closed}", m_closed);
    }
    // Runs before each case on both services. It drops the faults and recorded requests and
    // installs the cloud pages again, bound to that service's own base address. The next case
    // therefore starts from the standard pages, not from pages that an earlier case overrode.
    void ResetServices() {
        for (rezed::RezedService* service : {&m_service, m_https.get()}) {
            service->ClearFaults();
            service->ClearRequests();
            rezed::InstallCloudPages(*service, std::make_shared<rezed::CloudPages>(
                                                   m_catalog, m_accounts, service->BaseAddress()));
        }
    }

    std::unique_ptr<testenv::TrustedSelfSignedCertificate> m_certificate;
    std::unique_ptr<rezed::RezedService> m_https;
    std::string m_closed;
};

TEST_F(VirtualCdFailures, EachFailureEndsTheBusyStateAndForgetsTheCode) {
    const std::string connect = "Failed to connect to Virtual CD Services\n\nAddress: ";
    // Across the rows, the registry values are written only once the address lookup yields an
    // acceptable web address. An ftp answer is refused, and so is an http answer to an https
    // server. An https answer to an http server is accepted, and the server stored is the one
    // typed.
    const FailureCase cases[] = {
        {.name = "no address answer",
         .server = "{closed}",
         .box = connect + "{closed}/php/getRealAddress.php\nError: 7",
         .valuesStored = false},
        {.name = "a non-web answer",
         .server = "{http}",
         .httpPages = {{"/php/getRealAddress.php", "ftp://files.example"}},
         .box = connect + "{http}/php/getRealAddress.php\nError: 0\nReturned: ftp://files.example",
         .httpPaths = {"GET /php/getRealAddress.php"},
         .valuesStored = false},
        {.name = "an https answer accepted",
         .server = "{http}",
         .httpPages = {{"/php/getRealAddress.php", "{https}"}},
         .box = "",
         .httpPaths = {"GET /php/getRealAddress.php"},
         .httpsPaths = {"POST /php/ip_login.php", "POST /ima4/getPatient.php"},
         .valuesStored = true},
        {.name = "an http answer to an https server refused",
         .server = "{https}",
         .httpsPages = {{"/php/getRealAddress.php", "{http}"}},
         .box = connect + "{https}/php/getRealAddress.php\nError: 0\nReturned: {http}",
         .httpsPaths = {"GET /php/getRealAddress.php"},
         .valuesStored = false},
        {.name = "no login answer",
         .server = "{http}",
         .faultPath = "/php/ip_login.php",
         .faultStatus = 500,
         .box = connect + "{http}/php/ip_login.php\nError: 500\nReturned: ",
         .httpPaths = {"GET /php/getRealAddress.php", "POST /php/ip_login.php"},
         .valuesStored = true},
        {.name = "result 0 with its error",
         .server = "{http}",
         .code = "NO-SUCH-CODE",
         .box = "Failed in connecting to Virtual CD Services\n\nError: Invalid access code",
         .httpPaths = {"GET /php/getRealAddress.php", "POST /php/ip_login.php"},
         .valuesStored = true},
        {.name = "no getPatient answer",
         .server = "{http}",
         .faultPath = "/ima4/getPatient.php",
         .faultStatus = 503,
         .box = "Failed in search for Virtual CD",
         .httpPaths = {"GET /php/getRealAddress.php", "POST /php/ip_login.php",
                       "POST /ima4/getPatient.php"},
         .valuesStored = true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetServices();
        // Known values are written first, so a case that must not store anything can be told apart
        // from one that stores.
        SetRegistryValue("VirtualCDAccess", "http://before.example");
        SetRegistryValue("VirtualUserName", "before");
        // Shown() accumulates over all cases, so each case counts only the boxes added after this
        // point.
        const std::size_t boxesBefore = m_boxes->Shown().size();
        for (const auto& [path, answer] : c.httpPages) {
            // The filled text is captured by value; the page always answers 200 with that text as
            // plain text.
            m_service.SetPage(path, [text = Fill(answer)](const rezed::Request&) {
                return rezed::Reply{200, "text/plain", text};
            });
        }
        for (const auto& [path, answer] : c.httpsPages) {
            m_https->SetPage(path, [text = Fill(answer)](const rezed::Request&) {
                return rezed::Reply{200, "text/plain", text};
            });
        }
        if (!c.faultPath.empty()) {
            m_service.SetFault(c.faultPath, StatusFault(c.faultStatus));
        }

        // The name is always "bob"; the code is "VCD-1" unless the row sets another.
        OpenVirtualCd({Fill(c.server), "bob", c.code});
        EXPECT_EQ(Paths(m_service), c.httpPaths);
        EXPECT_EQ(Paths(*m_https), c.httpsPaths);
        EXPECT_EQ(RegistryValue("VirtualCDAccess"),
                  c.valuesStored ? Fill(c.server) : "http://before.example");
        EXPECT_EQ(RegistryValue("VirtualUserName"), c.valuesStored ? "bob" : "before");
        // An empty box marks the one success row: the study loads, no box appears and the code is
        // kept.
        if (c.box.empty()) {
            ASSERT_TRUE(WaitForLoad());
            EXPECT_EQ(m_boxes->Shown().size(), boxesBefore);
            EXPECT_EQ(m_frame->m_strVcdAccessCode, c.code);
            EXPECT_EQ(m_list.CountStudies(), 1);
            continue;
        }
        // Every failure shows exactly one OK box. It leaves the exam list and loader idle, forgets
        // the access code, and lists no study and no exam.
        ASSERT_EQ(m_boxes->Shown().size(), boxesBefore + 1);
        EXPECT_EQ(m_boxes->Shown().back().text, Fill(c.box));
        EXPECT_EQ(m_boxes->Shown().back().type, MB_OK);
        EXPECT_FALSE(m_frame->ExamList()->IsBusy());
        EXPECT_TRUE(m_frame->m_strVcdAccessCode.IsEmpty());
        EXPECT_EQ(m_list.CountStudies(), 0);
        EXPECT_EQ(ExamRows(), 0);
        EXPECT_FALSE(m_loader.IsBusy());
    }
}

} // namespace
