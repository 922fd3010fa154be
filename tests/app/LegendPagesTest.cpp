// The settings sheet and its legend pages driven headless: the item editor's kinds and checks,
// the page commands, which corners OK writes, and the legend update that only OK runs. Modal
// runs and boxes are answered by scripted users.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <vector>

#include "app/settings/CPropPageLegend.h"
#include "app/settings/CTreePropSheet.h"
#include "app/settings/EditLabelEntree.h"
#include "app/settings/OnSettings.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "tests/common/ButtonPicture.h"
#include "viewers/CAppSettings.h"

namespace {

// Looks the child up by its control id and casts it. qobject_cast gives null when the id is
// missing or the widget is of another type, so callers that dereference the result straight away
// take for granted that the control exists.
template <typename T> T* Item(const QWidget& parent, UINT id) {
    return qobject_cast<T*>(GetDlgItem(&parent, id));
}

QString EditText(const QWidget& dialog, UINT id) {
    return Item<QLineEdit>(dialog, id)->text();
}

// Picks a kind as the user does: the box's index and its activation.
void ChooseKind(QWidget& dialog, const char* name) {
    // The kinds box of the item editor. Its entries are the kind names the tests pass, such as
    // "Depth" or "Patient Name".
    auto* kinds = Item<QComboBox>(dialog, 10214);
    const int index = kinds->findText(name);
    // ASSERT returns from this void helper at once, so an unknown kind name never reaches
    // setCurrentIndex with -1.
    ASSERT_GE(index, 0) << name;
    kinds->setCurrentIndex(index);
    // QComboBox emits activated only for a choice the user makes, not for setCurrentIndex. The
    // signal is emitted by hand so that the editor's handler fills in the kind's preset just as a
    // real pick would.
    emit kinds->activated(index);
}

// Clicks a command button only after checking that it exists and is enabled. A click on a disabled
// QPushButton emits nothing, so without this check the test would go on as if the command had run.
void Click(QWidget& parent, UINT id) {
    auto* button = Item<QPushButton>(parent, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// A scripted user of the settings sheet: the first showing is the sheet, later showings (the
// item editor) take the next step each.
struct SheetScript {
    // Runs once for each showing of the sheet, inside its modal run; it must close the sheet
    // itself with accept or reject.
    std::function<void(CTreePropSheet&)> sheet;
    // Consumed from the front, one step for each item editor the sheet opens, in the order the
    // editors appear.
    std::deque<std::function<void(EditLabelEntree&)>> editors;
    // Counted before the queue is checked, so an editor that arrives with no step left is still
    // counted.
    int editorRuns = 0;

    // The next item editor picks that kind and is accepted.
    void AddKindChoice(const char* kind) {
        // The lambda captures the pointer rather than the text, so the name must outlive the run.
        // The tests pass string literals.
        editors.push_back([kind](EditLabelEntree& editor) {
            ChooseKind(editor, kind);
            editor.accept();
        });
    }

    // Sends each modal dialog to the matching part of the script by its type: item editors go to
    // the queue, and anything else must be the settings sheet.
    void operator()(QDialog& dialog) {
        if (auto* editor = qobject_cast<EditLabelEntree*>(&dialog)) {
            ++editorRuns;
            // ASSERT returns from the handler and leaves that editor open for its modal run to
            // end.
            ASSERT_FALSE(editors.empty()) << "unexpected item editor";
            // The step is moved out and popped before it runs. An editor opened from inside the
            // step therefore takes the following step, not this one again.
            auto step = std::move(editors.front());
            editors.pop_front();
            step(*editor);
            return;
        }
        auto* propSheet = qobject_cast<CTreePropSheet*>(&dialog);
        ASSERT_NE(propSheet, nullptr);
        sheet(*propSheet);
    }
};

// What one run of the settings command returned, and how often it asked for the legends to be
// updated.
struct SheetRun {
    int result = 0;
    int updates = 0;
};

// Runs the settings command with the script answering every modal dialog that opens during it. The
// handler is scoped to this call only.
SheetRun RunSheet(CAppSettings& settings, SheetScript& script) {
    SheetRun run;
    ScopedModalDialogHandler handler([&script](QDialog& dialog) { script(dialog); });
    // The callback counts update requests. The tests expect one after OK and none after Cancel.
    run.result = OnSettings(settings, [&run] { ++run.updates; });
    return run;
}

QTreeWidget* PageList(CPropPageLegend& page) {
    return Item<QTreeWidget>(page, 10201);
}

// Clears the list first, so that afterwards only the given row is selected; a negative row leaves
// nothing selected. The page's buttons follow this selection change.
void SelectRow(CPropPageLegend& page, int row) {
    QTreeWidget* list = PageList(page);
    list->clearSelection();
    if (row >= 0) {
        list->topLevelItem(row)->setSelected(true);
    }
}

// Reduces a corner to its labels in stored order, so that order tests can compare plain strings.
std::vector<CString> Labels(const std::list<LegendEntree>& corner) {
    std::vector<CString> labels;
    for (const LegendEntree& entry : corner) {
        labels.push_back(entry.Label);
    }
    return labels;
}

TEST(LegendItemEditor, KindsFillInTheirPresetAndOkAcceptsThem) {
    platform::ScriptedMessageBoxes boxes;
    struct Case {
        const char* kind;
        int type;
        const char* label;
        const char* group;
        const char* element;
        const char* format;
        const char* tagName;
    } cases[] = {
        {"Patient Name", 0, "Patient Name:", "0010", "0010", "name", "(PatientName)"},
        {"Date Of Birth", 0, "DOB:", "0010", "0030", "date", "(PatientBirthDate)"},
        {"Sex", 0, "Sex:", "0010", "0040", "none", "(PatientSex)"},
        {"MRN", 0, "MRN:", "0010", "0020", "none", "(PatientID)"},
        {"Acquired Date", 0, "Acquired Date:", "0008", "0022", "date", "(AcquisitionDate)"},
        {"Study Description", 0, "Study Description:", "0008", "1030", "none",
         "(StudyDescription)"},
        {"Current WL", 1, "Current WL:", "", "", "none", ""},
        {"Current Zoom Factor", 2, "Current Zoom Factor:", "", "", "none", ""},
        {"Scaled Dimension", 3, "Scaled Dimension:", "", "", "none", ""},
        {"Original Dimension", 4, "Original Dimension:", "", "", "none", ""},
        {"Frame No", 5, "Frame No:", "", "", "none", ""},
        {"Depth", 6, "Depth:", "", "", "none", ""},
        {"Slice Location", 7, "Slice Location:", "", "", "none", ""},
        {"Slice Thickness", 0, "Slice Thickness:", "0018", "0050", "none", "(SliceThickness)"},
        {"Operator", 0, "Operator:", "0008", "1070", "name", "(OperatorsName)"},
        {"Exposure", 0, "Exposure:", "0018", "1152", "none", "(Exposure)"},
    };
    // A fresh editor for each case, so no earlier kind's preset or tag state carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EditLabelEntree dialog;
        dialog.show();
        ChooseKind(dialog, c.kind);
        // The edit boxes the preset fills: label, group and element. Computed kinds leave group
        // and element empty.
        EXPECT_EQ(EditText(dialog, 10215), c.label);
        EXPECT_EQ(EditText(dialog, 10216), c.group);
        EXPECT_EQ(EditText(dialog, 10217), c.element);
        EXPECT_EQ(Item<QComboBox>(dialog, 10202)->currentText(), c.format);
        // A preset keeps its tag: only "Dicom Tag" opens the tag edits.
        EXPECT_FALSE(Item<QLineEdit>(dialog, 10216)->isEnabled());
        EXPECT_FALSE(Item<QLineEdit>(dialog, 10217)->isEnabled());
        EXPECT_EQ(Item<CNewLabel>(dialog, 10207)->GetText(), c.tagName);
        // accept runs the same checks as OK. Computed kinds pass with an empty group and element,
        // and no box appears for any case, as the check after the loop confirms.
        dialog.accept();
        EXPECT_EQ(dialog.result(), IDOK);
        // The stored type is 0 for every tag preset and 1 to 7 for the computed kinds, in the
        // order they are listed.
        EXPECT_EQ(dialog.m_nType, c.type);
        EXPECT_EQ(dialog.m_strLabel, c.label);
        EXPECT_EQ(dialog.m_strFormat, c.format);
    }
    EXPECT_TRUE(boxes.Shown().empty());
    // The box lists exactly these kinds, "Dicom Tag" first.
    EditLabelEntree dialog;
    auto* kinds = Item<QComboBox>(dialog, 10214);
    // Sixteen kinds plus "Dicom Tag" makes 17 entries. The loop below also fixes their order to
    // that of the table.
    ASSERT_EQ(kinds->count(), static_cast<int>(std::size(cases)) + 1);
    EXPECT_EQ(kinds->itemText(0), "Dicom Tag");
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(kinds->itemText(i + 1), cases[i].kind);
    }
    auto* formats = Item<QComboBox>(dialog, 10202);
    // Five formats, of which only the first and the last are pinned here.
    ASSERT_EQ(formats->count(), 5);
    EXPECT_EQ(formats->itemText(0), "none");
    EXPECT_EQ(formats->itemText(4), "time");
}

TEST(LegendItemEditor, ChoosingDicomTagAfterAComputedItemEnablesAndEmptiesTheTag) {
    EditLabelEntree dialog;
    dialog.show();
    // A computed kind first, so that the switch back has a disabled, emptied tag to undo.
    ChooseKind(dialog, "Depth");
    ChooseKind(dialog, "Dicom Tag");
    EXPECT_TRUE(Item<QLineEdit>(dialog, 10216)->isEnabled());
    // The label preset of the computed kind is cleared rather than kept, and the format returns to
    // "none".
    EXPECT_EQ(EditText(dialog, 10215), "");
    EXPECT_EQ(Item<QComboBox>(dialog, 10202)->currentText(), "none");
    testenv::ExpectButtonPictureWithRedTransparent(Item<QPushButton>(dialog, IDOK), 50016);
    testenv::ExpectButtonPictureWithRedTransparent(Item<QPushButton>(dialog, IDCANCEL), 50017);
    EXPECT_EQ(Item<CNewLabel>(dialog, 10203)->GetTextColor(), RGB(0, 128, 128));
    EXPECT_EQ(Item<CNewLabel>(dialog, 10207)->GetTextColor(), RGB(0, 0, 128));
}

// OK refuses an empty group or element with an OK-only box. A tag missing from the dictionary
// raises a Yes/No question, and only Yes lets the editor close.
TEST(LegendItemEditor, OkChecksTheTagBeforeClosing) {
    const char* enter = "Enter Group/Element values";
    const char* noEntry = "No DICOM Dictionary entree found\nContinue anyway?";
    struct Case {
        const char* group;
        const char* element;
        int answer; // to the dictionary question
        const char* box;
        UINT boxType;
        bool closes;
    } cases[] = {
        {"0010", "", IDYES, enter, MB_OK, false},
        {"", "0010", IDYES, enter, MB_OK, false},
        {"  ", "0010", IDYES, enter, MB_OK, false},
        {"0010", "0010", IDNO, nullptr, 0, true},
        {"00zz", "0010", IDNO, noEntry, MB_YESNO, false},
        {"00zz", "0010", IDYES, noEntry, MB_YESNO, true},
        {"7777", "7777", IDNO, noEntry, MB_YESNO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "," + c.element);
        // A fresh recorder for each case, so that Shown holds only the boxes of this case.
        platform::ScriptedMessageBoxes boxes;
        // The scripted reply to the next box. For the OK-only boxes it has no effect on the
        // outcome.
        boxes.Answer(c.answer);
        EditLabelEntree dialog;
        dialog.show();
        Item<QLineEdit>(dialog, 10216)->setText(c.group);
        Item<QLineEdit>(dialog, 10217)->setText(c.element);
        QTest::mouseClick(Item<QPushButton>(dialog, IDOK), Qt::LeftButton);
        // A visible editor after the click means OK refused to close it.
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (c.box) {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].text, c.box);
            // Only the low four bits, where MB_OK and MB_YESNO lie, are compared, so other flags
            // in the box type do not fail the check.
            EXPECT_EQ(boxes.Shown()[0].type & 0xF, c.boxType);
        } else {
            EXPECT_TRUE(boxes.Shown().empty());
        }
    }
}

