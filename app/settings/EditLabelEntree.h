// The legend line editor ("Add/Edit Legend Item"): the kind of item, its label, the group and
// element of a DICOM attribute, and the value format. Choosing a kind fills in its preset; a
// DICOM attribute shows the data dictionary's name of its tag. User-interface thread only.
#pragma once

#include <span>

#include "platform/CString.h"
#include "support/CBXToolTipDialog.h"

class CNewLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

// A preset of the kind box: what choosing it fills in.
struct LegendItemKind {
    const char* name;
    int type;
    const char* label;
    const char* group;
    const char* element;
    const char* format;
};

// The kinds in the order the box lists them.
std::span<const LegendItemKind> GetLegendItemKinds();
// The format names in the order the format box lists them ("none" first).
std::span<const char* const> GetLegendFormatNames();

// "(" + the data dictionary's name + ")" for the tag whose group and element are these
// texts of one to four hexadecimal digits; empty when either text is not that or the
// dictionary has no entry for the tag. Takes the dictionary's read lock for the one lookup.
CString LookUpLegendTagName(const CString& group, const CString& element);

class EditLabelEntree : public CBXToolTipDialog {
    Q_OBJECT
public:
    // A new line: a DICOM attribute, empty texts, format "none".
    explicit EditLabelEntree(QWidget* parent = nullptr);
    // An existing line: tag is "group,element" (split at commas, empty parts dropped; fewer
    // than two parts leave both empty), an empty format is "none".
    EditLabelEntree(const CString& label, const CString& tag, const CString& format, int type,
                    QWidget* parent = nullptr);
    ~EditLabelEntree() override;

    int m_nType = 0;
    CString m_strLabel;
    CString m_strGroup;
    CString m_strElement;
    CString m_strFormat = "none";

protected:
    BOOL OnInitDialog() override;
    void LoadControls() override;
    // Group and element lose their surrounding spaces; the format is the selected entry.
    void SaveControls() override;
    // Computed items pass; an attribute needs both group and element, and one without a
    // dictionary name passes only when the user says Yes.
    BOOL ValidateData() override;

private:
    void BuildControls();
    void OnKindChosen(int index);
    void ShowTagName();
    void EnableTagEdits();

    QComboBox* m_pKinds = nullptr;
    QComboBox* m_pFormats = nullptr;
    QLineEdit* m_pLabel = nullptr;
    QLineEdit* m_pGroup = nullptr;
    QLineEdit* m_pElement = nullptr;
    CNewLabel* m_pTagName = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
