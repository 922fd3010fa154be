// The buttons a study gives: which series and reports get one, their items, places and labels,
// highlights, clicks and drops.
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "model/CQNReport.h"
#include "tests/viewers/thumbs/ThumbsFixture.h"

namespace {

constexpr const char* kMissing = "/nonexistent/thumbs/doc.dcm";

CQNReport MakeReport(const CString& key, const CString& date) {
    CQNReport report;
    report.m_strKey = key;
    report.m_strAux6 = date;
    return report;
}

struct ButtonCase {
    const char* name;
    std::vector<CQNSeries> series;
    int reports;
    bool allOpen;
    // Per button: series UID and SOP UID of its item.
    std::vector<std::pair<std::string, std::string>> items;
};

using ButtonsTest = ThumbsTest;

TEST_F(ButtonsTest, ButtonsAndItemsOfAStudy) {
    const std::vector<ButtonCase> cases = {
        {"200 CT images: one button",
         {MakeSeries("CT", "CT", "", DocumentsAt("CT", 200, kMissing))},
         0,
         false,
         {{"CT", ""}}},
        {"3 CR images: three buttons",
         {MakeSeries("CR", "CR", "", DocumentsAt("CR", 3, kMissing))},
         0,
         false,
         {{"CR", "CR.1"}, {"CR", "CR.2"}, {"CR", "CR.3"}}},
        {"all series open: one per image",
         {MakeSeries("CT", "CT", "", DocumentsAt("CT", 2, kMissing)),
          MakeSeries("MR", "MR", "", DocumentsAt("MR", 1, kMissing))},
         0,
         true,
         {{"CT", "CT.1"}, {"CT", "CT.2"}, {"MR", "MR.1"}}},
        {"no modality: one series button",
         {MakeSeries("X", "", "", DocumentsAt("X", 4, kMissing))},
         0,
         false,
         {{"X", ""}}},
        {"series without documents: none",
         {MakeSeries("E", "CR", "", {}), MakeSeries("F", "CT", "", {})},
         0,
         false,
         {}},
        {"reports by key after the series",
         {MakeSeries("CT", "CT", "", DocumentsAt("CT", 2, kMissing))},
         2,
         false,
         {{"CT", ""}, {"", "R1"}, {"", "R2"}}},
    };
    for (const ButtonCase& c : cases) {
        AllSeriesOpen open(c.allOpen);
        CQNStudy study = MakeStudy(CString("ST-") + c.name, "1.2.3", c.series);
        for (int i = 1; i <= c.reports; ++i) {
            study.m_Reports.push_back(MakeReport("R" + std::to_string(i), "2014-02-03"));
        }
        Show(study, true, 2);
        const auto buttons = m_strip->GetButtons();
        ASSERT_EQ(buttons.size(), c.items.size()) << c.name;
        ASSERT_EQ(m_strip->GetItems().size(), c.items.size()) << c.name;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const IContainerData& item = m_strip->GetItems()[i];
            EXPECT_EQ(buttons[i]->m_nItemIndex, int(i)) << c.name;
            EXPECT_EQ(item.m_strSeriesInstanceUID.str(), c.items[i].first) << c.name;
            EXPECT_EQ(item.m_strSOPInstanceUID.str(), c.items[i].second) << c.name;
            EXPECT_EQ(item.m_strStudyInstanceUID.str(), "1.2.3") << c.name;
            EXPECT_EQ(item.m_strCaption.str(), std::string("PST-") + c.name) << c.name;
            EXPECT_EQ(item.m_nType, 2) << c.name;
        }
        EXPECT_TRUE(m_strip->HasStudy("1.2.3") || c.items.empty()) << c.name;
    }
    EXPECT_FALSE(m_strip->HasStudy(""));
}

TEST_F(ButtonsTest, PlacesButtonsAndContinuesAfterASeparator) {
    Show(MakeStudy("A", "1.1",
                   {MakeSeries("S1", "CT", "", DocumentsAt("S1", 2, kMissing)),
                    MakeSeries("S2", "CR", "", DocumentsAt("S2", 2, kMissing))}));
    Show(MakeStudy("B", "1.2", {MakeSeries("S3", "CR", "", DocumentsAt("S3", 4, kMissing))}),
         false);
    const auto& children = m_strip->GetChildren();
    ASSERT_EQ(children.size(), 8u); // 3 buttons, the separator, 4 buttons
    const std::vector<int> lefts = {30, 115, 200, 285, 303, 388, 473, 558};
    const std::vector<int> widths = {80, 80, 80, 13, 80, 80, 80, 80};
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->x(), lefts[i]) << i;
        EXPECT_EQ(children[i]->width(), widths[i]) << i;
        EXPECT_EQ(children[i]->y(), 5);
        EXPECT_EQ(children[i]->height(), 100);
    }
    EXPECT_EQ(qobject_cast<CButtonSText*>(children[3]), nullptr);
    const auto buttons = m_strip->GetButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->m_nItemIndex, int(i));
    }
    // Shown while within the band: the last one ends at 638.
    EXPECT_FALSE(buttons[5]->isHidden());
    EXPECT_TRUE(buttons[6]->isHidden());
    EXPECT_TRUE(m_strip->HasStudy("1.1"));
    EXPECT_TRUE(m_strip->HasStudy("1.2"));
    EXPECT_TRUE(m_strip->HasItem(IContainerData("", "", "S1", "", 0)));
    EXPECT_TRUE(m_strip->HasItem(IContainerData("", "", "", "S3.4", 0)));
    EXPECT_FALSE(m_strip->HasItem(IContainerData("", "1.1", "", "", 0)));
    EXPECT_FALSE(m_strip->HasItem(IContainerData("", "", "s1", "S9.9", 0)));

    // A reset starts again from x 30 with index 0.
    Show(MakeStudy("C", "1.3", {MakeSeries("S4", "CT", "", DocumentsAt("S4", 1, kMissing))}));
    ASSERT_EQ(m_strip->GetButtons().size(), 1u);
    EXPECT_EQ(m_strip->GetButtons()[0]->x(), 30);
    EXPECT_FALSE(m_strip->HasStudy("1.1"));
}

