// The search library binding against the stand-in library (both of its builds), which answers
// about pydicom's dicomdirtests folder and records every call it gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/CSearch.h"
#include "platform/Messages.h"
#include "sources/search/CSearchLibrary.h"
#include "support/CBXLog.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/sources/SearchLibraryFolders.h"

namespace {

// The stand-in's test controls, looked up in a loaded build.
class SimControls {
public:
    // Looks up each control export by name; a missing one stays null, which Complete() reports.
    explicit SimControls(void* handle)
        : setFolder(Get<void (*)(const char*)>(handle, "simSearchSetFolder")),
          reset(Get<void (*)()>(handle, "simSearchReset")),
          fail(Get<void (*)(const char*, int)>(handle, "simSearchFail")),
          pad(Get<void (*)(int)>(handle, "simSearchPadAnswers")),
          claim(Get<void (*)(int)>(handle, "simSearchClaimLength")),
          fillWithoutZero(Get<void (*)()>(handle, "simSearchFillWithoutZero")),
          count(Get<int (*)()>(handle, "simSearchCallCount")),
          call(Get<int (*)(int, char*, int)>(handle, "simSearchCall")) {}

    // True only when all eight exports were found.
    bool Complete() const {
        return setFolder && reset && fail && pad && claim && fillWithoutZero && count && call;
    }

    // Every recorded call: the export's name, its arguments and the buffer size it was told.
    std::vector<std::vector<std::string>> Calls() const {
        // Call i writes one record into a 4096-byte buffer as tab-separated text ending in a zero
        // byte. Splitting on tabs gives the export's name first and the buffer size last. A record
        // without tabs becomes a single field.
        std::vector<std::vector<std::string>> calls;
        for (int i = 0; i < count(); ++i) {
            std::vector<char> buffer(4096);
            call(i, buffer.data(), static_cast<int>(buffer.size()));
            std::vector<std::string> fields;
            std::string field;
            for (const char* c = buffer.data(); *c; ++c) {
                if (*c == '\t') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += *c;
                }
            }
            fields.push_back(field);
            calls.push_back(fields);
        }
        return calls;
    }
    // Only the first field of each record.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const auto& record : Calls()) {
            names.push_back(record.front());
        }
        return names;
    }

    void (*setFolder)(const char*);
    void (*reset)();
    void (*fail)(const char*, int);
    void (*pad)(int);
    void (*claim)(int);
    void (*fillWithoutZero)();
    int (*count)();
    int (*call)(int, char*, int);

private:
    template <typename F> static F Get(void* handle, const char* name) {
        // dlsym gives a void pointer, which is cast to the export's function type; it is null when
        // the name is missing.
        return reinterpret_cast<F>(::dlsym(handle, name));
    }
};

class SearchLibraryTest : public ::testing::Test {
protected:
    // Loads a build by absolute path and checks that its controls are all present. It clears the
    // call record and sets the folder before the binding is made. The tests' exact call lists show
    // that these control calls are not recorded.
    void LoadBuild(const char* path) {
        m_module = SearchLibraryModule::Load(path);
        ASSERT_TRUE(m_module) << path;
        m_controls = std::make_unique<SimControls>(m_module->Handle());
        ASSERT_TRUE(m_controls->Complete());
        m_controls->reset();
        m_controls->setFolder(StudyFolders().c_str());
        m_library = CSearchLibrary(m_module->Handle());
    }
    void SetUp() override { LoadBuild(ZR_SEARCH_LIBRARY); }

    std::unique_ptr<SearchLibraryModule> m_module;
    std::unique_ptr<SimControls> m_controls;
    CSearchLibrary m_library;
};

