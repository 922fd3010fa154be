#include "view/print/DIVPrintDialog.h"

#include <utility>

#include <QAbstractPrintDialog>
#include <QPrintDialog>
#include <QPrinter>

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

} // namespace

bool DIVRunPrintDialog(QPrinter& printer, QWidget* parent) {
    return Handler()(printer, parent);
}

DIVScopedPrintDialogHandler::DIVScopedPrintDialogHandler(DIVPrintDialogHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

DIVScopedPrintDialogHandler::~DIVScopedPrintDialogHandler() {
    Handler() = std::move(m_previous);
}
