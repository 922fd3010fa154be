// The folder dialog: a tree of the file system's folders (no files) that opens at the path
// given, or at the current directory when none is. Each selection becomes the path.
// User-interface thread only.
#pragma once

#include "platform/CString.h"
#include "support/CBXToolTipDialog.h"

class QFileSystemModel;
class QTreeView;

class CGetPathDlg : public CBXToolTipDialog {
    Q_OBJECT
public:
    explicit CGetPathDlg(QWidget* parent = nullptr);
    ~CGetPathDlg() override;

    CString m_strPath; // the chosen folder; empty until set by the caller or a selection

    QTreeView* GetTree() const { return m_pTree; }

protected:
    BOOL OnInitDialog() override;

private:
    void OnSelectionChanged();

    QFileSystemModel* m_pModel = nullptr;
    QTreeView* m_pTree = nullptr;
};