// Counts overlapping matches, since each search restarts one past the last hit: "aaa" holds "aa"
// twice.
std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A default-made binding has no module. Every search answers empty text, annotation saving is off
// and returns 0, and the error text is empty.
TEST(SearchLibraryBindingTest, WithoutALibraryEveryOperationAnswersNothing) {
    const CSearchLibrary library;
    CSearch criteria;
    criteria.m_strCriteria1 = "A";
    EXPECT_FALSE(library.CanSaveAnnotation());
    EXPECT_EQ(library.SaveAnnotation("x"), 0);
    EXPECT_EQ(library.GetLastErrorText().str(), "");
    EXPECT_EQ(library.GetFullXml(criteria).str(), "");
    EXPECT_EQ(library.GetFullXmlEx(criteria).str(), "");
    EXPECT_EQ(library.GetStudiesXml(criteria).str(), "");
    EXPECT_EQ(library.FillSeriesXml("1").str(), "");
    EXPECT_EQ(library.GetPriorsXml("1").str(), "");
    EXPECT_EQ(library.GetWholePatientXml("1").str(), "");
}

// A bare file name, an empty path and a missing absolute path all fail to load; only the built
// library's absolute path loads.
TEST(SearchLibraryBindingTest, LoadsOnlyFromAnAbsolutePath) {
    EXPECT_FALSE(SearchLibraryModule::Load("SearchLib.so"));
    EXPECT_FALSE(SearchLibraryModule::Load(""));
    EXPECT_FALSE(SearchLibraryModule::Load(testenv::MakeTempDir("none") + "/SearchLib.so"));
    EXPECT_TRUE(SearchLibraryModule::Load(ZR_SEARCH_LIBRARY));
}

TEST(SearchLibraryBindingTest, ListTextJoinsTwoOrMoreValuesEachFollowedByABar) {
    struct Case {
        std::vector<CString> values;
        const char* expected;
    };
    // No values give empty text and one value stands alone without a bar. With two or more, each
    // value gets a trailing bar, even an empty one: {"", "c", "d"} gives "|c|d|".
    const Case cases[] = {{{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a|b|"}, {{"", "c", "d"}, "|c|d|"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSearchLibrary::JoinListValues(c.values), c.expected);
    }
}

// Run through LoadFromXML, the full answer gives 2 patients, 6 studies and 13 series, which
// matches the copied folders.
TEST_F(SearchLibraryTest, FullSearchAnswersStudyListXmlThatTheReaderLoads) {
    CSearch criteria;
    const std::string answer = m_library.GetFullXml(criteria).str();
    CPatientList list;
    list.LoadFromXML(answer, {}, 0, nullptr);
    std::size_t studies = 0;
    std::size_t series = 0;
    for (const CQNPatient& patient : list.m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            studies += patientCase.m_Studies.size();
            for (const CQNStudy& study : patientCase.m_Studies) {
                series += study.m_Series.size();
            }
        }
    }
    EXPECT_EQ(list.m_lstPatients.size(), 2u);
    EXPECT_EQ(studies, 6u);
    EXPECT_EQ(series, 13u);
}

// Criteria1 is empty here, so criteria2 comes first. The full search passes criteria2, 5 and 7 and
// the host. The Ex form adds params 2 and 4 before the host. The studies search passes criteria2,
// 3, 5 and 7, the two params and the joined list values.
TEST_F(SearchLibraryTest, ExportsAreCalledWithTheCriteriaMappedToTheirArguments) {
    CSearch criteria;
    criteria.m_strCriteria2 = "SECOND";
    criteria.m_strCriteria3 = "THIRD";
    criteria.m_strCriteria5 = "ID5";
    criteria.m_strCriteria7 = "ACC7";
    criteria.m_strHost = "host";
    criteria.m_nParam2 = 12;
    criteria.m_nParam4 = 34;
    criteria.m_lstValues3 = {"x", "y"};
    // Every answer needs a second call but the studies search's (its first buffer is larger),
    // and the second call repeats the arguments.
    m_controls->pad(70000);
    m_library.GetFullXml(criteria);
    m_library.GetFullXmlEx(criteria);
    m_library.GetStudiesXml(criteria);
    m_library.FillSeriesXml("1.2.3");
    m_library.GetPriorsXml("study");
    m_library.GetWholePatientXml("patient");
    using Fields = std::vector<std::string>;
    const Fields full = {"doManualSearchGetFullXML", "SECOND", "ID5", "ACC7", "host"};
    const Fields fullEx = {
        "doManualSearchGetFullXMLEx", "SECOND", "ID5", "ACC7", "12", "34", "host"};
    const Fields studies = {
        "doManualSearchGetStudiesXML", "SECOND", "THIRD", "ID5", "ACC7", "12", "34", "x|y|"};
    const std::vector<Fields> expected = {full,
                                          full,
                                          fullEx,
                                          fullEx,
                                          studies,
                                          {"doManualSearchFillSeriesXML", "1.2.3"},
                                          {"doManualSearchFillSeriesXML", "1.2.3"},
                                          {"doManualSearchGetPriors", "study"},
                                          {"doManualSearchGetPriors", "study"},
                                          {"doManualSearchGetWholePatient", "patient"},
                                          {"doManualSearchGetWholePatient", "patient"}};
    auto calls = m_controls->Calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The buffer size is dropped because it differs between a first call and its repeat.
        calls[i].pop_back(); // the buffer size
        EXPECT_EQ(calls[i], expected[i]) << i;
    }
}