TEST(LegendItemEditor, DictionaryNameFollowsTheEdits) {
    struct Case {
        const char* group;
        const char* element;
        const char* name;
    } cases[] = {
        {"0010", "0010", "(PatientName)"},
        {"10", "10", "(PatientName)"},
        {"0008", "0022", "(AcquisitionDate)"},
        {"0010", "001G", ""},
        {"", "0010", ""},
        {"00010", "0010", ""},
        {"7777", "7777", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "," + c.element);
        EXPECT_EQ(LookUpLegendTagName(c.group, c.element), c.name);
    }
    EditLabelEntree dialog;
    dialog.show();
    auto* group = Item<QLineEdit>(dialog, 10216);
    auto* element = Item<QLineEdit>(dialog, 10217);
    auto* name = Item<CNewLabel>(dialog, 10207);
    // With the group still empty, an element alone finds no name.
    QTest::keyClicks(element, "0010");
    EXPECT_EQ(name->GetText(), "");
    // Only letters and digits, at most four: "-" and the fifth key are refused.
    QTest::keyClicks(group, "00-1x0");
    EXPECT_EQ(group->text(), "001x");
    // 'x' is not a hex digit, so no entry matches.
    EXPECT_EQ(name->GetText(), "");
    // setText, not typing, also refreshes the name, so the lookup follows every change to the
    // text.
    group->setText("0010");
    EXPECT_EQ(name->GetText(), "(PatientName)");
    group->clear();
    EXPECT_EQ(name->GetText(), "");
}

