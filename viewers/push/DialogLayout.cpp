/*
 * Builds fixed-size dialog grids and sizes labels to their texts, converting template numbers from
 * dialog units to pixels.
 */
#include "viewers/push/DialogLayout.h"

#include <QGridLayout>
#include <QString>
#include <algorithm>

#include "support/controls/CNewLabel.h"
#include "viewers/push/DialogUnits.h"

QGridLayout* MakeDialogGrid(QWidget* dialog) {
    auto* grid = new QGridLayout(dialog);
    grid->setContentsMargins(DialogUnitsX(7), DialogUnitsY(7), DialogUnitsX(7), DialogUnitsY(7));
    grid->setHorizontalSpacing(DialogUnitsX(2));
    grid->setVerticalSpacing(DialogUnitsY(3));
    grid->setSizeConstraint(QLayout::SetFixedSize);
    return grid;
}

void FitLabelToText(CNewLabel* label, int widthUnits, int heightUnits) {
    const QFontMetrics metrics = label->fontMetrics();
    int width = 0;
    int height = 0;
    // One font height is added per line, so a text ending in a newline also counts its empty last
    // line.
    for (const QString& line : QString::fromStdString(label->GetText().str()).split('\n')) {
        width = std::max(width, metrics.horizontalAdvance(line));
        height += metrics.height();
    }
    // For example, a label whose longest line is 80 pixels, with widthUnits 40 and heightUnits 10,
    // gets a width of max(82, 60) = 82 and a height of at least 16.
    label->setMinimumSize(std::max(width + 2, DialogUnitsX(widthUnits)),
                          std::max(height, DialogUnitsY(heightUnits)));
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}