TEST_F(SearchLibraryTest, ANameOfFirstCriterionIsPassedWhenGiven) {
    CSearch criteria;
    criteria.m_strCriteria1 = "FIRST";
    criteria.m_strCriteria2 = "SECOND";
    m_library.GetFullXml(criteria);
    const auto calls = m_controls->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], "FIRST");
}

// The first call offers 65536 bytes. The library then reports a need of 100000, and the single
// retry offers 100001.
TEST_F(SearchLibraryTest, ANeededLengthGetsOneMoreCallWithThatLengthPlusOne) {
    // The answer (99999 bytes) and its terminating zero need 100000.
    m_controls->pad(99999);
    const std::string answer = m_library.GetFullXml(CSearch()).str();
    EXPECT_EQ(answer.size(), 99999u);
    EXPECT_EQ(answer.rfind("<ROOT>", 0), 0u);
    const auto calls = m_controls->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].back(), "65536");
    EXPECT_EQ(calls[1].back(), "100001");
}

TEST_F(SearchLibraryTest, AnAnswerFillingTheWholeBufferEndsAtItsEnd) {
    // The library writes the full 65536 bytes without a terminating zero, and the answer is taken
    // as exactly that many bytes.
    m_controls->fillWithoutZero();
    const std::string answer = m_library.GetFullXml(CSearch()).str();
    EXPECT_EQ(answer.size(), 65536u);
    EXPECT_EQ(answer.rfind("<ROOT>", 0), 0u);
}

// The studies search offers 262144 bytes and makes no retry for the folders' answer.
TEST_F(SearchLibraryTest, StudiesSearchStartsWithTheLargerBuffer) {
    m_library.GetStudiesXml(CSearch());
    const auto calls = m_controls->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].back(), "262144");
}

// When the export returns -3, the binding calls getLastError once, keeps its text for
// GetLastErrorText and answers empty.
TEST_F(SearchLibraryTest, ANegativeResultAsksForTheLastErrorOnceAndAnswersNothing) {
    m_controls->fail("doManualSearchGetFullXMLEx", -3);
    EXPECT_EQ(m_library.GetFullXmlEx(CSearch()).str(), "");
    EXPECT_EQ(m_controls->CallNames(),
              (std::vector<std::string>{"doManualSearchGetFullXMLEx", "getLastError"}));
    EXPECT_EQ(m_library.GetLastErrorText().str(), "doManualSearchGetFullXMLEx failed");
}

