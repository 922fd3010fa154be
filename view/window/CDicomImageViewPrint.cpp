// Printing and the clipboard copy of CDicomImageView: both take the picture the view paints,
// overlays included.
#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QPainter>
#include <QPrinter>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "view/DIVModule.h"
#include "view/print/DIVPrintDialog.h"
#include "view/print/DIVPrintLayout.h"
#include "view/window/CDicomImageView.h"

namespace {

// Whether the print dialog left a printer to print on: a printer of the system, or a file. With
// no printer installed the dialog leaves a PDF output without a file, which counts as none.
bool HasPrinterToPrintOn(const QPrinter& printer) {
    // A print to the native system needs a printer name, and any other output format needs a file
    // name.
    if (!printer.isValid()) {
        return false;
    }
    return printer.outputFormat() == QPrinter::NativeFormat ? !printer.printerName().isEmpty()
                                                            : !printer.outputFileName().isEmpty();
}

} // namespace

void CDicomImageView::PrintBackBuffer(QPainter& painter, const QRect& rect) {
    if (m_backBuffer.isNull() || rect.isEmpty()) {
        return;
    }
    // save and restore keep the smoothing hint from reaching later drawing on the same painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The screen picture is scaled into the printed rectangle.
    painter.drawImage(rect, m_backBuffer);
    painter.restore();
}

// Returns 1 once the page is printed, else 0. The dialog is run first, then the painter is opened
// on the printer. The layout comes from the printer's facts and the view's size. The header,
// footer and frame are drawn, and then the freshly painted view.
int CDicomImageView::PrintImage() {
    if (!m_stack.GetCurrentItem()) {
        platform::ShowMessageBox("Operation failed (no data)");
        return 0;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("zentrovia Print Output Copy"));
    DIVApplyPrinterSetup(printer);
    if (!DIVRunPrintDialog(printer, this)) {
        return 0;
    }
    const bool hasPrinter = HasPrinterToPrintOn(printer);
    if (!hasPrinter) {
        platform::ShowMessageBox("Buy a printer!");
    }
    // The screen's vertical DPI goes into the printer facts, so the layout can relate view pixels
    // to printer units.
    const int screenDpiY = logicalDpiY();
    QPainter painter;
    if (!hasPrinter || !painter.begin(&printer)) {
        platform::ShowMessageBox("Printer wouldn't initalize");
        return 0;
    }
    const DIVPrinterFacts facts = DIVReadPrinterFacts(printer, screenDpiY);
    const DIVPrintLayout layout = DIVComputePrintLayout(facts, width(), height());

    QFont font(QString::fromLatin1(g_DIVOverlayFontFace));
    // The font is at least 1 pixel high.
    font.setPixelSize(std::max(layout.fontHeight, 1));
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, layout.penWidth));
    painter.setBrush(Qt::NoBrush);

    const IContainerData* record = m_stack.GetContainerData();
    if (record && !record->m_strPatientName.IsEmpty()) {
        const QString header =
            QStringLiteral("Patient Name: ") + ToQString(record->m_strPatientName);
        painter.drawText(QRect(layout.headerText, QSize(layout.right - layout.headerText.x(),
                                                        layout.fontHeight + layout.millimetre)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, header);
    }
    painter.drawRect(layout.header);

    // The millimetre, in printer units, pads the footer text inside its frame.
    const int m = layout.millimetre;
    const QRect footerText(QPoint(layout.left + m, layout.footerTextY),
                           QPoint(layout.right - m, layout.footerTextY + layout.fontHeight + m));
    painter.drawText(footerText, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     DIVPrintedOnText(platform::LocalNowMs()));
    painter.drawText(footerText, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("Page 1 of 1"));
    painter.drawRect(layout.footer);

    painter.drawRect(layout.pictureFrame);
    // The view is painted again, so the page shows its current state with overlays.
    PaintBackBuffer();
    PrintBackBuffer(painter, layout.picture);
    // end() returns false when the output could not be finished.
    if (!painter.end()) {
        platform::ShowMessageBox("Fails to print bitmap");
        return 0;
    }
    return 1;
}

int CDicomImageView::CopyToClipboard() {
    if (!m_stack.GetCurrentItem()) {
        platform::ShowMessageBox("Operation failed (no data)");
        return 0;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return 0;
    }
    // What the window shows, painted afresh (a hidden window may never have painted).
    PaintBackBuffer();
    // QImage::copy makes its own image at the widget's size, so later paints leave the clipboard
    // content unchanged.
    clipboard->setImage(m_backBuffer.copy(0, 0, width(), height()));
    return 1;
}
