// The print dialog behind one seam that tests can script: by default Qt's print dialog, in a
// test a handler that sets the printer up (for example to write a PDF file) and answers.
//
// User-interface thread only.
#pragma once

#include <functional>

class QPrinter;
class QWidget;

// Answers whether the user chose to print with printer set up as chosen.
using DIVPrintDialogHandler = std::function<bool(QPrinter& printer, QWidget* parent)>;

// Shows the print dialog for printer (all pages, no page range, no selection, no print to
// file); true when the user accepted.
bool DIVRunPrintDialog(QPrinter& printer, QWidget* parent);

// The printer set up with "Print Setup..." stays chosen for the rest of the run: each print
// starts from it. Copies the chosen printer, output, page layout, colour mode and copies into
// printer; nothing before a setup was accepted.
void DIVApplyPrinterSetup(QPrinter& printer);
// Shows the printer setup dialog over the chosen settings and keeps what the user accepts;
// true when accepted.
bool DIVRunPrintSetupDialog(QWidget* parent);
// Forgets the chosen settings (tests).
void DIVResetPrinterSetup();

// Replaces the dialog for the life of the object (tests).
class DIVScopedPrintDialogHandler {
public:
    explicit DIVScopedPrintDialogHandler(DIVPrintDialogHandler handler);
    ~DIVScopedPrintDialogHandler();
    DIVScopedPrintDialogHandler(const DIVScopedPrintDialogHandler&) = delete;
    DIVScopedPrintDialogHandler& operator=(const DIVScopedPrintDialogHandler&) = delete;

private:
    DIVPrintDialogHandler m_previous;
};

// Replaces the setup dialog for the life of the object (tests); same signature as the print
// dialog's handler.
class DIVScopedPrintSetupHandler {
public:
    explicit DIVScopedPrintSetupHandler(DIVPrintDialogHandler handler);
    ~DIVScopedPrintSetupHandler();
    DIVScopedPrintSetupHandler(const DIVScopedPrintSetupHandler&) = delete;
    DIVScopedPrintSetupHandler& operator=(const DIVScopedPrintSetupHandler&) = delete;

private:
    DIVPrintDialogHandler m_previous;
};