// The log is moved to a temp folder with a threshold of 1, so that the drop lines are written, and
// both settings are put back afterwards. A claimed length equal to kSearchLibraryMaxAnswer, or
// INT32_MAX, is dropped after the first call. One less gets the second call and still answers
// empty. Two log lines are expected, one per dropped case.
TEST_F(SearchLibraryTest, AnAnswerAbove64MiBIsDroppedWithALogLine) {
    const int threshold = g_Log().GetThreshold();
    g_Log().SetFolder(testenv::MakeTempDir("log"));
    g_Log().SetThreshold(1);
    struct Case {
        const char* what;
        int length;
        std::size_t calls;
    };
    const Case cases[] = {{"just above", static_cast<int>(kSearchLibraryMaxAnswer), 1},
                          {"largest", INT32_MAX, 1},
                          {"just below", static_cast<int>(kSearchLibraryMaxAnswer) - 1, 2}};
    for (const Case& c : cases) {
        m_controls->reset();
        m_controls->claim(c.length);
        EXPECT_EQ(m_library.GetFullXml(CSearch()).str(), "") << c.what;
        EXPECT_EQ(m_controls->Calls().size(), c.calls) << c.what;
    }
    // The log file is read before the folder and threshold are restored.
    const std::string log = ReadFileToString(g_Log().GetFilePath());
    g_Log().SetThreshold(threshold);
    g_Log().SetFolder("");
    EXPECT_EQ(CountOf(log, "doManualSearchGetFullXML asked for a buffer of"), 2u) << log;
}

// Annotation saving is on for this build. The call returns 1, and it is recorded once with the
// note text.
TEST_F(SearchLibraryTest, AnnotationsGoToTheLibrary) {
    EXPECT_TRUE(m_library.CanSaveAnnotation());
    EXPECT_EQ(m_library.SaveAnnotation("note"), 1);
    const auto calls = m_controls->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"saveAnnotation", "note"}));
}

TEST_F(SearchLibraryTest, StudiesComeWithoutSeriesAndFillSeriesAddsThem) {
    const std::string studies = m_library.GetStudiesXml(CSearch()).str();
    EXPECT_EQ(CountOf(studies, "<STUDY"), 6u);
    EXPECT_EQ(CountOf(studies, "<SERIES"), 0u);
    // 11 is the length of the text T0020000D=" itself, so uid points at the first study's UID,
    // which ends at the next double quote.
    const std::size_t uid = studies.find("T0020000D=\"") + 11;
    const std::string studyUid = studies.substr(uid, studies.find('"', uid) - uid);
    const std::string filled = m_library.FillSeriesXml(studyUid).str();
    EXPECT_EQ(CountOf(filled, "<STUDY"), 1u);
    EXPECT_GT(CountOf(filled, "<SERIES"), 0u);
}

// In the build with only the full search, the studies and Ex searches both call
// doManualSearchGetFullXML and return identical text. Annotation saving and the per-study
// operations answer as if there were no library.
TEST_F(SearchLibraryTest, ALibraryWithOnlyTheFullSearchServesTheOtherSearchesThroughIt) {
    // The binding is emptied before the old module is released, so it holds no handle from the
    // unloaded build.
    m_library = CSearchLibrary();
    m_module.reset();
    LoadBuild(ZR_SEARCH_LIBRARY_FULL_ONLY);
    CSearch criteria;
    criteria.m_strCriteria5 = "77654033";
    const std::string studies = m_library.GetStudiesXml(criteria).str();
    const std::string fullEx = m_library.GetFullXmlEx(criteria).str();
    EXPECT_GT(CountOf(studies, "<STUDY"), 0u);
    EXPECT_EQ(studies, fullEx);
    EXPECT_EQ(m_controls->CallNames(),
              (std::vector<std::string>{"doManualSearchGetFullXML", "doManualSearchGetFullXML"}));
    EXPECT_FALSE(m_library.CanSaveAnnotation());
    EXPECT_EQ(m_library.SaveAnnotation("x"), 0);
    EXPECT_EQ(m_library.FillSeriesXml("1").str(), "");
    EXPECT_EQ(m_library.GetPriorsXml("1").str(), "");
    EXPECT_EQ(m_library.GetWholePatientXml("1").str(), "");
}

} // namespace
