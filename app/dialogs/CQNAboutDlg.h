// The about box: the product line, "Release " and the version, the copyright line and the
// contact texts and links of the branding. User-interface thread only.
#pragma once

#include <QFont>

#include "platform/CString.h"
#include "support/CBXToolTipDialog.h"

class CBXWinApp;
class CHyperlinkStatic;
class CQNStatic;
class QPushButton;

class CQNAboutDlg : public CBXToolTipDialog {
    Q_OBJECT
public:
    explicit CQNAboutDlg(const CString& title, QWidget* parent = nullptr);
    ~CQNAboutDlg() override;

    CString m_strTitle;
    CString m_strEmail;
    CString m_strAddress;
    CString m_strWebAddress;
    CString m_strPhone;
    CString m_strFax;
    CString m_strCopyright;
    CString m_strVersion; // shown after "Release "

protected:
    BOOL OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Cuts the branding lines, each shown whole in its tool tip, so that the box is no wider
    // than the work area of its screen.
    void FitToScreen();
    // A value at least the template's width and height (dialog units).
    CQNStatic* MakeValue(UINT id, int width, int height);

    QFont m_font;
    CQNStatic* m_pTitle = nullptr;
    CQNStatic* m_pVersion = nullptr;
    CQNStatic* m_pCopyright = nullptr;
    CQNStatic* m_pAddress = nullptr;
    CQNStatic* m_pPhone = nullptr;
    CQNStatic* m_pFax = nullptr;
    CHyperlinkStatic* m_pEmail = nullptr;
    CHyperlinkStatic* m_pWeb = nullptr;
    QPushButton* m_pSystemInfo = nullptr;
};

// The about command: the box with the maker's product line, the application's version and the
// branding folder's texts, shown modally. Returns the dialog's result.
int OnAppAbout(const CBXWinApp& app, QWidget* parent = nullptr);
