/*
 * Runs the push (or DICOM print) dialog: the sender's AE title, a sorted list of saved
 * destinations, and the recipient's AE title, IPv4 address and port. SEND starts a worker thread.
 * Saved destinations are kept in m_DestinationMap (name to text) and mirrored in the combo box
 * after a leading " " manual item. OnInitDialog fills them from the registry or from the
 * destinations it is given, and OnCancel writes back the list, the last name chosen and, when none
 * is chosen, the typed entry. OnSend hands a PushRequest, with this dialog and the progress window
 * as message targets, to the thread. OnMessage then records the result and calls OnPushEnded,
 * which joins the thread, drops the request and the progress window and reports the outcome. While
 * sending, SEND and Close are disabled and closing is refused.
 */
#include "CPushDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "CIpAddressCtrl.h"
#include "CProgressDlg.h"
#include "DialogLayout.h"
#include "DialogUnits.h"
#include "platform/MessageBox.h"
#include "sources/loader/WaitCursor.h"
#include "sources/push/PushDestination.h"
#include "support/CBXRegistry.h"
#include "support/ControlId.h"
#include "support/TextUtils.h"
#include "support/controls/ButtonBitmap.h"
#include "support/controls/CNewLabel.h"

namespace {

constexpr UINT kTemplateId = 50093;
constexpr int kListedFailures = 7;
constexpr UINT kCloseBitmap = 50110;
constexpr UINT kSendBitmap = 50111;

// Returns the widget so that creating it and giving it an id fit in one expression.
template <class Widget> Widget* WithId(Widget* widget, UINT id) {
    SetDlgCtrlID(widget, id);
    return widget;
}

// A bold field label, as large as its text and at least widthUnits x 8 units.
CNewLabel* MakeLabel(QWidget* parent, UINT id, const char* text, int widthUnits) {
    auto* label = WithId(new CNewLabel(parent), id);
    label->SetText(text).SetFontBold(true).SetAlignment(CNewLabel::kAlignLeft |
                                                        CNewLabel::kAlignVCenter);
    FitLabelToText(label, widthUnits, 8);
    return label;
}

// A button at least the template's size and as large as its text and picture.
QPushButton* MakeButton(QWidget* parent, UINT id, const char* text, int widthUnits,
                        int heightUnits) {
    auto* button = WithId(new QPushButton(text, parent), id);
    button->setMinimumSize(DialogUnitsX(widthUnits), DialogUnitsY(heightUnits));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return button;
}

// An input field at least the template's width and its natural height.
template <class Widget> Widget* MakeField(Widget* field, UINT id, int widthUnits) {
    field->setMinimumWidth(DialogUnitsX(widthUnits));
    return WithId(field, id);
}

// Both conversions go through std::string, which QString reads and writes as UTF-8.
QString ToQt(const CString& text) {
    return QString::fromStdString(text.str());
}

CString FromQt(const QString& text) {
    return CString(text.toStdString());
}

} // namespace

