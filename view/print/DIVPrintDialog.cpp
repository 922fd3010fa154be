/*
 * Reaches the print and print-setup dialogs through two replaceable handlers held in
 * function-local statics; DIVRunPrintDialog and DIVRunPrintSetupDialog call whichever one is
 * installed. The scoped classes swap a handler in and put the previous one back when destroyed, so
 * nested scopes unwind in reverse order. An accepted setup stores the printer's name, output
 * format, file, page layout, colour mode and copies in a PrinterSetup. DIVApplyPrinterSetup then
 * writes those onto any printer, including the setup dialog's own, so that dialog opens on the
 * last choice.
 */
#include "view/print/DIVPrintDialog.h"

#include <utility>

#include <QAbstractPrintDialog>
#include <QDialogButtonBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <optional>

namespace {

// Turns off print to file, the selection, page ranges and the current page, leaving only all
// pages.
void LimitOptions(QPrintDialog& dialog) {
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
}

bool ShowQtPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    LimitOptions(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// The same dialog, but it only chooses the printer for later prints: it is titled as a set-up
// and its accepting button confirms the choice instead of offering to print.
bool ShowQtPrintSetupDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    LimitOptions(dialog);
    dialog.setWindowTitle(QObject::tr("Print Setup"));
    // Every button box in the dialog is searched, and its Ok button, when it has one, is
    // relabelled.
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        if (QPushButton* accept = box->button(QDialogButtonBox::Ok)) {
            accept->setText(QObject::tr("OK"));
        }
    }
    return dialog.exec() == QDialog::Accepted;
}

// The handler is a function-local static, set to the Qt dialog on first use.
DIVPrintDialogHandler& Handler() {
    static DIVPrintDialogHandler handler = ShowQtPrintDialog;
    return handler;
}

DIVPrintDialogHandler& SetupHandler() {
    static DIVPrintDialogHandler handler = ShowQtPrintSetupDialog;
    return handler;
}

// What a setup chose; a QPrinter is not kept, so nothing of the print system outlives the
// application object.
struct PrinterSetup {
    QString printerName;
    QPrinter::OutputFormat format = QPrinter::NativeFormat;
    QString outputFile;
    QPageLayout layout;
    QPrinter::ColorMode colorMode = QPrinter::Color;
    int copies = 1;
};

std::optional<PrinterSetup>& ChosenSetup() {
    static std::optional<PrinterSetup> setup;
    return setup;
}

} // namespace

void DIVApplyPrinterSetup(QPrinter& printer) {
    const std::optional<PrinterSetup>& setup = ChosenSetup();
    if (!setup) {
        return;
    }
    // The printer name is applied only for native output, so a stored file output such as a PDF
    // keeps no printer name.
    if (setup->format == QPrinter::NativeFormat) {
        printer.setPrinterName(setup->printerName);
    }
    printer.setOutputFormat(setup->format);
    printer.setOutputFileName(setup->outputFile);
    printer.setPageLayout(setup->layout);
    printer.setColorMode(setup->colorMode);
    printer.setCopyCount(setup->copies);
}

bool DIVRunPrintSetupDialog(QWidget* parent) {
    // A fresh printer, seeded from any earlier setup, so the dialog opens on the previous choice.
    QPrinter printer(QPrinter::HighResolution);
    DIVApplyPrinterSetup(printer);
    if (!SetupHandler()(printer, parent)) {
        return false;
    }
    // Only an accepted dialog replaces the stored setup; a cancel keeps the earlier one.
    ChosenSetup() =
        PrinterSetup{printer.printerName(), printer.outputFormat(), printer.outputFileName(),
                     printer.pageLayout(),  printer.colorMode(),    printer.copyCount()};
    return true;
}

void DIVResetPrinterSetup() {
    ChosenSetup().reset();
}

bool DIVRunPrintDialog(QPrinter& printer, QWidget* parent) {
    return Handler()(printer, parent);
}

// std::exchange installs the new handler and keeps the old one for the destructor to restore.
DIVScopedPrintDialogHandler::DIVScopedPrintDialogHandler(DIVPrintDialogHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

DIVScopedPrintDialogHandler::~DIVScopedPrintDialogHandler() {
    Handler() = std::move(m_previous);
}

DIVScopedPrintSetupHandler::DIVScopedPrintSetupHandler(DIVPrintDialogHandler handler)
    : m_previous(std::exchange(SetupHandler(), std::move(handler))) {}

DIVScopedPrintSetupHandler::~DIVScopedPrintSetupHandler() {
    SetupHandler() = std::move(m_previous);
}
