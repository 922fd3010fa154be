// The cloud search of the main frame against the stand-in: the sign-in it asks for, the
// search bodies with their encoding, the answer file, its failures, and the log-off.
#include <QDialog>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/frame/FrameCommands.h"
#include "model/CSearch.h"
#include "platform/ModalDialog.h"
#include "sources/loader/WaitCursor.h"
#include "support/PathUtils.h"
#include "tests/app/cloud/CloudFrameFixture.h"
#include "tests/common/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Collects the paths of the ".xml" entries directly in folder, in the order the directory iterator
// yields them.
std::vector<std::string> XmlFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".xml") {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

// The last request's body when it went to the search page.
std::string LastSearchBody(const rezed::RezedService& service) {
    // Only the newest recorded request counts. "(no search)" keeps a mismatch readable when there
    // was no request or it went to another page.
    const auto requests = service.Requests();
    if (requests.empty() || requests.back().request.path != "/php/ip_search.php") {
        return "(no search)";
    }
    return requests.back().request.body;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Saves any current value before overwriting it, so the destructor can put it back.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or removes the variable if it was unset before.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    // Holds the caller's pointer, not a copy, so the name must outlive the object; the tests pass
    // literals.
    const char* m_name;
    // Empty when the variable was unset. A set but empty variable is kept as an empty string and
    // restored as one.
    std::optional<std::string> m_old;
};

// With the server stored under "VirtualCDAccess", the first search opens one sign-in. It then
// keeps the user, the access code and the last user name, and leaves the server setting unchanged.
TEST_F(CloudFrameTest, FirstSearchSignsInAndStoresTheUserAndTheCaption) {
    SetRegistryValue("VirtualCDAccess", Base());
    CSearch all = AllDates();
    int signIns = 0;
    ASSERT_TRUE(SearchSignedIn(all, &signIns));
    EXPECT_EQ(signIns, 1);
    EXPECT_TRUE(g_bCloudLoggedIn);
    EXPECT_EQ(g_strCloudUser, "alice");
    EXPECT_EQ(g_strAccessCode, "AC-ALICE");
    EXPECT_EQ(RegistryValue("CloudLastUserName"), "alice");
    EXPECT_EQ(RegistryValue("VirtualCDAccess"), Base());
    EXPECT_EQ(m_settings.m_CloudServerAddress, Base());
    EXPECT_EQ(m_frame->CaptionText().toStdString(),
              "Welcome to Kalvoro Zentrovia Rezed.   User: alice");
    // AllDates gives filter=3 and no criteria, so the body carries only the fixed fields.
    EXPECT_EQ(LastSearchBody(m_service), "filter=3&F4=1&AccessCode=AC-ALICE");
    // The list fills only after the search returns, hence the wait before counting studies and
    // rows.
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(m_list.CountStudies(), 2);
    EXPECT_EQ(ExamRows(), 2);
    EXPECT_TRUE(m_boxes->Shown().empty());

    // Signed in: the next search asks nobody.
    ASSERT_TRUE(SearchSignedIn(all, &signIns));
    EXPECT_EQ(signIns, 1);
    ASSERT_TRUE(WaitForLoad());

    // The log-off empties the lists, keeps server and code, and greets nobody.
    ASSERT_TRUE(m_frame->OnCommand(frame_cmd::kLogoff));
    EXPECT_FALSE(g_bCloudLoggedIn);
    EXPECT_EQ(g_strCloudUser, "");
    EXPECT_EQ(g_strAccessCode, "AC-ALICE");
    EXPECT_EQ(g_strCloudServer, Base());
    EXPECT_EQ(m_list.CountStudies(), 0);
    EXPECT_EQ(ExamRows(), 0);
    EXPECT_EQ(m_frame->CaptionText().toStdString(), "Welcome to Kalvoro Zentrovia Rezed");
    EXPECT_FALSE(m_frame->Action(frame_cmd::kLogoff)->isEnabled());
}

// Every body starts with the date filter, F4=1 and the access code. LastName, MRN and AccessionNo
// follow in that order, each only when filled. "*", "?" and "'" become %2A, %3F and %27, and each
// UTF-8 byte is encoded on its own, so "ü" gives %C3%BC.
TEST_F(CloudFrameTest, SearchBodiesCarryTheDateFilterAndEachCriterionEncoded) {
    SignedInAsAlice();
    struct Case {
        const char* date;
        const char* name;
        const char* mrn;
        const char* accession;
        std::string body;
    } cases[] = {
        {"0", "", "", "", "filter=0&F4=1&AccessCode=AC-ALICE"},
        {"1", "DOE", "", "", "filter=1&F4=1&AccessCode=AC-ALICE&LastName=DOE"},
        {"2", "", "MRN7", "", "filter=2&F4=1&AccessCode=AC-ALICE&MRN=MRN7"},
        {"3", "", "", "ACC9", "filter=3&F4=1&AccessCode=AC-ALICE&AccessionNo=ACC9"},
        {"3", "Smi*", "12?", "A1",
         "filter=3&F4=1&AccessCode=AC-ALICE&LastName=Smi%2A&MRN=12%3F"
         "&AccessionNo=A1"},
        // Texts that would add or break fields if inserted as they are.
        {"3", "O'Brien & Sons", "", "",
         "filter=3&F4=1&AccessCode=AC-ALICE&LastName=O%27Brien%20%26%20Sons"},
        {"3", "a=b", "x+y", "50%",
         "filter=3&F4=1&AccessCode=AC-ALICE&LastName=a%3Db&MRN=x%2By"
         "&AccessionNo=50%25"},
        {"3", "M\xC3\xBCller", "", "", "filter=3&F4=1&AccessCode=AC-ALICE&LastName=M%C3%BCller"},
    };
    // Each case waits for its load before the next search starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CSearch criteria;
        criteria.m_strDateFilter = c.date;
        // m_strCriteria1, 5 and 7 feed LastName, MRN and AccessionNo.
        criteria.m_strCriteria1 = c.name;
        criteria.m_strCriteria5 = c.mrn;
        criteria.m_strCriteria7 = c.accession;
        ASSERT_TRUE(m_frame->CloudSearch(&criteria));
        EXPECT_EQ(LastSearchBody(m_service), c.body);
        ASSERT_TRUE(WaitForLoad());
    }
    EXPECT_TRUE(m_boxes->Shown().empty());
}