TEST(LegendItemEditor, EditingAComputedItemOpensOnItsKindWithTheTagDisabled) {
    // Arguments are label, tag text, format and type. Type 2 opens on its computed kind, and its
    // tag text is not split into the group edit.
    EditLabelEntree dialog("Zoom:", "<current zoom factor>", "", 2);
    dialog.show();
    EXPECT_EQ(Item<QComboBox>(dialog, 10214)->currentText(), "Current Zoom Factor");
    EXPECT_EQ(EditText(dialog, 10215), "Zoom:");
    EXPECT_EQ(EditText(dialog, 10216), "");
    EXPECT_FALSE(Item<QLineEdit>(dialog, 10216)->isEnabled());
    EXPECT_FALSE(Item<QLineEdit>(dialog, 10217)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(dialog, 10202)->currentText(), "none");

    // Type 0 opens on "Dicom Tag", with the tag text split at the comma into group "0010" and
    // element "0030".
    EditLabelEntree attribute("DOB:", "0010,0030", "date", 0);
    attribute.show();
    EXPECT_EQ(Item<QComboBox>(attribute, 10214)->currentText(), "Dicom Tag");
    EXPECT_EQ(EditText(attribute, 10216), "0010");
    EXPECT_EQ(EditText(attribute, 10217), "0030");
    EXPECT_TRUE(Item<QLineEdit>(attribute, 10216)->isEnabled());
    EXPECT_TRUE(Item<QLineEdit>(attribute, 10217)->isEnabled());
    EXPECT_EQ(Item<QComboBox>(attribute, 10202)->currentText(), "date");
    EXPECT_EQ(Item<CNewLabel>(attribute, 10207)->GetText(), "(PatientBirthDate)");

    // A type outside the listed kinds shows "Dicom Tag" in the box while its group edit stays
    // disabled.
    EditLabelEntree unknownType("X", "0010,0010", "name", 42);
    unknownType.show();
    EXPECT_EQ(Item<QComboBox>(unknownType, 10214)->currentText(), "Dicom Tag");
    EXPECT_FALSE(Item<QLineEdit>(unknownType, 10216)->isEnabled());
}

