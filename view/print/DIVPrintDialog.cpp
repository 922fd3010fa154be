#include "view/print/DIVPrintDialog.h"

#include <utility>

#include <QAbstractPrintDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <optional>

namespace {

bool ShowQtPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

DIVPrintDialogHandler& Handler() {
    static DIVPrintDialogHandler handler = ShowQtPrintDialog;
    return handler;
}

DIVPrintDialogHandler& SetupHandler() {
    static DIVPrintDialogHandler handler = ShowQtPrintDialog;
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
    QPrinter printer(QPrinter::HighResolution);
    DIVApplyPrinterSetup(printer);
    if (!SetupHandler()(printer, parent)) {
        return false;
    }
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
