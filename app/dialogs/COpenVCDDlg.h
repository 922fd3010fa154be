// The virtual-CD dialog: server, name and access code before a virtual CD is opened. A name
// already known puts the cursor in the access-code box. User-interface thread only.
#pragma once

#include "platform/CString.h"
#include "support/CBXToolTipDialog.h"

class QLineEdit;
class QPushButton;

class COpenVCDDlg : public CBXToolTipDialog {
    Q_OBJECT
public:
    explicit COpenVCDDlg(QWidget* parent = nullptr);
    ~COpenVCDDlg() override;

    CString m_strName;
    CString m_strAccessCode;
    CString m_strServer; // the cloud service's default address until the caller sets it

protected:
    BOOL OnInitDialog() override;
    void LoadControls() override;
    void SaveControls() override;
    // Server, then name, then access code must not be empty; the first empty one is named in
    // a box and gets the focus.
    BOOL ValidateData() override;

private:
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pAccessCode = nullptr;
    QLineEdit* m_pServer = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