class LegendSheet : public ::testing::Test {
protected:
    // Each test starts from the default corners; Top Left then holds four rows.
    void SetUp() override { m_settings.m_ViewLegend.SetDefaults(); }

    CAppSettings m_settings;
    // Records every message box the test raises, so tests can check that none or exactly one
    // appeared.
    platform::ScriptedMessageBoxes m_boxes;
};

TEST_F(LegendSheet, TreeHoldsLegendAndItsFourPagesWithTheTopLeftShown) {
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Settings");
        QTreeWidget* tree = sheet.GetTree();
        // A single top-level "Legend" item whose four children are the corner pages, each with an
        // icon.
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* legend = tree->topLevelItem(0);
        EXPECT_EQ(legend->text(0), "Legend");
        ASSERT_EQ(legend->childCount(), 4);
        const char* names[] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(legend->child(i)->text(0), names[i]);
            EXPECT_FALSE(legend->child(i)->icon(0).isNull());
        }
        // Page 0 is active on opening, and its caption joins the parent's name to the page name.
        ASSERT_EQ(sheet.GetActivePage(), sheet.GetPage(0));
        EXPECT_EQ(sheet.GetShownCaption(), "Top Left");
        EXPECT_EQ(sheet.GetPage(0)->GetCaption(), "Legend::Top Left");
        EXPECT_EQ(PageList(*sheet.GetPage(0))->topLevelItemCount(), 4);
        // Column 1 holds the tag text and column 2 the format; the second default row has an empty
        // format.
        EXPECT_EQ(PageList(*sheet.GetPage(0))->topLevelItem(0)->text(1), "0010,0010");
        EXPECT_EQ(PageList(*sheet.GetPage(0))->topLevelItem(1)->text(2), "");

        // Selecting the parent itself leaves no page active and shows a hint in its place.
        tree->setCurrentItem(legend);
        EXPECT_EQ(sheet.GetActivePage(), nullptr);
        EXPECT_EQ(sheet.GetShownHint(), "Please select a child item of 'Legend'.");
        tree->setCurrentItem(legend->child(3));
        EXPECT_EQ(sheet.GetActivePage(), sheet.GetPage(3));
        EXPECT_EQ(sheet.GetShownCaption(), "Bottom Right");
        EXPECT_EQ(PageList(*sheet.GetPage(3))->topLevelItem(0)->text(1), "<current WL>");
        // Rejecting ends the modal run with IDCANCEL.
        sheet.reject();
    };
    EXPECT_EQ(RunSheet(m_settings, script).result, IDCANCEL);
}

