// The small modeless window of a running push: a title, the file being sent and a bar that
// advances by one per file. The performer reaches it through its message target (the push
// request's progress window): PushAddStringMessage shows the payload's text, PushStepMessage
// advances the bar. The window is laid out by its title; a file text wider than the window is
// shown shortened in its middle. User-interface thread only.
#pragma once

#include <QDialog>

#include "platform/Messages.h"

class CNewLabel;
class QProgressBar;

class CProgressDlg : public QDialog, public platform::MessageTarget {
    Q_OBJECT
public:
    CProgressDlg(QWidget* parent, int fileCount);
    ~CProgressDlg() override;

    // The file text as the performer gave it (the label may show it shortened).
    QString CurrentText() const;
    int Position() const;
    int Maximum() const;

protected:
    LRESULT OnMessage(const platform::Message& message) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The file text, shortened in its middle to the label's width.
    void ShowFileText();

    QString m_strFileText;
    CNewLabel* m_title = nullptr;
    CNewLabel* m_file = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_nFiles;
};
