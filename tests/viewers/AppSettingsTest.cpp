/*
 * Tests CAppSettings against the settings store, which holds three XML texts named UI, PACS and CD
 * that the tests read and replace through GetSettingsText and PutSettingsText. Each test starts
 * and ends with the section cleared and the global g_bAllSeriesOpen false, because Load and Save
 * read and write that global along with the record's members. Most tests put hand-written XML in
 * the store, load a fresh record and check its members; others save a record and search the stored
 * texts or the raw store file. The cases cover defaults, missing or malformed values, column
 * layouts, thumbnail legends, report templates, folders, the default connection text and a full
 * round trip.
 */
#include <QFile>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "SettingsStore.h"
#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "sources/CloudService.h"
#include "support/PathUtils.h"
#include "support/UserSettings.h"
#include "tests/common/TestEnvironment.h"
#include "viewers/CAppSettings.h"

namespace {

using viewerstest::ClearSettingsSection;
using viewerstest::GetSettingsText;
using viewerstest::PutSettingsText;

// Eight default column ids in display order, each with its width. An empty store loads both lists,
// while SetDefaultColumns restores only the ids.
const std::vector<int> kDefaultIds = {1, 0, 2, 3, 10, 11, 13, 15};
const std::vector<int> kDefaultWidths = {250, 80, 80, 40, 180, 120, 40, 80};

class AppSettings : public ::testing::Test {
protected:
    // Clearing on both sides keeps one test's stored texts and global value from reaching the next
    // test.
    void SetUp() override {
        ClearSettingsSection();
        g_bAllSeriesOpen = false;
    }
    void TearDown() override {
        ClearSettingsSection();
        g_bAllSeriesOpen = false;
    }

    // A record loaded from what the store holds now.
    static std::unique_ptr<CAppSettings> Loaded() {
        // EXPECT rather than ASSERT, so a failed load still returns the record and the member
        // checks report what went wrong.
        auto settings = std::make_unique<CAppSettings>();
        EXPECT_TRUE(settings->Load());
        return settings;
    }