// Every column of a shown page is as wide as its heading and its values, and the three fit
// side by side in the list (unless the screen is too narrow for them: the list then scrolls
// sideways), at the application's font and at a larger one; the page tree
// beside them keeps the width its names need. The Top Left page
// is the one shown before the sheet has its size.
TEST_F(LegendSheet, ShownPagesShowEachColumnWhole) {
    const QFont original = QApplication::font();
    QFont large = original;
    // 1.6 times the application's size stands for a user's larger font. Every width below must
    // still hold.
    large.setPointSizeF(original.pointSizeF() * 1.6);
    const QFont fonts[] = {original, large};
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        // Set before the run, so the sheet and its pages are built at this font.
        QApplication::setFont(font);
        SheetScript script;
        int checked = 0;
        script.sheet = [&checked](CTreePropSheet& sheet) {
            // The tree beside the pages names each of them whole.
            const QAbstractItemView& tree = *sheet.GetTree();
            // The tree's visible width must hold the widest page name in full.
            EXPECT_GE(tree.viewport()->width(), tree.sizeHintForColumn(0));
            for (int index = 0; index < sheet.GetPageCount(); ++index) {
                sheet.SetActivePage(index);
                // Lets the page's layout and column sizing settle before anything is measured.
                QCoreApplication::processEvents();
                CPropPageLegend& page = *sheet.GetActivePage();
                SCOPED_TRACE(page.GetCaption().str());
                QTreeWidget* list = PageList(page);
                ASSERT_GT(list->topLevelItemCount(), 0);
                int total = 0;
                for (int column = 0; column < list->columnCount(); ++column) {
                    SCOPED_TRACE(column);
                    const int width = list->columnWidth(column);
                    // The column is at least as wide as its heading needs, and in the next check
                    // as wide as its values need.
                    EXPECT_GE(width, list->header()->sectionSizeHint(column));
                    // What the view's delegate needs for the column's values.
                    const QAbstractItemView& view = *list;
                    EXPECT_GE(width, view.sizeHintForColumn(column));
                    total += width;
                    ++checked;
                }
                // Columns wider than the list are accepted only when the sheet already spans the
                // screen's work area. The scroll range must then cover the overflow.
                if (total > list->viewport()->width()) {
                    // Only a sheet held to the screen's work area lets the columns run past
                    // the list, which then scrolls sideways to them.
                    EXPECT_EQ(sheet.frameGeometry().width(),
                              sheet.screen()->availableGeometry().width());
                    EXPECT_GE(list->horizontalScrollBar()->maximum(),
                              total - list->viewport()->width());
                }
            }
            sheet.reject();
        };
        RunSheet(m_settings, script);
        // 4 pages times 3 columns gives 12 for each font, which proves that every page was
        // visited.
        EXPECT_EQ(checked, 12);
    }
    // Restores the font, so later tests are not built at the larger size.
    QApplication::setFont(original);
}