TEST_F(CloudFrameTest, TheAnswerFileIsGoneOnceTheListIsLoaded) {
    SignedInAsAlice();
    const std::string temp = GetTempFolder();
    ASSERT_FALSE(temp.empty());
    const auto before = XmlFilesIn(temp);
    // A virtual-CD code is set first so the test can see the search clear it.
    m_frame->m_strVcdAccessCode = "VCD-1";
    CSearch all = AllDates();
    ASSERT_TRUE(m_frame->CloudSearch(&all));
    // The search leaves the virtual-CD mode.
    EXPECT_TRUE(m_frame->m_strVcdAccessCode.IsEmpty());
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(m_list.CountStudies(), 2);
    // The answer file the search wrote in the temporary folder must be gone once the list is
    // loaded.
    EXPECT_EQ(XmlFilesIn(temp), before);
}

TEST_F(CloudFrameTest, AFailedSearchShowsItsBoxAndEndsTheBusyState) {
    SignedInAsAlice();
    CSearch all = AllDates();
    const std::string box = "Failed in search for studies in the Rezed";

    // A 500 from the search page makes CloudSearch return false, show one box and leave the exam
    // list idle.
    m_service.SetFault("/php/ip_search.php", StatusFault(500));
    EXPECT_FALSE(m_frame->CloudSearch(&all));
    ASSERT_EQ(m_boxes->Shown().size(), 1u);
    EXPECT_EQ(m_boxes->Shown()[0].text, box);
    EXPECT_FALSE(m_frame->ExamList()->IsBusy());
    m_service.ClearFaults();

    // The answer cannot be written: the temporary folder cannot be made under a file.
    const std::string file = testenv::MakeTempDir("not-a-folder") + "/file";
    ASSERT_TRUE(WriteStringToFile(file, "x"));
    {
        ScopedEnv tmp("TMPDIR", file);
        EXPECT_FALSE(m_frame->CloudSearch(&all));
    }
    ASSERT_EQ(m_boxes->Shown().size(), 2u);
    EXPECT_EQ(m_boxes->Shown()[1].text, box);
    EXPECT_FALSE(m_frame->ExamList()->IsBusy());
    // No load starts for a search whose answer was never written.
    EXPECT_FALSE(m_loader.IsBusy());
}

