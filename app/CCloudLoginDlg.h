// The cloud sign-in dialog ("Rezed Login": server address, user name, password) and the
// prompt through which PerformCloudLogin shows it and its boxes. User-interface thread only.
#pragma once

#include "platform/CString.h"
#include "sources/cloud/CloudAccount.h"
#include "support/CBXToolTipDialog.h"

class CNewLabel;
class QLineEdit;
class QPushButton;

class CCloudLoginDlg : public CBXToolTipDialog {
    Q_OBJECT
public:
    CCloudLoginDlg(const CString& userName, const CString& server, QWidget* parent);
    // Wipes the password, in the member and in its box.
    ~CCloudLoginDlg() override;

    CString m_strUserName;
    CString m_strPassword;
    CString m_strServer;

protected:
    // Runs at each showing (DoModal): tool tips; the focus goes to the password box when a
    // user name is given (then FALSE), else to the user name box.
    BOOL OnInitDialog() override;
    void LoadControls() override;
    void SaveControls() override;

private:
    QLineEdit* m_pUserName = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLineEdit* m_pServer = nullptr;
    CNewLabel* m_pLabelUser = nullptr;
    CNewLabel* m_pLabelPassword = nullptr;
    CNewLabel* m_pLabelServer = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};

// The sign-in's prompt on this dialog: one dialog for one PerformCloudLogin call, shown again
// after each failure with what was typed; boxes through platform::ShowMessageBox.
class CCloudLoginPrompt : public ICloudLoginPrompt {
public:
    CCloudLoginPrompt();
    bool Ask(CloudLoginFields& fields) override;
    void ShowMessage(const CString& text) override;

private:
    CCloudLoginDlg m_dialog;
};

// Makes every PerformCloudLogin use the dialog (the application, once at start).
void InstallCloudLoginDialog();