// A stored label far wider than the screen: the sheet still fits the screen's work area with
// OK and Cancel on it, every column keeps its heading whole, and the long label can be
// scrolled to; the other pages keep their columns whole.
TEST_F(LegendSheet, ALongLabelLeavesTheSheetInsideTheScreen) {
    // 300 copies of a wide glyph, far wider than any screen.
    const QString longLabel = QString(300, QLatin1Char('W'));
    // Appended last to Top Left with tag 0010,0010 and zeros for format and type.
    m_settings.m_ViewLegend.m_TopLeft.emplace_back(CString(longLabel.toStdString()),
                                                   CString("0010,0010"), 0, 0);
    SheetScript script;
    bool checked = false;
    script.sheet = [&](CTreePropSheet& sheet) {
        // Lets the sheet finish sizing itself to the screen before it is measured.
        QCoreApplication::processEvents();
        const QRect area = sheet.screen()->availableGeometry();
        SCOPED_TRACE(::testing::Message() << "work area " << area.width() << " x " << area.height()
                                          << ", sheet " << sheet.width());
        EXPECT_LE(sheet.frameGeometry().width(), area.width());
        // The client area lies inside the work area, and the frame is no wider than it.
        EXPECT_TRUE(area.contains(sheet.geometry()));
        // Goes through the standard button ids and casts each one back to find its button in the
        // box.
        for (UINT id : {UINT(QDialogButtonBox::Ok), UINT(QDialogButtonBox::Cancel)}) {
            QPushButton* button = sheet.findChild<QDialogButtonBox*>()->button(
                static_cast<QDialogButtonBox::StandardButton>(id));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        }
        QTreeWidget* list = PageList(*sheet.GetActivePage());
        // The long label is in the last row, whole and not cut.
        ASSERT_EQ(list->topLevelItem(list->topLevelItemCount() - 1)->text(0), longLabel);
        for (int column = 0; column < list->columnCount(); ++column) {
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column));
        }
        // The label's column holds it whole; the list scrolls sideways to it.
        const QAbstractItemView& view = *list;
        EXPECT_GE(list->columnWidth(0), view.sizeHintForColumn(0));
        // A positive scroll range is what lets the user reach the rest of the label.
        EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
        // A page of short lines shows its columns side by side as before.
        sheet.SetActivePage(1);
        QCoreApplication::processEvents();
        QTreeWidget* other = PageList(*sheet.GetActivePage());
        int total = 0;
        for (int column = 0; column < other->columnCount(); ++column) {
            const QAbstractItemView& shortView = *other;
            EXPECT_GE(other->columnWidth(column), shortView.sizeHintForColumn(column));
            total += other->columnWidth(column);
        }
        EXPECT_LE(total, other->viewport()->width());
        checked = true;
        sheet.reject();
    };
    RunSheet(m_settings, script);
    EXPECT_TRUE(checked);
}

TEST_F(LegendSheet, AddingPatientNameAndCurrentWindowLevelStoresThemOnOk) {
    // Emptied, so that the stored corner is exactly the two rows added below.
    m_settings.m_ViewLegend.m_TopLeft.clear();
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        CPropPageLegend& page = *sheet.GetActivePage();
        // Each click opens an item editor, which takes the next queued step: Patient Name first,
        // then Current WL.
        Click(page, 10209);
        Click(page, 10209);
        QTreeWidget* list = PageList(page);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(1), "0010,0010");
        EXPECT_EQ(list->topLevelItem(0)->text(2), "name");
        // A computed kind shows a placeholder in the tag column and an empty format.
        EXPECT_EQ(list->topLevelItem(1)->text(1), "<current WL>");
        EXPECT_EQ(list->topLevelItem(1)->text(2), "");
        sheet.accept();
    };
    script.AddKindChoice("Patient Name");
    script.AddKindChoice("Current WL");
    const SheetRun run = RunSheet(m_settings, script);
    EXPECT_EQ(run.result, IDOK);
    // One update request, made only because the sheet ended with OK.
    EXPECT_EQ(run.updates, 1);
    // Fields in order: label, tag text, format and type.
    const std::list<LegendEntree> expected = {
        {"Patient Name:", "0010,0010", kLegendFormatName, kLegendAttribute},
        {"Current WL:", "<current WL>", kLegendFormatNone, kLegendWindowLevel}};
    EXPECT_EQ(m_settings.m_ViewLegend.m_TopLeft, expected);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(LegendSheet, EditingAComputedRowRewritesItsColumns) {
    // A zoom row stored with an empty tag text. The editor must still open on its kind, and OK
    // rewrites the tag text.
    m_settings.m_ViewLegend.m_TopLeft = {{"Zoom ", "", kLegendFormatNone, kLegendZoom}};
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        CPropPageLegend& page = *sheet.GetActivePage();
        SelectRow(page, 0);
        Click(page, 10210);
        // A double click on the row edits it as well.
        QTreeWidget* list = PageList(page);
        const QRect row = list->visualItemRect(list->topLevelItem(0));
        // The press comes first, as in a real double click, before the double-click event on the
        // same point.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        sheet.accept();
    };
    script.editors.push_back([](EditLabelEntree& editor) {
        EXPECT_EQ(Item<QComboBox>(editor, 10214)->currentText(), "Current Zoom Factor");
        EXPECT_FALSE(Item<QLineEdit>(editor, 10216)->isEnabled());
        EXPECT_EQ(EditText(editor, 10216), "");
        Item<QLineEdit>(editor, 10215)->setText("Magnification");
        // Sets a format other than the kind's preset of "none", so that the stored format shows
        // the edit was kept.
        Item<QComboBox>(editor, 10202)->setCurrentText("default");
        editor.accept();
    });
    // The second editor opens with what the first one stored; rejecting it changes nothing.
    script.editors.push_back([](EditLabelEntree& editor) {
        EXPECT_EQ(EditText(editor, 10215), "Magnification");
        EXPECT_EQ(Item<QComboBox>(editor, 10202)->currentText(), "default");
        editor.reject();
    });
    // The edits made inside the sheet still lead to just the one update on OK.
    EXPECT_EQ(RunSheet(m_settings, script).updates, 1);
    EXPECT_EQ(script.editorRuns, 2);
    const std::list<LegendEntree> expected = {
        {"Magnification", "<current zoom factor>", kLegendFormatDefault, kLegendZoom}};
    EXPECT_EQ(m_settings.m_ViewLegend.m_TopLeft, expected);
}

