// The small modeless window of a running push: a title, the file being sent and a bar that
// advances by one per file. The performer reaches it through its message target (the push
// request's progress window): PushAddStringMessage shows the payload's text, PushStepMessage
// advances the bar. User-interface thread only.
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

    QString CurrentText() const;
    int Position() const;
    int Maximum() const;

protected:
    LRESULT OnMessage(const platform::Message& message) override;

private:
    CNewLabel* m_title = nullptr;
    CNewLabel* m_file = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_nFiles;
};