// A study whose buttons show each kind of label: a series with a date and a long description,
// a single image with the unset date, a fluoroscopy series of two images, and a report.
CQNStudy LabelledStudy(const CString& key, const CString& uid) {
    CQNSeries series =
        MakeSeries("S5", "CT", "CHEST PA AND LATERAL", DocumentsAt("S5", 2, kMissing));
    series.m_strKey = "5";
    series.m_strSeriesDate = "2013-05-01 10:22";
    CQNSeries single = MakeSeries("S6", "CT", "HAND", DocumentsAt("S6", 1, kMissing));
    single.m_strSeriesDate = "Jan 1 1800";
    CQNSeries fluoro = MakeSeries("S7", "M-FL", "", DocumentsAt("S7", 2, kMissing));
    fluoro.m_strSeriesDate = "0000-00-00";
    CQNStudy study = MakeStudy(key, uid, {series, single, fluoro});
    study.m_strDescription = "Thorax survey";
    study.m_Reports.push_back(MakeReport("R9", "2014-02-03 11:00"));
    return study;
}

TEST_F(ButtonsTest, LabelsFromTheTemplatesOrBuiltWithout) {
    const CQNStudy study = LabelledStudy("L", "1.5");
    Show(study);
    // M-FL is none of the stacked modalities: one button per image.
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"Ser No.5\n2013-05-01 10\nCHEST PA A...\n",
                                        "Img No.1\n\nHAND\n", "Img No.1\n\n\n", "Img No.2\n\n\n",
                                        "Rep No.R9\n2014-02-03\nExam: Thor...\n"}));
    EXPECT_EQ(m_strip->GetButtons()[0]->toolTip().toStdString(),
              "Series No. 5\n2013-05-01 \nCHEST PA AND LATERAL\nExam: Thorax survey");

    m_settings.m_ThumbnailLegendSeries.clear();
    m_settings.m_ThumbnailLegendImage.clear();
    m_settings.m_ThumbnailLegendReport.clear();
    Show(study);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Ser No.5\n2013-05-01 \nCHEST PA A...", "Img No.1\nJan 1 1800\nHAND",
                           "Img No.1", "Img No.2", "Report No.R9\n2014-02-03 \nExam: Thor..."}));
}

// Text pixels, their smoothed edges included: darker than the button's face, its highlight
// (192) and the test's pale pictures.
bool IsInk(QRgb pixel) {
    return qGray(pixel) < 170;
}

struct InkBand {
    int top = 0, bottom = 0; // rows, inclusive
    int left = 0, right = 0; // columns, inclusive
};

// The bands of rows holding ink within rect, top to bottom, each with its ink's extent.
std::vector<InkBand> InkBands(const QImage& image, const QRect& rect) {
    std::vector<InkBand> bands;
    bool inBand = false;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (IsInk(image.pixel(x, y))) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) {
            bands.push_back({y, y, left, right});
            inBand = true;
        }
        InkBand& band = bands.back();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
    }
    return bands;
}

// The ink of one line drawn alone in the font, black on white, with room all round.
InkBand LineInk(const QString& line, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(line) + 20, metrics.height() * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(10, metrics.height(), line);
    }
    const std::vector<InkBand> bands = InkBands(image, image.rect());
    return bands.size() == 1 ? bands.front() : InkBand{};
}