CPushDlg::CPushDlg(IDoPush* pusher, std::vector<CString> files, CString registryKey,
                   std::vector<CString> destinations, bool printMode, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_bPrintMode(printMode), m_Files(std::move(files)),
      m_GivenDestinations(std::move(destinations)), m_pPusher(pusher),
      m_strRegistryKey(std::move(registryKey)) {
    // One grid lays the dialog out by its texts, the template's sizes being the least. The
    // group boxes lie under the cells of their controls, which stay children of the dialog.
    QGridLayout* grid = MakeDialogGrid(this);
    auto* sender = new QGroupBox("Sender", this);
    auto* recipient = new QGroupBox("Recipient", this);
    // Sender spans rows 0 to 2 and Recipient rows 3 to 7, both across all five columns; the
    // controls sit in columns 1 to 3 on top of them.
    grid->addWidget(sender, 0, 0, 3, 5);
    grid->addWidget(recipient, 3, 0, 5, 5);
    // Rows 0 and 3 are the boxes' top rows; giving them the box's top margin keeps the box titles
    // clear of the controls. Rows 2 and 7 are each box's bottom gap, and columns 0 and 4 are the
    // side insets.
    for (const int row : {0, 3}) {
        grid->setRowMinimumHeight(row, sender->contentsMargins().top());
    }
    for (const int row : {2, 7}) {
        grid->setRowMinimumHeight(row, DialogUnitsY(2));
    }
    grid->setColumnMinimumWidth(0, DialogUnitsX(17));
    grid->setColumnMinimumWidth(4, DialogUnitsX(18));

    m_LabelAETitle = MakeLabel(this, 50098, "AE Title:", 62);
    m_pCallingAE = MakeField(new QLineEdit(this), 50099, 167);
    grid->addWidget(m_LabelAETitle, 1, 1);
    grid->addWidget(m_pCallingAE, 1, 2);

    m_pDestinations = MakeField(new QComboBox(this), 50100, 167);
    // Long names do not widen the dialog; the open list shows them whole.
    m_pDestinations->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pDelete = MakeButton(this, 50101, "Delete", 50, 14);
    grid->addWidget(m_pDestinations, 4, 2);
    grid->addWidget(m_pDelete, 4, 3);
    m_LabelRemoteAE = MakeLabel(this, 50102, "Remote AE Title", 74);
    m_pCalledAE = MakeField(new QLineEdit(this), 50103, 167);
    grid->addWidget(m_LabelRemoteAE, 5, 1);
    grid->addWidget(m_pCalledAE, 5, 2);
    m_LabelIpAddress = MakeLabel(this, 50104, "IP Address", 74);
    m_pIpAddress = MakeField(new CIpAddressCtrl(this), 50105, 100);
    m_LabelPort = MakeLabel(this, 50106, "Port No.", 33);
    m_pPort = MakeField(new QLineEdit(this), 50107, 31);
    // The port field is fixed at the larger of the template width and the width of five digits.
    m_pPort->setFixedWidth(std::max(m_pPort->minimumWidth(), DigitsFieldWidth(*m_pPort, 5)));
    m_pSave = MakeButton(this, 50108, "Save", 50, 14);
    auto* address = new QHBoxLayout;
    address->setSpacing(DialogUnitsX(2));
    address->addWidget(m_pIpAddress);
    address->addWidget(m_LabelPort);
    address->addWidget(m_pPort);
    grid->addWidget(m_LabelIpAddress, 6, 1);
    grid->addLayout(address, 6, 2);
    grid->addWidget(m_pSave, 6, 3);
    // Digits only; the range is checked by SEND, so 0 and 65536 can be typed.
    m_pPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), m_pPort));

    m_pSend = MakeButton(this, 50109, "SEND", 60, 22);
    m_pSend->setDefault(true);
    // IDCANCEL gives Close the cancel id.
    m_pClose = MakeButton(this, IDCANCEL, "Close", 60, 22);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(DialogUnitsX(22));
    commands->addStretch(1);
    commands->addWidget(m_pSend);
    commands->addWidget(m_pClose);
    commands->addStretch(1);
    // Row 8 spans every column; the stretches on both sides centre the two buttons.
    grid->addLayout(commands, 8, 0, 1, 5);

    m_LabelAETitle->SetTextColor(RGB(0, 128, 128));
    for (CNewLabel* label : {m_LabelRemoteAE, m_LabelIpAddress, m_LabelPort}) {
        label->SetTextColor(RGB(0, 0, 255));
    }

    connect(m_pSend, &QPushButton::clicked, this, &CPushDlg::OnSend);
    connect(m_pClose, &QPushButton::clicked, this, &CPushDlg::reject);
    connect(m_pSave, &QPushButton::clicked, this, &CPushDlg::OnSave);
    connect(m_pDelete, &QPushButton::clicked, this, &CPushDlg::OnDelete);
    // activated is emitted only for a choice the user makes, not for setCurrentIndex, so code that
    // selects an item calls OnSelChange itself.
    connect(m_pDestinations, &QComboBox::activated, this, &CPushDlg::OnSelChange);
    // Only typing makes the entry manual; the dialog's own fills use setText, which does not
    // report an edit, so a chosen destination stays chosen. The " " item is found by its text:
    // Delete may have removed it, and then nothing is selected, which counts as manual too.
    connect(m_pCalledAE, &QLineEdit::textEdited, this,
            [this] { m_pDestinations->setCurrentIndex(m_pDestinations->findText(" ")); });
}