TEST_F(LegendSheet, CommandsActOnTheSelectedRowOnly) {
    // Three tag rows whose labels show the order after each command.
    const std::list<LegendEntree> abc = {
        {"A", "0010,0010", 0, 0}, {"B", "0010,0020", 0, 0}, {"C", "0010,0030", 0, 0}};
    struct Case {
        const char* name;
        int selected; // -1: none
        std::vector<UINT> commands;
        std::vector<CString> order;
    } cases[] = {
        {"up without selection", -1, {10212}, {"A", "B", "C"}},
        {"down without selection", -1, {10213}, {"A", "B", "C"}},
        {"delete without selection", -1, {10211}, {"A", "B", "C"}},
        {"edit without selection", -1, {10210}, {"A", "B", "C"}},
        {"up on the first", 0, {10212}, {"A", "B", "C"}},
        {"up on the second", 1, {10212}, {"B", "A", "C"}},
        {"up twice from the last", 2, {10212, 10212}, {"C", "A", "B"}},
        {"down on the second", 1, {10213}, {"A", "C", "B"}},
        {"down on the last", 2, {10213}, {"A", "B", "C"}},
        {"delete the second", 1, {10211}, {"A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from A, B, C.
        m_settings.m_ViewLegend.m_TopLeft = abc;
        SheetScript script;
        script.sheet = [&c](CTreePropSheet& sheet) {
            CPropPageLegend& page = *sheet.GetActivePage();
            SelectRow(page, c.selected);
            for (const UINT command : c.commands) {
                // Disabled buttons cannot be clicked; the handlers still refuse to act.
                auto* button = Item<QPushButton>(page, command);
                // Clicks the button when it is enabled. Otherwise the handler is called directly,
                // to show that it also does nothing without a valid row.
                if (button->isEnabled()) {
                    QTest::mouseClick(button, Qt::LeftButton);
                } else if (command == 10212) {
                    page.OnUp();
                } else if (command == 10213) {
                    page.OnDown();
                } else if (command == 10211) {
                    page.OnDelete();
                } else {
                    page.OnEdit();
                }
            }
            sheet.accept();
        };
        EXPECT_EQ(RunSheet(m_settings, script).result, IDOK);
        // Edit without a selection must not open an editor.
        EXPECT_EQ(script.editorRuns, 0);
        EXPECT_EQ(Labels(m_settings.m_ViewLegend.m_TopLeft), c.order);
    }
}

TEST_F(LegendSheet, ButtonsFollowTheSelection) {
    struct Case {
        int selected;
        bool edit, remove, up, down;
    } cases[] = {
        {-1, false, false, false, false},
        {0, true, true, false, true},
        {1, true, true, true, true},
        {3, true, true, true, false},
    };
    SheetScript script;
    script.sheet = [&cases](CTreePropSheet& sheet) {
        CPropPageLegend& page = *sheet.GetActivePage();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.selected);
            SelectRow(page, c.selected);
            EXPECT_TRUE(Item<QPushButton>(page, 10209)->isEnabled());
            EXPECT_EQ(Item<QPushButton>(page, 10210)->isEnabled(), c.edit);
            EXPECT_EQ(Item<QPushButton>(page, 10211)->isEnabled(), c.remove);
            EXPECT_EQ(Item<QPushButton>(page, 10212)->isEnabled(), c.up);
            EXPECT_EQ(Item<QPushButton>(page, 10213)->isEnabled(), c.down);
        }
        // A moved row stays selected, so Up can run again.
        SelectRow(page, 3);
        Click(page, 10212);
        EXPECT_TRUE(PageList(page)->topLevelItem(2)->isSelected());
        EXPECT_TRUE(Item<QPushButton>(page, 10213)->isEnabled());
        // Add carries its picture with red as the transparent colour.
        testenv::ExpectButtonPictureWithRedTransparent(Item<QPushButton>(page, 10209), 10005);
        sheet.reject();
    };
    RunSheet(m_settings, script);
}

