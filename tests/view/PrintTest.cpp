// Printing a view to a PDF file through the print dialog's seam, the page geometry, and the
// clipboard copy.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/common/TestEnvironment.h"
#include "view/print/DIVPrintDialog.h"
#include "view/print/DIVPrintLayout.h"

namespace {

// The content streams of a PDF file, inflated.
std::vector<QByteArray> InflatedStreams(const QByteArray& pdf) {
    // Finds each "stream" keyword, skips the CR and/or LF that follows it, and inflates the bytes
    // up to "endstream" with zlib; streams that do not inflate are left out.
    std::vector<QByteArray> streams;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = pdf.indexOf("stream", from);
        if (start < 0) {
            break;
        }
        // 6 is the length of "stream".
        qsizetype data = start + 6;
        if (data < pdf.size() && pdf[data] == '\r') {
            ++data;
        }
        if (data < pdf.size() && pdf[data] == '\n') {
            ++data;
        }
        const qsizetype end = pdf.indexOf("endstream", data);
        if (end < 0) {
            break;
        }
        // 9 is the length of "endstream", so the next search starts past it.
        from = end + 9;
        // A 4 MiB buffer; uncompress writes the inflated length back into size, which then trims
        // out, and a stream that would not fit returns an error and is dropped.
        QByteArray out(4 << 20, '\0');
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(pdf.constData() + data),
                       static_cast<uLong>(end - data)) == Z_OK) {
            out.resize(static_cast<qsizetype>(size));
            streams.push_back(out);
        }
    }
    return streams;
}

TEST(PrintLayout, PlacesThePictureAtTheTopOfItsAreaCentredHorizontally) {
    // 800 dpi: margins 100, a millimetre 31, a 12-pixel line 100; the picture area inside is
    // 4000 x 5000 printer pixels.
    DIVPrinterFacts facts{800, 800, 0, 0, 4262, 5724, 96};
    // Expected values follow from those facts: the header is one line plus a millimetre high (231
    // = 100 + 131), the footer is 131 high, and the frame reaches two millimetres (62) below the
    // picture.
    const DIVPrintLayout wide = DIVComputePrintLayout(facts, 800, 600);
    EXPECT_EQ(wide.millimetre, 31);
    EXPECT_EQ(wide.fontHeight, 100);
    EXPECT_EQ(wide.penWidth, 3);
    EXPECT_EQ(wide.picture, QRect(131, 362, 4000, 3000));
    EXPECT_EQ(wide.header, QRect(QPoint(100, 100), QPoint(4162, 231)));
    EXPECT_EQ(wide.footer, QRect(QPoint(100, 5624 - 131), QPoint(4162, 5624)));
    EXPECT_EQ(wide.pictureFrame, QRect(QPoint(100, 331), QPoint(4162, 331 + 3000 + 62)));
    // The tall 600 x 800 view is limited by height: 5000 / 800 = 6.25, so it is 3750 wide and
    // centred with (4000 - 3750) / 2 = 125 extra on the left.
    const DIVPrintLayout tall = DIVComputePrintLayout(facts, 600, 800);
    EXPECT_EQ(tall.picture, QRect(131 + 125, 362, 3750, 5000));
    // A view of zero width yields an empty picture rectangle rather than a division result.
    EXPECT_TRUE(DIVComputePrintLayout(facts, 0, 600).picture.isEmpty());
}

TEST(PrintLayout, TheFooterDateUsesATwelveHourClock) {
    const auto at = [](int hour, int minute) {
        // The hour is given on a 24-hour clock, and the expectations show 0 printed as 12 AM and
        // 12 as 12 PM.
        SYSTEMTIME t{};
        t.wYear = 2024;
        t.wMonth = 1;
        t.wDay = 31;
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        return platform::SystemTimeToLocalMs(t);
    };
    EXPECT_EQ(DIVPrintedOnText(at(14, 5)), "Printed on 01/31/2024 at 02:05 PM");
    EXPECT_EQ(DIVPrintedOnText(at(0, 30)), "Printed on 01/31/2024 at 12:30 AM");
    EXPECT_EQ(DIVPrintedOnText(at(12, 0)), "Printed on 01/31/2024 at 12:00 PM");
}

class Printing : public ViewFixture {
protected:
    // Loads the small CT image into the fixture's view and waits for that one load to finish.
    void Load() {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(testenv::PydicomFile("CT_small.dcm").c_str(), "", "");
        view->LoadImage(&item, &image, FALSE, "");
        ASSERT_TRUE(WaitLoaded(1));
    }
    // A dialog that prints to a PDF file, counting how often it is asked.
    DIVPrintDialogHandler ToPdf(const std::string& path, bool accept = true) {
        // Captures this so asked counts on the fixture; the return value plays the role of the
        // dialog's accept or cancel.
        return [this, path, accept](QPrinter& printer, QWidget*) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(path));
            return accept;
        };
    }
    int asked = 0;
};

