// The texts of thumbnail buttons: template lines by item key, the expanded template, and the
// labels and tooltips built when a template gives nothing.
#include <gtest/gtest.h>

#include "model/CQNDocument.h"
#include "model/CQNReport.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "viewers/thumbs/ThumbnailLabels.h"

namespace {

// The one set of records every labels case starts from; the descriptions are 20 characters and the
// dates carry a time, so the cases can show where each text is cut.
struct Records {
    CQNStudy study;
    CQNSeries series;
    CQNDocument document;
    CQNReport report;
    Records() {
        study.m_strDescription = "CHEST PA AND LATERAL";
        study.m_strAcquiredDate = "2012-01-02 08:00";
        series.m_strKey = "5";
        series.m_strModality = "CR";
        series.m_strSeriesDate = "2013-05-01 10:22";
        series.m_strDescription = "CHEST PA AND LATERAL";
        document.m_nInstanceNumber = 12;
        document.m_strKey = "D12";
        document.m_strComments = "Left hand, lateral view";
        report.m_strKey = "R77";
        report.m_strAux6 = "2014-02-03 11:00";
    }
};

// One ThumbnailItemText call: change edits a fresh Records first, and withSeries or withDocument
// set to false pass null for that record, as expected shows.
struct ItemCase {
    const char* name;
    const char* label;
    const char* key;
    void (*change)(Records&);
    bool withSeries;
    bool withDocument;
    const char* expected;
};

// The change for cases that use Records as built; a plain function pointer, so the capture-free
// lambdas in the table convert to it.
void Keep(Records&) {}

TEST(ThumbnailLabels, ItemTextByKey) {
    // Worked cuts: "2013-05-01 10:22" cut to 13 is "2013-05-01 10"; a 20-character description
    // becomes its first 10 plus "...", "CHEST PA A..."; "Image Number " is already 13 characters,
    // so cutting "Image Number 1234" to 13 leaves the label alone.
    const ItemCase cases[] = {
        {"series number", "Ser No.", "series_no", Keep, true, true, "Ser No.5"},
        {"key ignores case", "Ser No.", "SERIES_NO", Keep, true, true, "Ser No.5"},
        {"fluoroscopy has no number", "Ser No.", "series_no",
         [](Records& r) { r.series.m_strModality = "M-FL"; }, true, true, ""},
        {"modality compared with case", "Ser No.", "series_no",
         [](Records& r) { r.series.m_strModality = "m-fl"; }, true, true, "Ser No.5"},
        {"series date cut to 13", "", "series_date", Keep, true, true, "2013-05-01 10"},
        {"unset date keeps the label", "Date ", "series_date",
         [](Records& r) { r.series.m_strSeriesDate = "Jan 1 1800 12:00AM"; }, true, true, "Date "},
        {"unknown date drops the label", "Date ", "series_date",
         [](Records& r) { r.series.m_strSeriesDate = "0000-00-00"; }, true, true, ""},
        {"description shortened", "", "series_description", Keep, true, true, "CHEST PA A..."},
        {"short description whole", "", "series_description",
         [](Records& r) { r.series.m_strDescription = "HAND"; }, true, true, "HAND"},
        {"image number", "Img No.", "image_no", Keep, true, true, "Img No.12"},
        {"image number cut to 13", "Image Number ", "image_no",
         [](Records& r) { r.document.m_nInstanceNumber = 1234; }, true, true, "Image Number "},
        {"image title cut to 13", "", "image_title", Keep, true, true, "Left hand, la"},
        {"no document, no image number", "Img No.", "image_no", Keep, true, false, ""},
        {"no series, no series number", "Ser No.", "series_no", Keep, false, true, ""},
        {"study date", "", "study_date", Keep, true, true, "2012-01-02 08"},
        {"study title with label", "Exam: ", "study_title", Keep, true, true, "Exam: CHES..."},
        {"report number", "Rep No.", "report_no", Keep, true, true, "Rep No.R77"},
        {"report date cut to 10", "", "report_date", Keep, true, true, "2014-02-03"},
        {"report date unset", "On ", "report_date",
         [](Records& r) { r.report.m_strAux6 = "Jan 1 1800"; }, true, true, "On "},
        {"report date ignores the unknown date", "", "report_date",
         [](Records& r) { r.report.m_strAux6 = "0000-00-00"; }, true, true, "0000-00-00"},
        {"empty key", "Label", "<empty>", Keep, true, true, ""},
        {"unknown key", "Label", "patient_name", Keep, true, true, ""},
    };
    for (const ItemCase& c : cases) {
        // Built anew for each case, so one case's change never reaches the next.
        Records r;
        c.change(r);
        EXPECT_EQ(ThumbnailItemText(c.label, c.key, c.withSeries ? &r.series : nullptr,
                                    c.withDocument ? &r.document : nullptr, &r.report, &r.study)
                      .str(),
                  c.expected)
            << c.name;
    }
}

TEST(ThumbnailLabels, TemplateDropsOnlyTheLastLineBreakOfLongerTexts) {
    Records r;
    // Four entries, the last with the empty key: the expected text ends "A...\n", one line break
    // fewer than an entry per line would give.
    const ThumbnailLegend series = {
        {"Ser No.", "series_no"}, {"", "series_date"}, {"", "series_description"}, {"", "<empty>"}};
    // The cases expect a single entry's "\n" and three entries' "\n\n\n" kept whole, while four
    // entries that give nothing lose their last break, and an empty or null legend gives "".
    const ThumbnailLegend oneEmpty = {{"", "<empty>"}};
    const ThumbnailLegend twoEmpty = {{"", "<empty>"}, {"x", "unknown"}, {"", "<empty>"}};
    const ThumbnailLegend fourEmpty = {{"", "a"}, {"", "b"}, {"", "c"}, {"", "d"}};
    const ThumbnailLegend none;
    struct Case {
        const ThumbnailLegend* legend;
        const char* expected;
    } cases[] = {
        {&series, "Ser No.5\n2013-05-01 10\nCHEST PA A...\n"},
        {&oneEmpty, "\n"},
        {&twoEmpty, "\n\n\n"},
        {&fourEmpty, "\n\n\n"},
        {&none, ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ExpandThumbnailTemplate(c.legend, &r.study, &r.series, &r.document, nullptr).str(),
            c.expected);
    }
}

// The fallbacks build their text without a template: the series date shows as "2013-05-01 " (11
// characters), and the description is shortened as in the template.
TEST(ThumbnailLabels, FallbackLabelsAndToolTips) {
    Records r;
    EXPECT_EQ(FallbackItemLabel(false, &r.study, &r.series, &r.document).str(),
              "Ser No.5\n2013-05-01 \nCHEST PA A...");
    EXPECT_EQ(FallbackItemLabel(true, &r.study, &r.series, &r.document).str(),
              "Img No.12\n2013-05-01 \nCHEST PA A...");
    // An instance number of 0 makes the image label fall back to the document key, "D12".
    r.document.m_nInstanceNumber = 0;
    EXPECT_EQ(FallbackItemLabel(true, &r.study, &r.series, &r.document).str(),
              "Img No.D12\n2013-05-01 \nCHEST PA A...");
    r.series.m_strSeriesDate = "0000-00-00";
    r.series.m_strDescription.Empty();
    EXPECT_EQ(FallbackItemLabel(false, &r.study, &r.series, &r.document).str(), "Ser No.5");
    // A 15-character series key shows only its first 6 characters, "123456".
    r.series.m_strKey = "123456789012345";
    EXPECT_EQ(FallbackItemLabel(false, &r.study, &r.series, &r.document).str(), "Ser No.123456");

    Records t;
    EXPECT_EQ(FallbackReportLabel(&t.study, t.report).str(),
              "Report No.R77\n2014-02-03 \nExam: CHES...");
    EXPECT_EQ(ReportToolTip(&t.study, t.report).str(),
              "Report No.R77\n2014-02-03 \nExam: CHEST PA AND LATERAL");
    EXPECT_EQ(ItemToolTip(true, &t.study, &t.series, &t.document).str(),
              "Image No. 12\n2013-05-01 \nCHEST PA AND LATERAL\nExam: CHEST PA AND LATERAL");
    // With no key, the unknown date and no study description, only an empty first line and the
    // series description remain.
    t.series.m_strKey.Empty();
    t.series.m_strSeriesDate = "0000-00-00";
    t.study.m_strDescription.Empty();
    EXPECT_EQ(ItemToolTip(false, &t.study, &t.series, &t.document).str(), "\nCHEST PA AND LATERAL");
}

TEST(ThumbnailLabels, CutKeepsWholeCharacters) {
    // Cuts by characters, not bytes: "Grüße aus Köln" cut to 4 gives "Grüß", with ü and ß whole; a
    // limit past the end or an empty text gives the text unchanged.
    EXPECT_EQ(CutText("Grüße aus Köln", 4).str(), "Grüß");
    EXPECT_EQ(CutText("abc", 13).str(), "abc");
    EXPECT_EQ(CutText("", 3).str(), "");
}

} // namespace