CPushDlg::~CPushDlg() {
    DetachTarget();
    // A performer waiting for the progress window (on this thread) gives up once the event
    // is set, so the join below cannot wait for this thread itself.
    m_hStopEvent.Set();
    if (m_hPushThread.joinable()) {
        m_hPushThread.join();
    }
}

BOOL CPushDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    setWindowTitle(m_bPrintMode ? "DICOM Print" : "Push Study");
    SetButtonBitmap(m_pClose, kCloseBitmap, RGB(255, 0, 0));
    SetButtonBitmap(m_pSend, kSendBitmap, RGB(255, 0, 0));
    m_pDestinations->addItem(" ");
    m_pIpAddress->SetAddress(127, 0, 0, 1);

    const DestinationValueNames names = GetDestinationValueNames(m_bPrintMode);
    CBXRegistry registry(HKEY_CURRENT_USER, m_strRegistryKey, true, false);
    std::string list;
    if (m_GivenDestinations.empty()) {
        list = registry.GetString(names.list, "");
    } else {
        for (const CString& text : m_GivenDestinations) {
            list += (list.empty() ? "" : kDestinationListSeparator) + text.str();
        }
        m_pDelete->setEnabled(false);
        m_pSave->setEnabled(false);
    }
    for (const SavedDestination& saved : ParseDestinationList(list)) {
        AddDestination(saved.name, saved.text);
    }

    const std::string last = registry.GetString(names.last, "");
    const std::string manual = registry.GetString(names.manual, "");
    // The first item whose text begins with last, compared without case, is chosen; "PACS" picks
    // "pacs2" when it comes first. With no match, index 1 is chosen (the first destination after "
    // "), or nothing when the list holds only " ".
    if (!last.empty()) {
        int found = -1;
        for (int i = 0; i < m_pDestinations->count() && found < 0; ++i) {
            const std::string item = m_pDestinations->itemText(i).toStdString();
            if (item.size() >= last.size() &&
                EqualsNoCaseAscii(item.substr(0, last.size()), last)) {
                found = i;
            }
        }
        SelectIndex(found >= 0 ? found : 1);
        OnSelChange();
    }
    if (!m_GivenDestinations.empty() && last.empty() && manual.empty()) {
        SelectIndex(1);
        OnSelChange();
    }
    // OnCancel stores the manual entry only when no name was chosen, so normally only one of last
    // and manual is set. The address is replaced only when it parses.
    const std::vector<std::string> fields = SplitDestinationText(manual);
    if (fields.size() >= 3) {
        m_strCalledAE = fields[0];
        m_nPort = StringToInt(fields[2]);
        if (const auto octets = ParseDestinationAddress(fields[1])) {
            m_pIpAddress->SetAddress(*octets);
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CPushDlg::LoadControls() {
    m_pCallingAE->setText(ToQt(m_strCallingAE));
    m_pCalledAE->setText(ToQt(m_strCalledAE));
    m_pPort->setText(QString::number(m_nPort));
}

void CPushDlg::SaveControls() {
    m_strCallingAE = FromQt(m_pCallingAE->text());
    m_strCalledAE = FromQt(m_pCalledAE->text());
    // Blank reads 0; the edit holds at most five digits.
    m_nPort = m_pPort->text().toInt();
}

// The " " item and any name not in the map leave the fields unchanged, and so does text with fewer
// than three fields. An address that does not parse becomes 127.0.0.1. setText reports no edit, so
// the chosen item stays selected.
void CPushDlg::OnSelChange() {
    const CString name = FromQt(m_pDestinations->currentText());
    const auto found = m_DestinationMap.find(name);
    if (name.IsEmpty() || found == m_DestinationMap.end()) {
        return;
    }
    const std::vector<std::string> fields = SplitDestinationText(found->second.str());
    if (fields.size() < 3) {
        return;
    }
    m_strCalledAE = fields[0];
    m_nPort = StringToInt(fields[2]);
    m_pIpAddress->SetAddress(
        ParseDestinationAddress(fields[1]).value_or(std::array<int, 4>{127, 0, 0, 1}));
    m_pCalledAE->setText(ToQt(m_strCalledAE));
    m_pPort->setText(QString::number(m_nPort));
}

// The called AE title is the name. An item equal to it without regard to case ("PACS" against
// "pacs") stops the save. The new item is then found again by an exact, case-sensitive match.
void CPushDlg::OnSave() {
    UpdateData(TRUE);
    const QString title = ToQt(m_strCalledAE);
    if (m_pDestinations->findText(title, Qt::MatchFixedString) >= 0) {
        return; // an existing name is left unchanged
    }
    AddDestination(m_strCalledAE, MakeDestinationText(m_strCalledAE, CurrentIpText(), m_nPort));
    SelectIndex(m_pDestinations->findText(title, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void CPushDlg::OnDelete() {
    const int index = m_pDestinations->currentIndex();
    // The " " item has text, so it can be deleted too.
    if (index < 0 || m_pDestinations->itemText(index).isEmpty()) {
        return;
    }
    const CString name = FromQt(m_pDestinations->itemText(index));
    m_pDestinations->removeItem(index);
    // The list would move to a neighbour without showing its fields; nothing stays selected,
    // so that Close keeps the fields as the manual entry.
    m_pDestinations->setCurrentIndex(-1);
    m_pDestinations->setFocus();
    m_DestinationMap.erase(name);
}

// A map that is empty leaves the stored list as it was.
void CPushDlg::OnCancel() {
    if (IsSending()) {
        return;
    }
    UpdateData(TRUE);
    const DestinationValueNames names = GetDestinationValueNames(m_bPrintMode);
    CBXRegistry registry(HKEY_CURRENT_USER, m_strRegistryKey, true, false);
    if (m_GivenDestinations.empty()) {
        CString list;
        for (const auto& [name, text] : m_DestinationMap) {
            list += (list.IsEmpty() ? CString() : CString(kDestinationListSeparator)) + text;
        }
        if (!list.IsEmpty()) {
            registry.SetString(names.list, list);
        }
    }
    // The selected text is trimmed, so choosing " " stores an empty last name and the typed entry
    // as manual.
    CString last =
        m_pDestinations->currentIndex() >= 0 ? FromQt(m_pDestinations->currentText()) : CString();
    last.Trim();
    registry.SetString(names.last, last);
    registry.SetString(names.manual,
                       last.IsEmpty() ? MakeDestinationText(m_strCalledAE, CurrentIpText(), m_nPort)
                                      : CString());
    CBXToolTipDialog::OnCancel();
}

void CPushDlg::closeEvent(QCloseEvent* event) {
    if (IsSending()) {
        event->ignore();
        return;
    }
    CBXToolTipDialog::closeEvent(event);
}

// The result is reset to -1, so a run that ends without a result message is reported as
// terminated. Ports 0 and 65536 are both rejected, and only a fully blank address is refused. The
// set drops duplicate files and keeps them in order.
void CPushDlg::OnSend() {
    if (IsSending()) {
        return;
    }
    m_nPushResult = -1;
    UpdateData(TRUE);
    if (m_nPort < 1 || m_nPort > 65535) {
        platform::ShowMessageBox("Port Number is invalid");
        return;
    }
    if (m_pIpAddress->IsBlank()) {
        platform::ShowMessageBox("IP Address is invalid");
        return;
    }
    const std::string host = FormatDestinationAddress(m_pIpAddress->GetAddress());
    {
        // A long file list takes a moment to sort into the set.
        ScopedWaitCursor cursor;
        m_FilesToSend.clear();
        m_FilesToSend.insert(m_Files.begin(), m_Files.end());
    }
    if (m_FilesToSend.empty()) {
        platform::ShowMessageBox("No file(s) to send.");
        return;
    }
    m_pProgressDlg = std::make_unique<CProgressDlg>(this, static_cast<int>(m_FilesToSend.size()));
    m_pProgressDlg->show();

    // The stop event is reset before the request is built, so a stop left set by an earlier run
    // does not end the new one.
    m_hStopEvent.Reset();
    m_pPushRequest =
        std::make_unique<PushRequest>(TargetRef(), m_pProgressDlg->TargetRef(), &m_hStopEvent,
                                      &m_FilesToSend, host, static_cast<std::int32_t>(m_nPort));
    m_pPushRequest->m_strCallingAE = m_strCallingAE;
    m_pPushRequest->m_strCalledAE = m_strCalledAE;
    m_pPushRequest->m_nStepMsg = PushStepMessage();
    m_pPushRequest->m_nAddStringMsg = PushAddStringMessage();
    m_pPushRequest->m_pPusher = m_pPusher;
    SetSending(true);
    m_hPushThread = std::thread(PushThreadProc, m_pPushRequest.get());
    if (!m_pPusher) {
        // The worker ends at once without its messages: end here, as with no result.
        OnPushEnded();
    }
}

LRESULT CPushDlg::OnMessage(const platform::Message& message) {
    if (message.id == PushResultMessage()) {
        // Any nonzero wParam counts as success.
        m_nPushResult = message.wParam != 0 ? 1 : 0;
    } else if (message.id == PushTerminatedMessage()) {
        OnPushEnded();
    }
    return 0;
}

void CPushDlg::OnPushEnded() {
    // The join comes before the request is reset, because the worker was given the request's
    // address.
    if (m_hPushThread.joinable()) {
        m_hPushThread.join();
    }
    // The performer names the files it did not send; one that names none leaves the dialog
    // nothing better than the whole set.
    PushFileSet failed;
    if (m_pPushRequest) {
        failed = std::move(m_pPushRequest->m_FailedFiles);
    }
    m_pPushRequest.reset();
    m_hStopEvent.Reset();
    m_pProgressDlg.reset();
    SetSending(false);
    // The failed set is moved out before the request is dropped.
    platform::ShowMessageBox(
        MakePushOutcomeText(m_nPushResult, failed.empty() ? m_FilesToSend : failed));
}

void CPushDlg::SetSending(bool sending) {
    m_pSend->setEnabled(!sending);
    m_pClose->setEnabled(!sending);
}

void CPushDlg::AddDestination(const CString& name, const CString& text) {
    // emplace fails for a name already in the map, and the combo box is then left alone, which
    // keeps the two in step.
    if (m_DestinationMap.emplace(name, text).second) {
        InsertSorted(ToQt(name));
    }
}

// The new name goes after every item that compares less than or equal to it, so equal names keep
// their insertion order. " " sorts before letters and digits. Example: " ", "alpha", "Gamma" take
// "beta" at index 2.
int CPushDlg::InsertSorted(const QString& name) {
    // The list sorts as a sorted drop-down does: without regard to case, " " first.
    int index = 0;
    while (index < m_pDestinations->count() &&
           CompareNoCaseAscii(m_pDestinations->itemText(index).toStdString(), name.toStdString()) <=
               0) {
        ++index;
    }
    m_pDestinations->insertItem(index, name);
    return index;
}

void CPushDlg::SelectIndex(int index) {
    // An index past the end selects nothing.
    m_pDestinations->setCurrentIndex(index < m_pDestinations->count() ? index : -1);
}

CString CPushDlg::CurrentIpText() const {
    return CString(FormatDestinationAddress(m_pIpAddress->GetAddress()));
}

// A result of 1 is success and -1 is termination; any other value lists the files, each followed
// by ",\n". At most seven are listed: with eight or more files, "...\n" follows the seventh, and
// with exactly seven the loop ends before it.
CString MakePushOutcomeText(int result, const PushFileSet& files) {
    if (result == 1) {
        return "Image(s) has been pushed succesfully.";
    }
    if (result == -1) {
        return "Push process terminated unexpectedly.";
    }
    CString text = "Failed to push image(s):\n";
    int listed = 0;
    for (const CString& file : files) {
        if (listed == kListedFailures) {
            text += "...\n";
            break;
        }
        text += file + ",\n";
        ++listed;
    }
    return text;
}
