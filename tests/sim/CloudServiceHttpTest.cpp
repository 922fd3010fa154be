// The stand-in cloud service over HTTP on a loopback port: its pages as the program asks for
// them, and the documents its answers name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "HttpFetch.h"
#include "RezedService.h"
#include "ServiceSetup.h"
#include "SimFixtures.h"
#include "model/CPatientList.h"
#include "platform/Messages.h"
#include "sources/http/CHttpRetriever.h"
#include "tests/common/TestEnvironment.h"

using namespace simtest;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CloudServiceHttpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.Start()) << m_service.ErrorText();
        m_cloud = MakePages(m_service.BaseAddress());
        rezed::InstallCloudPages(m_service, m_cloud.pages);
    }

    // Restores g_nPatientListSource, which the readers set.
    struct SourceGuard {
        PatientListSource saved = g_nPatientListSource.load();
        ~SourceGuard() { g_nPatientListSource = saved; }
    } m_guard;
    rezed::RezedService m_service;
    PagesOnFolder m_cloud;
};

TEST_F(CloudServiceHttpTest, ServesTheDocumentsItsSearchNames) {
    const std::string base = m_service.BaseAddress();
    Fetched address = Fetch(base + "/php/getRealAddress.php");
    ASSERT_TRUE(address.ok) << address.error;
    EXPECT_EQ(address.body, base);

    Fetched search =
        Fetch(base + "/php/ip_search.php",
              MakeFormBody({{"filter", "3"}, {"F4", "1"}, {"AccessCode", "AC-ALICE"}}));
    ASSERT_TRUE(search.ok) << search.error;
    CPatientList list;
    list.LoadFromXML(search.body, platform::MessageTargetRef(), 0, nullptr);
    const std::vector<CQNDocument*> documents = list.GetDocuments();
    ASSERT_EQ(documents.size(), Folder().files.size());
    for (const CQNDocument* document : documents) {
        const std::string key = document->m_strKey.str();
        // The download fails on a body short of its Content-Length.
        const Fetched file = Download(document->m_strFilePath.str());
        ASSERT_TRUE(file.ok) << document->m_strFilePath.str() << ": " << file.error;
        EXPECT_EQ(file.body, ReadFile(Folder().files.at(key))) << key;
    }

    // The preview of an image: a JPEG picture.
    // CT_small's image (its study's other document is the presentation state).
    const std::set<std::string>& ctDocuments = Folder().studies.at(Folder().ctStudy);
    const auto image =
        std::find_if(ctDocuments.begin(), ctDocuments.end(),
                     [](const std::string& uid) { return uid != Folder().presentationState; });
    ASSERT_NE(image, ctDocuments.end());
    const CQNDocument* ct = list.FindDocument(image->c_str());
    ASSERT_NE(ct, nullptr);
    std::string path = ct->m_strFilePath.str();
    path = path.substr(0, path.rfind('.')) + "_s.jpg";
    const Fetched preview = Download(path);
    ASSERT_TRUE(preview.ok) << preview.code << " " << preview.error;
    ASSERT_GE(preview.body.size(), 4u);
    EXPECT_EQ(preview.body.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(preview.body.substr(preview.body.size() - 2), "\xFF\xD9");
}

TEST_F(CloudServiceHttpTest, SharedStudyOpensAsAVirtualCD) {
    const std::string base = m_service.BaseAddress();
    const Fetched share = Fetch(
        base + "/php/createShareFast.php",
        MakeFormBody({{"noweb", "1"}, {"study", Folder().mrStudy}, {"access_code", "AC-ALICE"}}));
    ASSERT_TRUE(share.ok) << share.error;
    ASSERT_EQ(share.body.rfind("Access Code: ", 0), 0u) << share.body;
    const std::string code = share.body.substr(13);

    const Fetched login =
        Fetch(base + "/php/ip_login.php",
              MakeFormBody({{"F1", "Guest & Co"}, {"F2", code}, {"F3", "1"}, {"F4", "1"}}));
    ASSERT_TRUE(login.ok) << login.error;
    EXPECT_NE(login.body.find("<result>1</result>"), std::string::npos) << login.body;
    EXPECT_NE(login.body.find("<name>Guest &amp; Co</name>"), std::string::npos) << login.body;

    const Fetched set =
        Fetch(base + "/ima4/getPatient.php", "access_code=" + code + "&study=nx_blank_marker");
    ASSERT_TRUE(set.ok) << set.error;
    const std::string path = testenv::MakeTempDir("vcd") + "/patient_set.dat";
    std::ofstream(path, std::ios::binary) << set.body;
    CPatientList list;
    ASSERT_TRUE(list.LoadPatientSetFile(path, platform::MessageTargetRef(), 0, nullptr));
    ASSERT_EQ(list.CountStudies(), 1);
    EXPECT_EQ(list.GetFirstStudy()->m_strKey, Folder().mrStudy);
    for (const CQNDocument* document : list.GetDocuments()) {
        const Fetched file = Download(document->m_strFilePath.str());
        EXPECT_EQ(file.body, ReadFile(Folder().files.at(document->m_strKey.str())));
    }

    // A wrong field is refused with a status, not a page.
    const Fetched refused = Fetch(base + "/ima4/getPatient.php", "access_code=NOPE");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 403);
}

// A port the running service listens on is refused to a second one, so no two services split
// one port's requests; once the first stops, the port can be taken again at once.
TEST_F(CloudServiceHttpTest, APortInUseIsNotShared) {
    rezed::ServiceOptions options;
    options.port = m_service.Port();
    rezed::RezedService second(options);
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.ErrorText(), "cannot listen on 127.0.0.1:" + std::to_string(options.port));
    EXPECT_EQ(Fetch(m_service.BaseAddress() + "/php/getRealAddress.php").body,
              m_service.BaseAddress());

    m_service.Stop();
    ASSERT_TRUE(second.Start()) << second.ErrorText();
    EXPECT_EQ(second.Port(), options.port);
}

} // namespace
