// The push dialog ("Push Study", or "DICOM Print" in print mode): the sending AE title, the
// destination picked from the saved ones or typed (remote AE title, IP address, port), and
// SEND, which sends the given files on a worker thread through the creator's performer while
// a progress window shows each file. The saved destinations, the last choice and the manual
// entry are kept in the per-user store under the creator's key, written by Close.
//
// While a send runs, SEND, Close and the window's close do nothing: the worker reads the
// dialog's file set and request until its end message, which joins it and tells the outcome.
// Boxes go through platform::ShowMessageBox. User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/CString.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "sources/push/PushRequest.h"
#include "support/CBXToolTipDialog.h"

class CIpAddressCtrl;
class CNewLabel;
class CProgressDlg;
class QComboBox;
class QLineEdit;
class QPushButton;

class CPushDlg : public CBXToolTipDialog, public platform::MessageTarget {
    Q_OBJECT
public:
    // The performer must outlive the dialog; destinations may be empty (then the saved ones
    // are used and can be edited).
    CPushDlg(IDoPush* pusher, std::vector<CString> files, CString registryKey,
             std::vector<CString> destinations, bool printMode, QWidget* parent);
    ~CPushDlg() override;

    // Controls by their roles, for tests and the shell.
    QComboBox* Destinations() const { return m_pDestinations; }
    QLineEdit* CallingAEEdit() const { return m_pCallingAE; }
    QLineEdit* CalledAEEdit() const { return m_pCalledAE; }
    CIpAddressCtrl* IpAddress() const { return m_pIpAddress; }
    QLineEdit* PortEdit() const { return m_pPort; }
    QPushButton* SendButton() const { return m_pSend; }
    QPushButton* CloseButton() const { return m_pClose; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    CProgressDlg* ProgressWindow() const { return m_pProgressDlg.get(); }
    bool IsSending() const { return m_hPushThread.joinable(); }

    CString m_strCallingAE = "RIDUV";
    CString m_strCalledAE = "PACS-X";
    int m_nPort = 2100;

protected:
    BOOL OnInitDialog() override;
    void LoadControls() override;
    void SaveControls() override;
    void OnCancel() override; // Close
    void closeEvent(QCloseEvent* event) override;
    LRESULT OnMessage(const platform::Message& message) override;

private:
    void OnSend();
    void OnSave();
    void OnDelete();
    void OnSelChange();
    void OnPushEnded();
    void AddDestination(const CString& name, const CString& text);
    int InsertSorted(const QString& name);
    void SelectIndex(int index);
    CString CurrentIpText() const;
    void SetSending(bool sending);

    CNewLabel* m_LabelAETitle = nullptr;
    CNewLabel* m_LabelRemoteAE = nullptr;
    CNewLabel* m_LabelIpAddress = nullptr;
    CNewLabel* m_LabelPort = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pDelete = nullptr;
    QLineEdit* m_pCallingAE = nullptr;
    QLineEdit* m_pCalledAE = nullptr;
    CIpAddressCtrl* m_pIpAddress = nullptr;
    QLineEdit* m_pPort = nullptr;
    QComboBox* m_pDestinations = nullptr;

    platform::Event m_hStopEvent{platform::Event::Mode::ManualReset};
    std::thread m_hPushThread;
    std::unique_ptr<PushRequest> m_pPushRequest;
    std::unique_ptr<CProgressDlg> m_pProgressDlg;
    int m_nPushResult = -1;
    PushFileSet m_FilesToSend;
    bool m_bPrintMode;
    std::vector<CString> m_Files;
    std::vector<CString> m_GivenDestinations;
    std::map<CString, CString> m_DestinationMap;
    IDoPush* m_pPusher;
    CString m_strRegistryKey;
};

// The end message's text for a result (1 all sent, 0 failed, -1 no result); a failure lists the
// first seven of the files that were not sent.
CString MakePushOutcomeText(int result, const PushFileSet& files);