TEST_F(LegendSheet, OkStoresOnlyThePagesThatWereShown) {
    const CViewLegend before = m_settings.m_ViewLegend;
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        CPropPageLegend& topLeft = *sheet.GetActivePage();
        // Deletes the first row of Top Left.
        SelectRow(topLeft, 0);
        Click(topLeft, 10211);
        // Edits survive a visit to another page.
        sheet.SetActivePage(1);
        // Switching away and back must not reload the page from the model.
        sheet.SetActivePage(0);
        EXPECT_EQ(PageList(topLeft)->topLevelItemCount(), 3);
        sheet.accept();
    };
    EXPECT_EQ(RunSheet(m_settings, script).updates, 1);
    // The expected Top Left is the defaults without their first row. Top Right was shown but not
    // changed.
    std::list<LegendEntree> topLeft = before.m_TopLeft;
    topLeft.pop_front();
    EXPECT_EQ(m_settings.m_ViewLegend.m_TopLeft, topLeft);
    EXPECT_EQ(m_settings.m_ViewLegend.m_TopRight, before.m_TopRight);
    // Never shown: not emptied by the OK.
    EXPECT_EQ(m_settings.m_ViewLegend.m_BottomLeft, before.m_BottomLeft);
    EXPECT_EQ(m_settings.m_ViewLegend.m_BottomRight, before.m_BottomRight);
}

TEST_F(LegendSheet, CancelLeavesTheModelAndTheViewsAlone) {
    const CViewLegend before = m_settings.m_ViewLegend;
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        CPropPageLegend& page = *sheet.GetActivePage();
        Click(page, 10209);
        SelectRow(page, 0);
        Click(page, 10211);
        // One row added and one deleted leaves 4 + 1 - 1 = 4 rows on screen.
        EXPECT_EQ(PageList(page)->topLevelItemCount(), 4);
        sheet.reject();
    };
    script.AddKindChoice("Depth");
    const SheetRun run = RunSheet(m_settings, script);
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(run.updates, 0);
    // The whole legend is compared through its XML form, so all four corners must be unchanged.
    EXPECT_EQ(m_settings.m_ViewLegend.ToXml(), before.ToXml());
}

TEST_F(LegendSheet, AnEditorLeftOpenAddsNothing) {
    SheetScript script;
    script.sheet = [](CTreePropSheet& sheet) {
        CPropPageLegend& page = *sheet.GetActivePage();
        Click(page, 10209);
        // Still the four default rows, because the editor never closed with OK.
        EXPECT_EQ(PageList(page)->topLevelItemCount(), 4);
        sheet.accept();
    };
    script.editors.push_back([](EditLabelEntree& editor) {
        // No group: the box keeps the editor open, and the modal run then cancels it.
        Item<QLineEdit>(editor, 10217)->setText("0010");
        editor.accept();
        EXPECT_TRUE(editor.isVisible());
    });
    const std::list<LegendEntree> before = m_settings.m_ViewLegend.m_TopLeft;
    RunSheet(m_settings, script);
    EXPECT_EQ(m_settings.m_ViewLegend.m_TopLeft, before);
    // Exactly that one box, and the step then returns with the editor still open.
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "Enter Group/Element values");
}

} // namespace