// Every line of a button's label shows whole on the shown strip, whatever the picture's size:
// as many bands of ink as the label has lines with text, in order, each as tall and as wide
// as its line drawn alone, and inside the button's face.
TEST_F(ButtonsTest, EveryLineOfALabelShowsWhole) {
    m_container->shown = {"S6"}; // one highlighted face
    m_strip->show();
    Show(LabelledStudy("W", "1.9"));
    const std::vector<CButtonSText*> buttons = m_strip->GetButtons();
    ASSERT_EQ(buttons.size(), 5u);
    // No picture, a rendered preview, a small thumbnail, a placeholder's size, a tall picture.
    const QSize pictures[] = {{0, 0}, {75, 75}, {75, 45}, {40, 40}, {20, 100}};
    for (const QSize& size : pictures) {
        for (CButtonSText* button : buttons) {
            SCOPED_TRACE(button->text().toStdString());
            QImage picture;
            if (!size.isEmpty()) {
                picture = QImage(size, QImage::Format_RGB32);
                picture.fill(QColor(225, 235, 250));
            }
            button->SetBitmap(picture);
            SCOPED_TRACE(std::to_string(button->GetBitmapSize().width()) + "x" +
                         std::to_string(button->GetBitmapSize().height()));
            ASSERT_TRUE(button->isVisible());
            const QImage shown = button->grab().toImage();
            // Inside the frame the style draws round the face.
            const std::vector<InkBand> bands = InkBands(shown, shown.rect().adjusted(2, 2, -2, -2));
            std::vector<QString> lines;
            for (const QString& line : button->text().split('\n')) {
                if (!line.isEmpty()) {
                    lines.push_back(line);
                }
            }
            ASSERT_EQ(bands.size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE(lines[i].toStdString());
                const InkBand alone = LineInk(lines[i], button->font());
                EXPECT_NEAR(bands[i].bottom - bands[i].top, alone.bottom - alone.top, 1);
                EXPECT_NEAR(bands[i].right - bands[i].left, alone.right - alone.left, 1);
            }
        }
    }
}

TEST_F(ButtonsTest, HighlightsFollowTheContainer) {
    m_container->shown = {"S2"};
    Show(MakeStudy("H", "1.6",
                   {MakeSeries("S1", "CT", "", DocumentsAt("S1", 2, kMissing)),
                    MakeSeries("S2", "CT", "", DocumentsAt("S2", 2, kMissing)),
                    MakeSeries("S3", "CR", "", DocumentsAt("S3", 1, kMissing))}));
    auto highlighted = [&] {
        std::vector<bool> marks;
        for (CButtonSText* button : m_strip->GetButtons()) {
            marks.push_back(!button->HasDefaultColors() &&
                            button->GetBkColorOut() == CDicomThumbnailsWnd::kShownColor);
        }
        return marks;
    };
    EXPECT_EQ(highlighted(), (std::vector<bool>{false, true, false}));
    m_container->shown = {"S1", "S3.1"};
    m_strip->UpdateButtons();
    EXPECT_EQ(highlighted(), (std::vector<bool>{true, false, true}));
}

TEST_F(ButtonsTest, EveryButtonOpensItsImage) {
    Show(MakeStudy("CR", "1.7", {MakeSeries("CR", "CR", "", DocumentsAt("CR", 151, kMissing))}));
    const auto buttons = m_strip->GetButtons();
    ASSERT_EQ(buttons.size(), 151u);
    m_container->shown = {"CR.150"};
    buttons[149]->click();
    auto* view = static_cast<RecordingView*>(m_container->GetView(0));
    ASSERT_TRUE(view->Item().has_value());
    EXPECT_EQ(view->Item()->m_strSOPInstanceUID.str(), "CR.150");
    // The click updates the highlights.
    EXPECT_FALSE(buttons[149]->HasDefaultColors());
    EXPECT_TRUE(buttons[0]->HasDefaultColors());
}

// An image view that is a widget, as the module's views are.
class WidgetView : public QWidget, public RecordingView {};

TEST_F(ButtonsTest, ADropOnTheOtherViewersViewOpensTheItemThere) {
    Show(MakeStudy("D", "1.8", {MakeSeries("S1", "CT", "", DocumentsAt("S1", 2, kMissing))}));
    RecordingFrame otherFrame;
    ShownContainer other;
    other.m_nViewerId = 2;
    other.m_pFrame = &otherFrame;
    other.m_pPatientList = &m_list;
    other.SetViewFactory([](const RECT&, QWidget*) { return std::make_unique<RecordingView>(); });
    const RECT rect{0, 0, 401, 301};
    other.SetLayout(1, &rect);

    WidgetView otherView;
    otherView.SetContainer(&other);
    QWidget inside(&otherView);
    WidgetView ownView;
    ownView.SetContainer(m_container.get());
    QWidget notAView;

    struct Case {
        const char* name;
        QWidget* target;
        QWidget* source;
        int otherThumbnails; // the other frame fills its strip only for the other viewer
    } cases[] = {
        {"not a view", &notAView, m_strip.get(), 0},
        {"nothing", nullptr, m_strip.get(), 0},
        {"source not a strip", &inside, &notAView, 0},
        {"own viewer", &ownView, m_strip.get(), 0},
        {"other viewer, child of the view", &inside, m_strip.get(), 1},
    };
    for (const Case& c : cases) {
        otherFrame.thumbnailsShown = 0;
        m_strip->OnButtonDropped(0, c.source, c.target);
        EXPECT_EQ(otherFrame.thumbnailsShown, c.otherThumbnails) << c.name;
    }
    // The views given the series must not be fed after they are gone.
    m_container->StopImageSetLoaders();
    other.DestroyViews();
}

} // namespace
