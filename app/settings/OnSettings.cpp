/*
 * Builds and runs the modal settings sheet. The four legend pages share one CAppSettings, and the
 * tree gets two icons cut from one image strip. On OK the caller's callback runs before IDOK is
 * returned.
 */
#include "OnSettings.h"

#include <QImage>
#include <QPixmap>

#include "CPropPageLegend.h"
#include "CTreePropSheet.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "res/StringTable.h"

namespace {

// One 16-pixel image of the strip, the mask colour made transparent.
QIcon TreeImage(const QImage& strip, int index) {
    // The index selects a 16-pixel column: index 1 copies x 16 to 31. The ARGB32 format lets a
    // pixel be made fully transparent.
    QImage image = strip.copy(index * 16, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = qRgb(0, 128, 128);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only the colour bits are compared, so the strip's alpha does not stop a match. A
            // matching pixel becomes 0, transparent black.
            if ((image.pixel(x, y) & 0xFFFFFF) == (mask & 0xFFFFFF)) {
                image.setPixel(x, y, 0);
            }
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

int OnSettings(CAppSettings& settings, const std::function<void()>& updateAllLegends,
               QWidget* parent) {
    CTreePropSheet sheet("Settings", parent);
    sheet.AddPage(new CPropPageLegendTopLeft(settings));
    sheet.AddPage(new CPropPageLegendTopRight(settings));
    sheet.AddPage(new CPropPageLegendBottomLeft(settings));
    sheet.AddPage(new CPropPageLegendBottomRight(settings));
    sheet.SetEmptyPageText(res::FindString(res::kIdsSettingsSelectChild).value_or(""));
    const QImage strip(QStringLiteral(":/app/216.png"));
    sheet.SetTreeDefaultImages(TreeImage(strip, 0), TreeImage(strip, 1));
    sheet.SetActivePage(0);
    // Any result other than Accepted maps to IDCANCEL, and an empty callback is skipped.
    const int result = RunModalDialog(sheet) == QDialog::Accepted ? IDOK : IDCANCEL;
    if (result == IDOK && updateAllLegends) {
        updateAllLegends();
    }
    return result;
}
