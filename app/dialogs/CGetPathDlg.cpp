/*
 * Shows a folder-only tree over a file-system model rooted at the file system's root. When the
 * dialog opens it preselects m_strPath, and afterwards it keeps m_strPath equal to the path of the
 * tree's current item. The constructor wires OK and Cancel to accept and reject, and it wires the
 * selection model's currentChanged to OnSelectionChanged, the only place where the tree writes the
 * path.
 */
#include "CGetPathDlg.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "support/ControlId.h"
#include "viewers/push/DialogUnits.h"

namespace {

constexpr UINT kTemplateId = 50001;
constexpr UINT kTree = 50002;
constexpr std::size_t kMaxCurrentDirectory = 256;

// The process's current directory when it fits the buffer, else empty.
CString CurrentDirectory() {
    // getcwd fails for a directory of 256 characters or more, because the buffer also needs room
    // for the terminator. The result is an empty string and so no preselection.
    char buffer[kMaxCurrentDirectory];
    return getcwd(buffer, sizeof buffer) ? CString(buffer) : CString();
}

} // namespace

CGetPathDlg::CGetPathDlg(QWidget* parent) : CBXToolTipDialog(kTemplateId, parent) {
    setWindowTitle("Select Path:");
    setFixedSize(DialogUnitsX(186), DialogUnitsY(215));
    m_pModel = new QFileSystemModel(this);
    m_pModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_pModel->setRootPath(QDir::rootPath());
    m_pTree = new QTreeView(this);
    m_pTree->setGeometry(DialogRect(7, 7, 172, 180));
    m_pTree->setModel(m_pModel);
    m_pTree->setHeaderHidden(true);
    // Column 0 holds the names; the model's other columns are hidden so that only the tree of
    // names shows.
    for (int column = 1; column < m_pModel->columnCount(); ++column) {
        m_pTree->hideColumn(column);
    }
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    SetDlgCtrlID(m_pTree, kTree);
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(DialogRect(68, 194, 50, 14));
    ok->setDefault(true);
    SetDlgCtrlID(ok, IDOK);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(DialogRect(129, 194, 50, 14));
    SetDlgCtrlID(cancel, IDCANCEL);
    connect(ok, &QPushButton::clicked, this, &CGetPathDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CGetPathDlg::reject);
    connect(m_pTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CGetPathDlg::OnSelectionChanged);
}

CGetPathDlg::~CGetPathDlg() = default;

BOOL CGetPathDlg::OnInitDialog() {
    CBXToolTipDialog::OnInitDialog();
    if (m_strPath.IsEmpty()) {
        m_strPath = CurrentDirectory();
    }
    const QModelIndex index = m_pModel->index(QString::fromStdString(m_strPath.str()));
    // An unknown or empty path gives an invalid index, and the tree then opens with nothing
    // selected while m_strPath keeps its value.
    if (index.isValid()) {
        // Each ancestor is expanded so that the preselected folder is visible and not just current
        // inside a collapsed branch.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            m_pTree->expand(parent);
        }
        m_pTree->setCurrentIndex(index);
        m_pTree->scrollTo(index);
    }
    return TRUE;
}

void CGetPathDlg::OnSelectionChanged() {
    const QModelIndex current = m_pTree->currentIndex();
    if (current.isValid()) {
        m_strPath = m_pModel->filePath(current).toStdString();
    }
}
