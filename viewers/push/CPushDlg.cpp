#include "CPushDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "CIpAddressCtrl.h"
#include "CProgressDlg.h"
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

template <class Widget>
Widget* Place(Widget* widget, UINT id, int x, int y, int width, int height) {
    widget->setGeometry(DialogRect(x, y, width, height));
    if (id != 0) {
        SetDlgCtrlID(widget, id);
    }
    return widget;
}

CNewLabel* MakeLabel(QWidget* parent, UINT id, const char* text, int x, int y, int width) {
    auto* label = Place(new CNewLabel(parent), id, x, y, width, 8);
    label->SetText(text).SetFontBold(true);
    return label;
}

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
    setFixedSize(DialogUnitsX(362), DialogUnitsY(150));
    Place(new QGroupBox("Sender", this), 0, 7, 7, 348, 33);
    m_LabelAETitle = MakeLabel(this, 50098, "AE Title:", 27, 20, 62);
    m_pCallingAE = Place(new QLineEdit(this), 50099, 105, 18, 167, 13);
    Place(new QGroupBox("Recipient", this), 0, 7, 44, 348, 72);
    m_pDestinations = Place(new QComboBox(this), 50100, 105, 58, 167, 14);
    m_pDelete = Place(new QPushButton("Delete", this), 50101, 280, 58, 50, 14);
    m_LabelRemoteAE = MakeLabel(this, 50102, "Remote AE Title", 27, 79, 74);
    m_pCalledAE = Place(new QLineEdit(this), 50103, 105, 76, 167, 13);
    m_LabelIpAddress = MakeLabel(this, 50104, "IP Address", 27, 96, 74);
    m_pIpAddress = Place(new CIpAddressCtrl(this), 50105, 105, 95, 100, 13);
    m_LabelPort = MakeLabel(this, 50106, "Port No.", 207, 97, 33);
    m_pPort = Place(new QLineEdit(this), 50107, 241, 95, 31, 13);
    // Digits only; the range is checked by SEND, so 0 and 65536 can be typed.
    m_pPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), m_pPort));
    m_pSave = Place(new QPushButton("Save", this), 50108, 280, 94, 50, 14);
    m_pSend = Place(new QPushButton("SEND", this), 50109, 109, 121, 60, 22);
    m_pSend->setDefault(true);
    m_pClose = Place(new QPushButton("Close", this), IDCANCEL, 191, 121, 60, 22);

    m_LabelAETitle->SetTextColor(RGB(0, 128, 128));
    for (CNewLabel* label : {m_LabelRemoteAE, m_LabelIpAddress, m_LabelPort}) {
        label->SetTextColor(RGB(0, 0, 255));
    }

    connect(m_pSend, &QPushButton::clicked, this, &CPushDlg::OnSend);
    connect(m_pClose, &QPushButton::clicked, this, &CPushDlg::reject);
    connect(m_pSave, &QPushButton::clicked, this, &CPushDlg::OnSave);
    connect(m_pDelete, &QPushButton::clicked, this, &CPushDlg::OnDelete);
    connect(m_pDestinations, &QComboBox::activated, this, &CPushDlg::OnSelChange);
    // Only typing makes the entry manual; the dialog's own fills use setText, which does not
    // report an edit, so a chosen destination stays chosen.
    connect(m_pCalledAE, &QLineEdit::textEdited, this, [this] { SelectIndex(0); });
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
    if (index < 0 || m_pDestinations->itemText(index).isEmpty()) {
        return;
    }
    const CString name = FromQt(m_pDestinations->itemText(index));
    m_pDestinations->removeItem(index);
    m_pDestinations->setFocus();
    m_DestinationMap.erase(name);
}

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
        m_nPushResult = message.wParam != 0 ? 1 : 0;
    } else if (message.id == PushTerminatedMessage()) {
        OnPushEnded();
    }
    return 0;
}

void CPushDlg::OnPushEnded() {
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
    platform::ShowMessageBox(
        MakePushOutcomeText(m_nPushResult, failed.empty() ? m_FilesToSend : failed));
}

void CPushDlg::SetSending(bool sending) {
    m_pSend->setEnabled(!sending);
    m_pClose->setEnabled(!sending);
}

void CPushDlg::AddDestination(const CString& name, const CString& text) {
    if (m_DestinationMap.emplace(name, text).second) {
        InsertSorted(ToQt(name));
    }
}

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
    m_pDestinations->setCurrentIndex(index < m_pDestinations->count() ? index : -1);
}

CString CPushDlg::CurrentIpText() const {
    return CString(FormatDestinationAddress(m_pIpAddress->GetAddress()));
}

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