TEST_F(CloudFrameTest, ACancelledSignInEndsTheSearchSilently) {
    SetRegistryValue("VirtualCDAccess", Base());
    int asked = 0;
    // Rejecting the sign-in stops the search before any request is sent, with no box shown and no
    // last user name stored.
    ScopedModalDialogHandler handler([&asked](QDialog& dialog) {
        ++asked;
        dialog.reject();
    });
    CSearch all = AllDates();
    EXPECT_FALSE(m_frame->CloudSearch(&all));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(g_bCloudLoggedIn);
    EXPECT_TRUE(m_service.Requests().empty());
    EXPECT_TRUE(m_boxes->Shown().empty());
    EXPECT_EQ(RegistryValue("CloudLastUserName"), "");
}

} // namespace

namespace {

// The page handlers read waiting and append to seen while the test side flips the cursor, hence
// the atomic flag and the mutex.
TEST_F(CloudFrameTest, RequestsOfTheUserInterfaceThreadRunUnderTheWaitCursor) {
    std::atomic<bool> waiting{false};
    std::vector<bool> switches;
    SetWaitCursorHook([&](bool on) {
        waiting = on;
        switches.push_back(on);
    });
    std::vector<std::string> seen;
    std::mutex seenMutex;
    // Wraps a page so each request first records its path and whether the wait cursor was on when
    // it arrived, then gets the page's normal answer.
    auto watch = [&](const char* path, rezed::Page page) {
        // path and page are copied into the handler because it runs after watch has returned.
        m_service.SetPage(path, [&, path, page](const rezed::Request& request) {
            {
                std::lock_guard lock(seenMutex);
                seen.push_back(std::string(path) + (waiting ? " waiting" : " not waiting"));
            }
            return page(request);
        });
    };
    watch("/php/getRealAddress.php",
          [this](const rezed::Request& r) { return m_pages->RealAddress(r); });
    watch("/php/ip_login.php", [this](const rezed::Request& r) { return m_pages->Login(r); });
    watch("/ima4/getPatient.php",
          [this](const rezed::Request& r) { return m_pages->PatientSet(r); });
    watch("/php/ip_search.php", [this](const rezed::Request& r) { return m_pages->Search(r); });

    // Opening the virtual CD turns the wait cursor on once and off once, around all of its
    // requests.
    OpenVirtualCd({Base(), "bob", "VCD-1"});
    EXPECT_EQ(switches, (std::vector<bool>{true, false}));
    ASSERT_TRUE(WaitForLoad());
    SignedInAsAlice();
    CSearch all = AllDates();
    ASSERT_TRUE(m_frame->CloudSearch(&all));
    ASSERT_TRUE(WaitForLoad());
    // Clearing the hook stops the recording before the last checks.
    SetWaitCursorHook({});
    // The load's own work may show it too; it is off again once all is done.
    EXPECT_FALSE(waiting);
    // All four requests, the three of the virtual CD and then the search, arrived while the cursor
    // was on.
    const std::vector<std::string> expected = {
        "/php/getRealAddress.php waiting",
        "/php/ip_login.php waiting",
        "/ima4/getPatient.php waiting",
        "/php/ip_search.php waiting",
    };
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seen, expected);
}

} // namespace
