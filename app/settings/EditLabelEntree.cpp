/*
 * Supplies the legend line editor: a fixed table of item kinds and format names, a lookup of a
 * tag's name in the DICOM data dictionary, and the dialog that edits one line. The constructors
 * put their values in the public members, and OnInitDialog selects the kind that matches the type.
 * When the user picks a kind, OnKindChosen copies that preset into the members and reloads the
 * controls. Edits to group or element update the tag name label at once. ValidateData uses that
 * label to decide whether the attribute is known.
 */
#include "EditLabelEntree.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dctagkey.h>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "res/StringTable.h"
#include "support/ControlId.h"
#include "support/TextUtils.h"
#include "support/controls/ButtonBitmap.h"
#include "support/controls/CNewLabel.h"

namespace {

// Identifiers passed to the base dialog and to SetDlgCtrlID for each control; the bitmap
// identifiers go to SetButtonBitmap.
constexpr UINT kTemplateId = 10105;
constexpr UINT kKindBox = 10214;
constexpr UINT kFormatBox = 10202;
constexpr UINT kLabelEdit = 10215;
constexpr UINT kGroupEdit = 10216;
constexpr UINT kElementEdit = 10217;
constexpr UINT kTagNameLabel = 10207;
constexpr UINT kOkBitmap = 50016;
constexpr UINT kCancelBitmap = 50017;

// Type 0 rows name a DICOM attribute by group and element, and types 1 to 7 are computed items
// with empty tags. The first row, "Dicom Tag", must stay at index 0: it is the fallback in
// KindIndexOfType, and it is the only kind that OnKindChosen leaves editable.
constexpr LegendItemKind kKinds[] = {
    {"Dicom Tag", 0, "", "", "", "none"},
    {"Patient Name", 0, "Patient Name:", "0010", "0010", "name"},
    {"Date Of Birth", 0, "DOB:", "0010", "0030", "date"},
    {"Sex", 0, "Sex:", "0010", "0040", "none"},
    {"MRN", 0, "MRN:", "0010", "0020", "none"},
    {"Acquired Date", 0, "Acquired Date:", "0008", "0022", "date"},
    {"Study Description", 0, "Study Description:", "0008", "1030", "none"},
    {"Current WL", 1, "Current WL:", "", "", "none"},
    {"Current Zoom Factor", 2, "Current Zoom Factor:", "", "", "none"},
    {"Scaled Dimension", 3, "Scaled Dimension:", "", "", "none"},
    {"Original Dimension", 4, "Original Dimension:", "", "", "none"},
    {"Frame No", 5, "Frame No:", "", "", "none"},
    {"Depth", 6, "Depth:", "", "", "none"},
    {"Slice Location", 7, "Slice Location:", "", "", "none"},
    {"Slice Thickness", 0, "Slice Thickness:", "0018", "0050", "none"},
    {"Operator", 0, "Operator:", "0008", "1070", "name"},
    {"Exposure", 0, "Exposure:", "0018", "1152", "none"},
};

// The format box lists these in this order and LoadControls finds a format by its text, so a
// stored format missing here leaves the box without a selection.
constexpr const char* kFormats[] = {"none", "default", "name", "date", "time"};

QString ToQ(const CString& text) {
    return QString::fromStdString(text.str());
}

CString FromQ(const QString& text) {
    return CString(text.toStdString());
}

CString Trimmed(CString text) {
    text.Trim(" ");
    return text;
}

// One to four hexadecimal digits and nothing else.
bool ReadHex(const CString& text, unsigned& value) {
    const std::string& s = text.str();
    // The text must have one to four digits, e.g. "0010" gives 0, 0, 1, then 16, and "7fe0" gives
    // 32736.
    if (s.empty() || s.size() > 4) {
        return false;
    }
    value = 0;
    for (const char c : s) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) {
            return false;
        }
        // At most four digits keep the value within 0xFFFF, so it fits the Uint16 of DcmTagKey.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

CString MessageText(unsigned id) {
    // An unknown string id gives an empty message rather than failing.
    return CString(res::FindString(id).value_or(std::string()));
}

// The index of the kind a type opens with: the first kind of that type, "Dicom Tag" for
// attributes and unknown types.
int KindIndexOfType(int type) {
    // Types outside 1 to 7 (attributes and unknown values) open at "Dicom Tag"; type 3 finds
    // "Scaled Dimension" at index 9, the first row with that type.
    if (type < 1 || type > 7) {
        return 0;
    }
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (kKinds[i].type == type) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace

std::span<const LegendItemKind> GetLegendItemKinds() {
    return kKinds;
}

std::span<const char* const> GetLegendFormatNames() {
    return kFormats;
}

CString LookUpLegendTagName(const CString& group, const CString& element) {
    unsigned g = 0, e = 0;
    // Both texts must parse; otherwise the name is empty, which ValidateData treats as a tag
    // missing from the dictionary.
    if (!ReadHex(group, g) || !ReadHex(element, e)) {
        return CString();
    }
    CString name;
    // The read lock is held only for the one lookup and released on the single path to the return.
    const DcmDataDictionary& dictionary = dcmDataDict.rdlock();
    if (const DcmDictEntry* entry = dictionary.findEntry(
            DcmTagKey(static_cast<Uint16>(g), static_cast<Uint16>(e)), nullptr)) {
        if (entry->getTagName() != nullptr) {
            // An entry without a name also leaves the result empty.
            name = CString("(") + entry->getTagName() + ")";
        }
    }
    dcmDataDict.rdunlock();
    return name;
}

EditLabelEntree::EditLabelEntree(QWidget* parent) : CBXToolTipDialog(kTemplateId, parent) {
    BuildControls();
}

EditLabelEntree::EditLabelEntree(const CString& label, const CString& tag, const CString& format,
                                 int type, QWidget* parent)
    : CBXToolTipDialog(kTemplateId, parent), m_nType(type), m_strLabel(label),
      m_strFormat(format.IsEmpty() ? CString("none") : format) {
    std::vector<std::string> parts;
    // "0010,0020" gives group "0010" and element "0020"; parts after the second are ignored.
    if (SplitString(tag.str(), ",", &parts, true, false) >= 2) {
        m_strGroup = parts[0];
        m_strElement = parts[1];
    }
    BuildControls();
}

EditLabelEntree::~EditLabelEntree() = default;

void EditLabelEntree::BuildControls() {
    setWindowTitle("Add/Edit Legend Item");
    auto* grid = new QGridLayout;
    m_pKinds = new QComboBox(this);
    SetDlgCtrlID(m_pKinds, kKindBox);
    // The box is filled in table order, so a box index is an index into kKinds.
    for (const LegendItemKind& kind : kKinds) {
        m_pKinds->addItem(kind.name);
    }
    grid->addWidget(m_pKinds, 0, 0, 1, 2);

    // Four letters or digits: a text that is not hexadecimal stays typable and has no name.
    const QRegularExpression fourCharacters("[A-Za-z0-9]{0,4}");
    struct Row {
        UINT labelId;
        const char* text;
        UINT editId;
        // Each row holds the address of the dialog's own pointer, so the loop creates the edit and
        // stores it in the member at the same time.
        QLineEdit** edit;
    } rows[] = {{10203, "Label", kLabelEdit, &m_pLabel},
                {10204, "Group", kGroupEdit, &m_pGroup},
                {10205, "Element", kElementEdit, &m_pElement}};
    const auto makeLabel = [this](UINT id, const char* text) {
        auto* label = new CNewLabel(this);
        label->SetText(text).SetTextColor(RGB(0, 128, 128)).SetFontBold(true);
        // The minimum width is the bold text plus 16 pixels, so the label is never cut off.
        label->setMinimumSize(label->fontMetrics().horizontalAdvance(text) + 16,
                              label->fontMetrics().height());
        SetDlgCtrlID(label, id);
        return label;
    };
    int line = 1;
    for (const Row& row : rows) {
        *row.edit = new QLineEdit(this);
        SetDlgCtrlID(*row.edit, row.editId);
        // Only group and element are limited to four characters; the label is free text.
        if (row.editId != kLabelEdit) {
            (*row.edit)->setMaxLength(4);
            (*row.edit)->setValidator(new QRegularExpressionValidator(fourCharacters, *row.edit));
        }
        grid->addWidget(makeLabel(row.labelId, row.text), line, 0);
        grid->addWidget(*row.edit, line, 1);
        ++line;
    }
    m_pFormats = new QComboBox(this);
    SetDlgCtrlID(m_pFormats, kFormatBox);
    for (const char* format : kFormats) {
        m_pFormats->addItem(format);
    }
    grid->addWidget(makeLabel(10206, "Format"), line, 0);
    grid->addWidget(m_pFormats, line, 1);
    ++line;
    m_pTagName = new CNewLabel(this);
    m_pTagName->SetTextColor(RGB(0, 0, 128));
    // The label keeps one line of height even while empty, so the layout does not jump when a name
    // appears.
    m_pTagName->setMinimumHeight(m_pTagName->fontMetrics().height());
    SetDlgCtrlID(m_pTagName, kTagNameLabel);
    grid->addWidget(m_pTagName, line, 0, 1, 2);

    m_pOk = new QPushButton("OK", this);
    m_pOk->setDefault(true);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pCancel = new QPushButton("Cancel", this);
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_pOk, &QPushButton::clicked, this, &EditLabelEntree::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &EditLabelEntree::reject);
    // activated fires only on the user's choice, not on setCurrentIndex, so opening an existing
    // line does not replace its values with a preset.
    connect(m_pKinds, &QComboBox::activated, this, &EditLabelEntree::OnKindChosen);
    // textChanged also fires on setText, so loaded and preset values get their names too.
    connect(m_pGroup, &QLineEdit::textChanged, this, &EditLabelEntree::ShowTagName);
    connect(m_pElement, &QLineEdit::textChanged, this, &EditLabelEntree::ShowTagName);
}

BOOL EditLabelEntree::OnInitDialog() {
    SetButtonBitmap(m_pOk, kOkBitmap, RGB(255, 0, 0));
    SetButtonBitmap(m_pCancel, kCancelBitmap, RGB(255, 0, 0));
    // Only the box's selection changes here; the members keep the values given to the constructor.
    m_pKinds->setCurrentIndex(KindIndexOfType(m_nType));
    CBXToolTipDialog::OnInitDialog();
    // The edits are enabled by the type after base setup, so type 0 lines can edit their tag.
    EnableTagEdits();
    return TRUE;
}

void EditLabelEntree::LoadControls() {
    m_pLabel->setText(ToQ(m_strLabel));
    m_pGroup->setText(ToQ(m_strGroup));
    m_pElement->setText(ToQ(m_strElement));
    m_pFormats->setCurrentIndex(m_pFormats->findText(ToQ(m_strFormat)));
    // The name is shown straight from the loaded texts, without waiting for the edits' change
    // signals.
    ShowTagName();
}

void EditLabelEntree::SaveControls() {
    m_strLabel = FromQ(m_pLabel->text());
    m_strGroup = Trimmed(FromQ(m_pGroup->text()));
    m_strElement = Trimmed(FromQ(m_pElement->text()));
    m_strFormat = FromQ(m_pFormats->currentText());
}

BOOL EditLabelEntree::ValidateData() {
    // Computed items skip the tag checks.
    if (m_nType >= 1 && m_nType <= 7) {
        return TRUE;
    }
    if (m_strGroup.IsEmpty() || m_strElement.IsEmpty()) {
        platform::ShowMessageBox(MessageText(res::kIdsLegendEnterGroupElement), CString(), MB_OK);
        return FALSE;
    }
    // The shown name is empty both for a tag that is not hexadecimal and for one missing from the
    // dictionary; only Yes keeps such a tag.
    if (m_pTagName->GetText().IsEmpty() &&
        platform::ShowMessageBox(MessageText(res::kIdsLegendNoDictionaryEntry), CString(),
                                 MB_YESNO) != IDYES) {
        return FALSE;
    }
    return TRUE;
}

void EditLabelEntree::OnKindChosen(int index) {
    // The index -1, for no selection, and any index past the table are ignored.
    if (index < 0 || index >= static_cast<int>(std::size(kKinds))) {
        return;
    }
    const LegendItemKind& kind = kKinds[index];
    m_nType = kind.type;
    m_strLabel = kind.label;
    m_strGroup = kind.group;
    m_strElement = kind.element;
    m_strFormat = kind.format;
    // Loading overwrites every field, including a label the user typed, with the preset.
    LoadControls();
    // Only "Dicom Tag" leaves the tag to the user; the presets keep theirs.
    m_pGroup->setEnabled(index == 0);
    m_pElement->setEnabled(index == 0);
}

void EditLabelEntree::ShowTagName() {
    m_pTagName->SetText(LookUpLegendTagName(FromQ(m_pGroup->text()), FromQ(m_pElement->text())));
}

void EditLabelEntree::EnableTagEdits() {
    // Only type 0, a DICOM attribute, leaves the tag editable.
    m_pGroup->setEnabled(m_nType == 0);
    m_pElement->setEnabled(m_nType == 0);
}