    // The whole store file as bytes.
    static std::string StoreFileBytes() {
        // Reads the file behind the store directly, so a search covers every part of it and not
        // only the three texts. A file that cannot be opened gives an empty string.
        const QString name = OpenUserSettings()->fileName();
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
};

TEST_F(AppSettings, EmptyProfileGivesTheDefaults) {
    // Built and loaded defaults differ. A fresh record has calling AE KVAET and CD decompression
    // on, while Load on an empty store gives RIDUV and off, so Load sets these members even when
    // nothing is stored.
    const CAppSettings built;
    EXPECT_EQ(built.m_CallingAE, "KVAET");
    EXPECT_TRUE(built.m_DoDecompressionForCD);
    EXPECT_TRUE(built.m_LightScribe);

    const auto settings = Loaded();
    EXPECT_EQ(settings->m_Columns, kDefaultIds);
    EXPECT_EQ(settings->m_ColumnWidths, kDefaultWidths);
    EXPECT_EQ(settings->m_SortFirst, -1);
    EXPECT_EQ(settings->m_SortSecond, -1);
    EXPECT_TRUE(settings->m_SortAscending);
    ASSERT_EQ(settings->m_ReportTemplates.size(), 1u);
    // The built-in template holds real tabs and newlines, not the <br> form used in the store.
    const CString& report = settings->m_ReportTemplates.at("<default>");
    EXPECT_EQ(report.Find("\t\t\tPatient: <patient_name>\n\t\t\tMRN: "), 0) << report.str();
    EXPECT_EQ(report.Find("<br>"), -1);
    EXPECT_EQ(settings->m_CallingAE, "RIDUV");
    EXPECT_EQ(settings->m_CalledAE, "PACS_X");
    EXPECT_EQ(settings->m_CallingPort, 105);
    EXPECT_EQ(settings->m_CalledPort, 104);
    EXPECT_TRUE(settings->m_UseDLLAsDefault);
    EXPECT_FALSE(settings->m_DoDecompressionForCD);
    EXPECT_FALSE(settings->m_LightScribe);
    EXPECT_EQ(settings->m_Burner, 3);
    EXPECT_TRUE(settings->m_ShowThumbnailBar);
    EXPECT_TRUE(settings->m_AutoLoadFirstExam);
    EXPECT_FALSE(settings->m_AutoHide);
    EXPECT_FALSE(g_bAllSeriesOpen);
    EXPECT_EQ(settings->m_VirtualCDAccess, GetDefaultCloudAddress());
    // The connection text comes from the defaults file; its password is not pinned here.
    EXPECT_EQ(settings->m_CustomParam21.Find("DRIVER="), 0);
    EXPECT_NE(settings->m_CustomParam21.Find("NA=<SERVER>,5000;"), -1);
    const ThumbnailLegend report_legend = {
        {"Rep No.", "report_no"}, {"", "report_date"}, {"Exam: ", "study_title"}, {"", "<empty>"}};
    EXPECT_EQ(settings->m_ThumbnailLegendReport, report_legend);
    EXPECT_EQ(settings->m_ThumbnailLegendSeries.size(), 4u);
    EXPECT_EQ(settings->m_ViewLegend.m_BottomRight.size(), 6u);
}

TEST_F(AppSettings, MissingKeysResetTextsAndNumbersButKeepSwitches) {
    // Each member is changed before Load to see which ones a missing key resets. Texts and numbers
    // return to their defaults, the two switches keep their changed values, and
    // m_ReadOnlyReportStatus is kept as well even though it is a text.
    CAppSettings settings;
    settings.m_ImageMaker = "changed";
    settings.m_MediaType = "changed";
    settings.m_CalledServer = "changed";
    settings.m_CallingPort = 1;
    settings.m_Burner = 9;
    settings.m_AutoHide = true;
    settings.m_AutoLoadFirstExam = false;
    settings.m_ReadOnlyReportStatus = "kept";
    ASSERT_TRUE(settings.Load());
    EXPECT_EQ(settings.m_ImageMaker, "mkisofs.exe");
    EXPECT_EQ(settings.m_MediaType, "CDR");
    EXPECT_EQ(settings.m_CalledServer, "localhost");
    EXPECT_EQ(settings.m_CallingPort, 105);
    EXPECT_EQ(settings.m_Burner, 3);
    EXPECT_TRUE(settings.m_AutoHide);
    EXPECT_FALSE(settings.m_AutoLoadFirstExam);
    EXPECT_EQ(settings.m_ReadOnlyReportStatus, "kept");
}

TEST_F(AppSettings, UnreadableUiTextGivesItsDefaultsAndLeavesTheOthers) {
    // The UI text is not well-formed, since HEADERS and ROOT are never closed, so every UI value
    // takes its default. PACS and CD are read separately and still apply.
    PutSettingsText("UI", "<ROOT><HEADERS><STUDIES><Headers>4 5 </Headers></STUDIES>");
    PutSettingsText("PACS", "<ROOT><PACS><CallingAE>ME</CallingAE><CalledPort>11112</CalledPort>"
                            "</PACS></ROOT>");
    PutSettingsText("CD", "<ROOT><CD><Burner>1</Burner><LightScribe>1</LightScribe></CD></ROOT>");
    const auto settings = Loaded();
    EXPECT_EQ(settings->m_Columns, kDefaultIds);
    EXPECT_EQ(settings->m_ColumnWidths, kDefaultWidths);
    EXPECT_TRUE(settings->m_ShowThumbnailBar);
    EXPECT_EQ(settings->m_ReportTemplates.count("<default>"), 1u);
    EXPECT_EQ(settings->m_CallingAE, "ME");
    EXPECT_EQ(settings->m_CalledPort, 11112);
    EXPECT_EQ(settings->m_Burner, 1);
    EXPECT_TRUE(settings->m_LightScribe);
}

TEST_F(AppSettings, ValuesThatAreNoNumbersTakeTheirDefaults) {
    // CallingPort abc is not a number, so it gives 105; CalledPort 2000 with a trailing blank
    // still reads as 2000; UseDLLAsDefault no leaves true.
    PutSettingsText("PACS", "<ROOT><PACS><CallingPort>abc</CallingPort><CalledPort>2000 "
                            "</CalledPort><UseDLLAsDefault>no</UseDLLAsDefault></PACS></ROOT>");
    // For the switches, yes leaves AutoHide false, 2 reads as on, 0 reads as off, and -1 leaves
    // the global off.
    PutSettingsText("UI", "<ROOT><SETTINGS><AutoHide>yes</AutoHide><UseExamTree>2</UseExamTree>"
                          "<ShowThumbnailBar>0</ShowThumbnailBar><AllSeriesOpen>-1"
                          "</AllSeriesOpen></SETTINGS></ROOT>");
    // 12abc is refused as a whole rather than read as 12, so Burner stays 3.
    PutSettingsText("CD", "<ROOT><CD><Burner>12abc</Burner></CD></ROOT>");
    const auto settings = Loaded();
    EXPECT_EQ(settings->m_CallingPort, 105);
    EXPECT_EQ(settings->m_CalledPort, 2000);
    EXPECT_TRUE(settings->m_UseDLLAsDefault);
    EXPECT_FALSE(settings->m_AutoHide);
    EXPECT_TRUE(settings->m_UseExamTree);
    EXPECT_FALSE(settings->m_ShowThumbnailBar);
    EXPECT_FALSE(g_bAllSeriesOpen);
    EXPECT_EQ(settings->m_Burner, 3);
}

TEST_F(AppSettings, ColumnLayoutTable) {
    struct Case {
        const char* name;
        const char* ui;
        std::vector<int> ids;
        std::vector<int> widths;
        int sortFirst;
        int sortSecond;
        bool ascending;
    };
    // A missing HEADERS gives both defaults; HEADERS without STUDIES, or blank lists, gives the
    // default ids but no widths. Repeated blanks between ids are skipped, and SortSort 0 means
    // descending. A list holding any word that is not a number falls back whole to its default,
    // and sorts that are not numbers give -1 and ascending. When every id is outside the table,
    // the default ids are used but the stored widths stay.
    const Case cases[] = {
        {"no HEADERS", "<ROOT></ROOT>", kDefaultIds, kDefaultWidths, -1, -1, true},
        {"HEADERS without STUDIES", "<ROOT><HEADERS/></ROOT>", kDefaultIds, {}, -1, -1, true},
        {"blank lists",
         "<ROOT><HEADERS><STUDIES><Headers> </Headers><Widths> </Widths></STUDIES></HEADERS>"
         "</ROOT>",
         kDefaultIds,
         {},
         -1,
         -1,
         true},
        {"stored layout",
         "<ROOT><HEADERS><STUDIES><Headers>5 3  12 0 </Headers><Widths>10 20</Widths>"
         "<SortFirst>2</SortFirst><SortSecond>0</SortSecond><SortSort>0</SortSort></STUDIES>"
         "</HEADERS></ROOT>",
         {5, 3, 12, 0},
         {10, 20},
         2,
         0,
         false},
        // Ids outside the table go with their widths; the sorts keep naming their columns.
        {"ids outside the table",
         "<ROOT><HEADERS><STUDIES><Headers>1 99 0 -2 16 3</Headers>"
         "<Widths>10 20 30 40 50</Widths><SortFirst>5</SortFirst><SortSecond>1</SortSecond>"
         "</STUDIES></HEADERS></ROOT>",
         {1, 0, 3},
         {10, 30},
         2,
         -1,
         true},
        {"only ids outside the table",
         "<ROOT><HEADERS><STUDIES><Headers>99 -1</Headers><Widths>10 20</Widths>"
         "</STUDIES></HEADERS></ROOT>",
         kDefaultIds,
         {10, 20},
         -1,
         -1,
         true},
        {"no numbers",
         "<ROOT><HEADERS><STUDIES><Headers>1 x</Headers><Widths>10 2o</Widths>"
         "<SortFirst>one</SortFirst><SortSort>up</SortSort></STUDIES></HEADERS></ROOT>",
         kDefaultIds, kDefaultWidths, -1, -1, true},
    };
    // In the case with ids outside the table, 1 99 0 -2 16 3 with widths 10 20 30 40 50 loses 99,
    // -2 and 16 together with 20, 40 and 50, leaving 1 0 3 with 10 30, since 3 had no width.
    // SortFirst 5 named id 3, now at position 2, and SortSecond 1 named 99, so it becomes -1.
    for (const Case& c : cases) {
        // Cleared for each case, since the fixture clears only around the whole test.
        ClearSettingsSection();
        PutSettingsText("UI", c.ui);
        const auto settings = Loaded();
        EXPECT_EQ(settings->m_Columns, c.ids) << c.name;
        EXPECT_EQ(settings->m_ColumnWidths, c.widths) << c.name;
        EXPECT_EQ(settings->m_SortFirst, c.sortFirst) << c.name;
        EXPECT_EQ(settings->m_SortSecond, c.sortSecond) << c.name;
        EXPECT_EQ(settings->m_SortAscending, c.ascending) << c.name;
    }

    // The layout goes back as it came, the ids followed by a blank each.
    PutSettingsText("UI", cases[3].ui);
    // Save writes each id and each width followed by one blank, so the double blank in the stored
    // layout comes back as one.
    Loaded()->Save();
    EXPECT_NE(GetSettingsText("UI").find("<ROOT><HEADERS><STUDIES><Headers>5 3 12 0 </Headers>"
                                         "<Widths>10 20 </Widths><SortFirst>2</SortFirst>"
                                         "<SortSecond>0</SortSecond><SortSort>0</SortSort>"
                                         "</STUDIES></HEADERS>"),
              std::string::npos)
        << GetSettingsText("UI");
}

TEST_F(AppSettings, ColumnOperations) {
    CAppSettings settings;
    EXPECT_EQ(settings.GetHiddenColumns(), (std::vector<int>{4, 9, 6, 7, 12, 9}));
    EXPECT_EQ(settings.ColumnPosition(10), 4);
    EXPECT_EQ(settings.ColumnPosition(9), -1);
    // AddColumn appends: with eight columns shown, 9 lands at position 8 and is gone from the
    // hidden list.
    EXPECT_TRUE(settings.AddColumn(9));
    EXPECT_EQ(settings.ColumnPosition(9), 8);
    EXPECT_EQ(settings.GetHiddenColumns(), (std::vector<int>{4, 6, 7, 12}));
    // SetColumns drops negative ids, so 3 -1 0 -7 keeps 3 0.
    settings.SetColumns({3, -1, 0, -7});
    EXPECT_EQ(settings.GetColumns(), (std::vector<int>{3, 0}));
    settings.SetColumnWidths({7});
    EXPECT_EQ(settings.GetColumnWidths(), (std::vector<int>{7}));
    // SetDefaultColumns restores the ids but leaves the widths as they were, here the single 7.
    settings.m_Columns.clear();
    settings.SetDefaultColumns();
    EXPECT_EQ(settings.m_Columns, kDefaultIds);
    EXPECT_EQ(settings.m_ColumnWidths, (std::vector<int>{7}));

    // A null node gives the default ids and keeps the widths; saving into one does nothing.
    settings.m_Columns = {4};
    // With a null node the default ids are appended after the existing 4 rather than replacing it.
    settings.LoadColumns(CXmlNodeWrapper());
    EXPECT_EQ(settings.m_Columns, (std::vector<int>{4, 1, 0, 2, 3, 10, 11, 13, 15}));
    settings.SaveColumns(CXmlNodeWrapper());
}

TEST_F(AppSettings, ThumbnailTemplatesTable) {
    struct Case {
        const char* name;
        ThumbnailLegend pairs;
        const char* written; // element text, escaped
        ThumbnailLegend readBack;
    };
    // Pairs are written as label,item joined by | and XML-escaped. On reading, a label's trailing
    // blank is trimmed, quotes let a label hold a comma and are then removed, and an item ends at
    // its first comma, so d,e reads as d. A pair with neither label nor item is dropped, so a lone
    // empty pair reads back as no pairs.
    const Case cases[] = {
        {"defaults",
         {{"Ser No.", "series_no"},
          {"", "series_date"},
          {"", "series_description"},
          {"", "<empty>"}},
         "Ser No.,series_no|,series_date|,series_description|,&lt;empty&gt;",
         {{"Ser No.", "series_no"},
          {"", "series_date"},
          {"", "series_description"},
          {"", "<empty>"}}},
        {"trailing blank trimmed",
         {{"Exam: ", "study_title"}},
         "Exam: ,study_title",
         {{"Exam:", "study_title"}}},
        {"quoted label",
         {{"\"a,b\"", "x"}, {"c", "d,e"}},
         "\"a,b\",x|c,d,e",
         {{"a,b", "x"}, {"c", "d"}}},
        {"empty pair dropped", {{"", ""}, {"lbl", "item"}}, ",|lbl,item", {{"lbl", "item"}}},
        {"two characters kept whole", {{"", ""}}, ",|", {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that each case's saved text stands alone.
        ClearSettingsSection();
        CAppSettings settings;
        settings.m_ThumbnailLegendImage = c.pairs;
        settings.Save();
        const std::string element =
            std::string("<ThumbnailLegendImage>") + c.written + "</ThumbnailLegendImage>";
        EXPECT_NE(GetSettingsText("UI").find(element), std::string::npos)
            << c.name << ": " << GetSettingsText("UI");
        EXPECT_EQ(Loaded()->m_ThumbnailLegendImage, c.readBack) << c.name;
    }

    // A piece without a comma is dropped; one that begins with the comma has no label.
    PutSettingsText("UI", "<ROOT><SETTINGS><ThumbnailLegendImage>Img,image_no|nocomma||,date"
                          "</ThumbnailLegendImage></SETTINGS></ROOT>");
    // Img,image_no keeps both parts; nocomma and the empty piece between || are dropped; ,date
    // gives an empty label.
    const ThumbnailLegend stored = {{"Img", "image_no"}, {"", "date"}};
    EXPECT_EQ(Loaded()->m_ThumbnailLegendImage, stored);

    // No pairs: an empty element, read back as the defaults.
    ClearSettingsSection();
    CAppSettings none;
    // An empty series legend is saved as an empty element with no children, and loading that
    // element gives the built-in pairs back.
    none.m_ThumbnailLegendSeries.clear();
    none.Save();
    CXmlDocumentWrapper ui;
    ASSERT_TRUE(ui.LoadXml(GetSettingsText("UI")));
    const CXmlNodeWrapper series = ui.GetDocumentElement()
                                       .GetChildElement("SETTINGS")
                                       .GetChildElement("ThumbnailLegendSeries");
    EXPECT_TRUE(series.IsValid());
    EXPECT_FALSE(series.GetFirstChildElement().IsValid());
    EXPECT_EQ(series.GetText(), "");
    EXPECT_EQ(Loaded()->m_ThumbnailLegendSeries, CAppSettings().m_ThumbnailLegendSeries);
}

TEST_F(AppSettings, ReportTemplatesKeepLineBreaksAndTabs) {
    CAppSettings settings;
    // Three kinds of line break and a tab, to show how each one is stored.
    settings.m_ReportTemplates["b"] = "Line 1\r\n\tLine 2\rLine 3\nend";
    settings.m_ReportTemplates["a"] = "<b>&amp;";
    settings.Save();
    const std::string ui = GetSettingsText("UI");
    // Templates are written ordered by name, a before b. Every line break becomes <br> and a tab
    // becomes &nbsp;, then the whole text is escaped, so <br> appears as &lt;br&gt; and &amp; as
    // &amp;amp;.
    EXPECT_NE(ui.find("<REPORTS><Template Name=\"a\">&lt;b&gt;&amp;amp;</Template>"
                      "<Template Name=\"b\">Line 1&lt;br&gt;&amp;nbsp;Line 2&lt;br&gt;Line 3"
                      "&lt;br&gt;end</Template></REPORTS>"),
              std::string::npos)
        << ui;

    const auto loaded = Loaded();
    // Reading undoes this, but every kind of break, whether \r\n, \r or \n, comes back as a single
    // \n.
    const std::map<CString, CString> expected = {{"a", "<b>&amp;"},
                                                 {"b", "Line 1\n\tLine 2\nLine 3\nend"}};
    EXPECT_EQ(loaded->m_ReportTemplates, expected);

    // No name, no text: ignored; a repeated name keeps its first text; the stored ones take
    // the place of the built-in template.
    PutSettingsText("UI", "<ROOT><REPORTS><Template>no name</Template><Template Name=\"e\"/>"
                          "<Template Name=\"x\">first</Template><Template Name=\"x\">second"
                          "</Template></REPORTS><SETTINGS><ReportTemplateNew>n</ReportTemplateNew>"
                          "</SETTINGS></ROOT>");
    // Only x survives, with its first text, and the ReportTemplateNew text is not used while
    // REPORTS holds a template.
    const std::map<CString, CString> stored = {{"x", "first"}};
    EXPECT_EQ(Loaded()->m_ReportTemplates, stored);
    PutSettingsText("UI", "<ROOT><SETTINGS><ReportTemplateNew>a&lt;br&gt;&amp;nbsp;b"
                          "</ReportTemplateNew></SETTINGS></ROOT>");
    // Without REPORTS, the ReportTemplateNew text becomes the <default> template, with its <br>
    // and &nbsp; turned into a newline and a tab.
    const std::map<CString, CString> fromNew = {{"<default>", "a\n\tb"}};
    EXPECT_EQ(Loaded()->m_ReportTemplates, fromNew);
}

TEST_F(AppSettings, CallingAeTakesRiduvOnlyWhenMissing) {
    // Only a missing element gives RIDUV; an empty element loads as empty and a filled one loads
    // as its text.
    EXPECT_EQ(Loaded()->m_CallingAE, "RIDUV");
    PutSettingsText("PACS", "<ROOT><PACS><CallingAE></CallingAE></PACS></ROOT>");
    EXPECT_EQ(Loaded()->m_CallingAE, "");
    PutSettingsText("PACS", "<ROOT><PACS><CallingAE>STATION1</CallingAE></PACS></ROOT>");
    EXPECT_EQ(Loaded()->m_CallingAE, "STATION1");
}

TEST_F(AppSettings, FoldersAreCreatedOnlyWhenAbsoluteAndMissing) {
    const std::string base = testenv::MakeTempDir("folders");
    const std::string iso = base + "/iso/image";
    const std::string job = base + "/jobs/a/b";
    // The image folder already exists and holds a file, to show that Load leaves existing content
    // alone.
    std::filesystem::create_directories(iso);
    std::ofstream(iso + "/keep.txt") << "x";

    PutSettingsText("CD", "<ROOT><CD><JobRequestFolder>" + job + "</JobRequestFolder><IsoPath>" +
                              iso + "</IsoPath></CD></ROOT>");
    auto settings = Loaded();
    EXPECT_EQ(settings->m_JobRequestFolder, job);
    // The absolute job folder, three levels below base, is created by Load.
    EXPECT_TRUE(std::filesystem::is_directory(job));
    EXPECT_TRUE(std::filesystem::exists(iso + "/keep.txt"));

    // A relative folder is not made in the working directory.
    const std::string relative = "zr-relative-job-folder";
    PutSettingsText("CD", "<ROOT><CD><JobRequestFolder>" + relative +
                              "</JobRequestFolder><IsoPath></IsoPath></CD></ROOT>");
    settings = Loaded();
    EXPECT_EQ(settings->m_JobRequestFolder, relative);
    EXPECT_FALSE(std::filesystem::exists(relative));
    // An empty image folder becomes "cd_image" in the program-data folder, created.
    EXPECT_EQ(settings->m_IsoPath, MakeProgramDataPath("cd_image", ""));
    EXPECT_TRUE(std::filesystem::is_directory(settings->m_IsoPath.str()));

    // With nothing stored, the job folder is the temp folder, and it exists after Load.
    ClearSettingsSection();
    settings = Loaded();
    EXPECT_EQ(settings->m_JobRequestFolder, GetTempFolder());
    EXPECT_TRUE(std::filesystem::is_directory(settings->m_JobRequestFolder.str()));
}

TEST_F(AppSettings, DefaultConnectionTextNeverReachesTheProfile) {
    auto settings = Loaded();
    // The connection text that Load took from the defaults file.
    const CString connection = settings->m_CustomParam21;
    ASSERT_FALSE(connection.IsEmpty());
    settings->Save();
    const std::string pacs = GetSettingsText("PACS");
    // The stored PACS text goes straight from CustomParam12 to CustomParam22, because the element
    // holding the default text is left out.
    EXPECT_NE(pacs.find("<CustomParam12></CustomParam12><CustomParam22>"), std::string::npos)
        << pacs;
    EXPECT_EQ(pacs.find("CustomParam21"), std::string::npos);
    // Neither the text nor its password (taken from the loaded default) is in the store.
    const int pwd = connection.Find("Pwd=");
    ASSERT_GE(pwd, 0);
    const std::string password = connection.Mid(pwd + 4).str();
    ASSERT_FALSE(password.empty());
    // The raw store file is searched so that no part of it may hold Pwd= or the password cut from
    // after Pwd= in the loaded text.
    const std::string store = StoreFileBytes();
    ASSERT_NE(store.find("CustomParam12"), std::string::npos);
    EXPECT_EQ(store.find("Pwd="), std::string::npos);
    EXPECT_EQ(store.find(password), std::string::npos);
    // Reloading brings the default text back from the defaults file.
    EXPECT_EQ(Loaded()->m_CustomParam21, connection);

    // A changed text is kept like any other value, and the default leaves again.
    settings->m_CustomParam21 = "DSN=reports;Uid=me";
    settings->Save();
    EXPECT_NE(GetSettingsText("PACS").find("<CustomParam21>DSN=reports;Uid=me</CustomParam21>"),
              std::string::npos);
    EXPECT_EQ(Loaded()->m_CustomParam21, "DSN=reports;Uid=me");
    // Setting the text back to the default removes its element on the next save.
    settings->m_CustomParam21 = connection;
    settings->Save();
    EXPECT_EQ(GetSettingsText("PACS").find("CustomParam21"), std::string::npos);
}

TEST_F(AppSettings, EveryStoredValueSurvivesSaveAndLoad) {
    // Starts from loaded values, so members not edited here, such as the folders and the
    // connection text, are compared with what Load gave.
    CAppSettings edited;
    edited.Load();
    edited.m_Columns = {2, 14};
    edited.m_ColumnWidths = {33, 44};
    edited.m_SortFirst = 1;
    edited.m_SortSecond = 0;
    edited.m_SortAscending = false;
    edited.m_ShowThumbnailBar = false;
    edited.m_AutoHide = true;
    edited.m_AutoHideOnFocus = true;
    edited.m_DoLoginAtStart = true;
    edited.m_AlwaysShowExamList = true;
    edited.m_AutoLoadFirstExam = false;
    edited.m_UseExamTree = true;
    edited.m_AddPriorsToExamList = true;
    // The global is saved with the record and reset to false before loading, so a true result must
    // come from the store.
    g_bAllSeriesOpen = true;
    edited.m_ReadOnlyReportStatus = "final";
    edited.m_CallingAE = "A";
    edited.m_CalledAE = "B";
    edited.m_CalledServer = "pacs.example";
    edited.m_CallingPort = 1105;
    edited.m_CalledPort = 11112;
    edited.m_UseDLLAsDefault = false;
    edited.m_CustomParam11 = "p11";
    edited.m_CustomParam12 = "p12";
    edited.m_CustomParam22 = "p22";
    edited.m_CustomParam23 = "1";
    edited.m_ViewLegend.m_TopLeft.front().Label = "Name: ";
    edited.m_VirtualCDAccess = "https://vcd.example";
    edited.m_Burner = 0;
    edited.m_DoDecompressionForCD = true;
    edited.m_LightScribe = true;
    edited.m_ImageMaker = "genisoimage";
    edited.m_ImageMakerKeys = "-o";
    edited.m_IsoBurner = "wodim";
    edited.m_IsoBurnerKeys = "dev=<DEV>";
    edited.m_LabelSingle = "l";
    edited.m_TDBRMonitoringFolder = "/srv/monitor";
    edited.m_MediaType = "DVD";
    ASSERT_TRUE(edited.Save());
    g_bAllSeriesOpen = false;

    const auto loaded = Loaded();
    EXPECT_EQ(loaded->m_Columns, edited.m_Columns);
    EXPECT_EQ(loaded->m_ColumnWidths, edited.m_ColumnWidths);
    EXPECT_EQ(loaded->m_SortFirst, 1);
    EXPECT_EQ(loaded->m_SortSecond, 0);
    EXPECT_FALSE(loaded->m_SortAscending);
    EXPECT_FALSE(loaded->m_ShowThumbnailBar);
    EXPECT_TRUE(loaded->m_AutoHide);
    EXPECT_TRUE(loaded->m_AutoHideOnFocus);
    EXPECT_TRUE(loaded->m_DoLoginAtStart);
    EXPECT_TRUE(loaded->m_AlwaysShowExamList);
    EXPECT_FALSE(loaded->m_AutoLoadFirstExam);
    EXPECT_TRUE(loaded->m_UseExamTree);
    EXPECT_TRUE(loaded->m_AddPriorsToExamList);
    EXPECT_TRUE(g_bAllSeriesOpen);
    EXPECT_EQ(loaded->m_ReadOnlyReportStatus, "final");
    EXPECT_EQ(loaded->m_CallingAE, "A");
    EXPECT_EQ(loaded->m_CalledAE, "B");
    EXPECT_EQ(loaded->m_CalledServer, "pacs.example");
    EXPECT_EQ(loaded->m_CallingPort, 1105);
    EXPECT_EQ(loaded->m_CalledPort, 11112);
    EXPECT_FALSE(loaded->m_UseDLLAsDefault);
    EXPECT_EQ(loaded->m_CustomParam11, "p11");
    EXPECT_EQ(loaded->m_CustomParam12, "p12");
    EXPECT_EQ(loaded->m_CustomParam21, edited.m_CustomParam21);
    EXPECT_EQ(loaded->m_CustomParam22, "p22");
    EXPECT_EQ(loaded->m_CustomParam23, "1");
    EXPECT_EQ(loaded->m_ViewLegend.m_TopLeft, edited.m_ViewLegend.m_TopLeft);
    EXPECT_EQ(loaded->m_ViewLegend.m_BottomRight, edited.m_ViewLegend.m_BottomRight);
    EXPECT_EQ(loaded->m_VirtualCDAccess, "https://vcd.example");
    EXPECT_EQ(loaded->m_Burner, 0);
    EXPECT_TRUE(loaded->m_DoDecompressionForCD);
    EXPECT_TRUE(loaded->m_LightScribe);
    EXPECT_EQ(loaded->m_JobRequestFolder, edited.m_JobRequestFolder);
    EXPECT_EQ(loaded->m_IsoPath, edited.m_IsoPath);
    EXPECT_EQ(loaded->m_ImageMaker, "genisoimage");
    EXPECT_EQ(loaded->m_ImageMakerKeys, "-o");
    EXPECT_EQ(loaded->m_IsoBurner, "wodim");
    EXPECT_EQ(loaded->m_IsoBurnerKeys, "dev=<DEV>");
    EXPECT_EQ(loaded->m_LabelSingle, "l");
    EXPECT_EQ(loaded->m_TDBRMonitoringFolder, "/srv/monitor");
    EXPECT_EQ(loaded->m_MediaType, "DVD");
    // Documents in their order, the VCD value under its own element.
    EXPECT_EQ(GetSettingsText("CD").find("<ROOT><VCD><VirtualCDAccess>https://vcd.example"
                                         "</VirtualCDAccess></VCD><CD><Burner>0</Burner>"),
              0u);
    // The PACS text begins with these elements in this order, with the ports in decimal and the
    // switch written as 0.
    EXPECT_EQ(GetSettingsText("PACS").find("<ROOT><PACS><CallingAE>A</CallingAE><CalledAE>B"
                                           "</CalledAE><CalledServer>pacs.example</CalledServer>"
                                           "<CallingPort>1105</CallingPort><CalledPort>11112"
                                           "</CalledPort><UseDLLAsDefault>0</UseDLLAsDefault>"),
              0u);
}

} // namespace