TEST_F(Printing, PrintsTheViewOnOnePageOfAPdfFile) {
    Load();
    const std::string path = testenv::MakeTempDir("print") + "/page.pdf";
    DIVScopedPrintDialogHandler dialog(ToPdf(path));
    platform::ScriptedMessageBoxes boxes;
    // PrintImage returns 1 when a page was printed; no message box may appear.
    EXPECT_EQ(Window().PrintImage(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.Shown().empty());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const QString text = QString::fromLatin1(pdf);
    // The lookahead keeps the /Pages tree node out of the count, so this checks for exactly one
    // page object.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), 1);
    // The view's picture goes in as one image, placed where the page layout says: the scale
    // and position in printer pixels come right before the image's own unit square.
    QPrinter same(QPrinter::HighResolution);
    same.setOutputFormat(QPrinter::PdfFormat);
    const DIVPrintLayout layout = DIVComputePrintLayout(
        DIVReadPrinterFacts(same, Window().logicalDpiY()), Window().width(), Window().height());
    // The first cm operator carries the scale and the translation, the second the image's pixel
    // width and negated height, so scale times pixels gives the placed size.
    const QRegularExpression placed(
        QStringLiteral("([-\\d.]+) 0 0 ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) cm\\s+(\\d+) 0 0 -(\\d+) 0 "
                       "\\d+ cm /Im\\d+\\s+Do"));
    int images = 0;
    for (const QByteArray& stream : InflatedStreams(pdf)) {
        const QString content = QString::fromLatin1(stream);
        for (auto match = placed.globalMatch(content); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            ++images;
            EXPECT_NEAR(m.captured(3).toDouble(), layout.picture.left(), 1.0);
            EXPECT_NEAR(m.captured(4).toDouble(), layout.picture.top(), 1.0);
            EXPECT_NEAR(m.captured(1).toDouble() * m.captured(5).toDouble(), layout.picture.width(),
                        1.0);
            EXPECT_NEAR(m.captured(2).toDouble() * m.captured(6).toDouble(),
                        layout.picture.height(), 1.0);
            // The embedded image is as many pixels wide as the window.
            EXPECT_EQ(m.captured(5).toInt(), Window().width());
        }
    }
    EXPECT_EQ(images, 1);
}

TEST_F(Printing, AnEmptyViewPrintsNothingAndSaysSo) {
    const std::string path = testenv::MakeTempDir("print") + "/none.pdf";
    DIVScopedPrintDialogHandler dialog(ToPdf(path));
    platform::ScriptedMessageBoxes boxes;
    // With nothing loaded the print stops before asking the dialog, shows one message and writes
    // no file.
    EXPECT_EQ(view->Print(), 0);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Operation failed (no data)");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(Printing, ACancelledDialogPrintsNothing) {
    Load();
    const std::string path = testenv::MakeTempDir("print") + "/cancelled.pdf";
    DIVScopedPrintDialogHandler dialog(ToPdf(path, false));
    platform::ScriptedMessageBoxes boxes;
    EXPECT_EQ(Window().PrintImage(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// Without a printer installed, the print dialog leaves a PDF output with no file to write:
// there is nothing to print on, and both boxes say so.
TEST_F(Printing, WithoutAPrinterItSaysBuyAPrinter) {
    Load();
    // An empty output file name stands for a dialog left without a printer.
    DIVScopedPrintDialogHandler dialog([this](QPrinter& printer, QWidget*) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
        return true;
    });
    platform::ScriptedMessageBoxes boxes;
    EXPECT_EQ(Window().PrintImage(), 0);
    EXPECT_EQ(asked, 1);
    std::vector<std::string> shown;
    for (const auto& box : boxes.Shown()) {
        shown.push_back(box.text.str());
    }
    // Both messages are expected in this order.
    EXPECT_EQ(shown, (std::vector<std::string>{"Buy a printer!", "Printer wouldn't initalize"}));
}

// Print Setup only chooses the printer for later prints: the dialog it shows is titled so and
// confirms with OK, never offering to print. Cancelled, it keeps nothing.
TEST(PrintSetup, TheSetupDialogConfirmsAndDoesNotPrint) {
    // Clears any printer choice kept from earlier tests.
    DIVResetPrinterSetup();
    QString title;
    QStringList buttons;
    bool seen = false;
    // The zero-delay timer runs inside the modal dialog's event loop, records its title and
    // visible buttons, then closes it, which the dialog reports as not accepted.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            return;
        }
        seen = true;
        title = dialog->windowTitle();
        for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
            for (const QAbstractButton* button : box->buttons()) {
                if (button->isVisible()) {
                    buttons << button->text().remove('&');
                }
            }
        }
        dialog->close();
    });
    // Closing the dialog counts as cancelling, so nothing is kept and the result is false.
    EXPECT_FALSE(DIVRunPrintSetupDialog(nullptr));
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "Print Setup");
    EXPECT_TRUE(buttons.contains("OK")) << buttons.join(", ").toStdString();
    EXPECT_FALSE(buttons.contains("Print")) << buttons.join(", ").toStdString();

    // The print dialog itself still offers to print.
    QPrinter printer;
    buttons.clear();
    // Unlike the setup check, every button is recorded here, visible or not.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
                for (const QAbstractButton* button : box->buttons()) {
                    buttons << button->text().remove('&');
                }
            }
            dialog->close();
        }
    });
    EXPECT_FALSE(DIVRunPrintDialog(printer, nullptr));
    EXPECT_TRUE(buttons.contains("Print")) << buttons.join(", ").toStdString();
}

TEST_F(Printing, TheClipboardGetsTheViewsPicture) {
    platform::ScriptedMessageBoxes boxes;
    // Copying before anything is loaded fails with the same message as printing.
    EXPECT_EQ(Window().CopyToClipboard(), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Operation failed (no data)");
    Load();
    EXPECT_EQ(Window().CopyToClipboard(), 1);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), Window().size());
    const DIVViewSettings& s = Window().Settings();
    // The centre of the image area from the view settings, where the clipboard picture must match
    // a grab of the window.
    const QPoint centre(s.left + s.width / 2, s.top + s.height / 2);
    EXPECT_EQ(copied.pixel(centre), Window().grab().toImage().pixel(centre));
}

} // namespace
