/*
 * Shows a frameless, always-on-top start-up window with a picture and four text lines.
 * FindStartupPicture chooses the picture, and whether it is wide picks one of the two layouts from
 * GetStartupTextLayout. Each label remembers which of the four global texts it shows, and
 * UpdateTexts rereads those globals. StartupPopupHolder writes the globals and creates the window
 * on its first Show; later Show calls only refresh the labels.
 */
#include "CStartupPopup.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include "Branding.h"
#include "support/PathUtils.h"
#include "support/PictureFiles.h"

// These are shared between the holder, which writes them, and the popup, which reads them. An
// empty text passed to Show keeps the earlier value.
CString g_strStartupText1;
CString g_strStartupText2;
CString g_strStartupText3;
CString g_strStartupText4;

namespace {

constexpr QRect kPictureRect(0, 0, 468, 220);
// A compressed bitmap may claim any size in a few bytes; the window shows 468 x 220 pixels.
constexpr int kMaxPictureSide = 2048;

// The picture of the file, or a null image when it is not a picture or claims more pixels
// than a start-up window could show.
QImage LoadStartupPicture(const std::string& path) {
    // Only the file header is read here, so a file that claims a huge size is refused before any
    // pixels are decoded.
    const QSize claimed = QImageReader(QString::fromStdString(path)).size();
    if (!claimed.isValid() || claimed.width() > kMaxPictureSide ||
        claimed.height() > kMaxPictureSide) {
        return {};
    }
    return LoadPictureFileAsBitmap(path, 0xFFFFFFFF);
}

// Turns edges into a rectangle: Edges(10, 225, 480, 245) gives x 10, y 225, width 470 and height
// 20.
QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

const CString& StartupText(int number) {
    switch (number) {
    case 1:
        return g_strStartupText1;
    case 2:
        return g_strStartupText2;
    case 3:
        return g_strStartupText3;
    // Any number other than 1, 2 or 3 falls through to the fourth text.
    default:
        return g_strStartupText4;
    }
}

} // namespace

std::array<StartupTextItem, 4> GetStartupTextLayout(bool wide) {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    // Items are listed in the order 1, 2, 4, 3. The item index and the text number therefore
    // differ for the last two items, and GetTextItem counts by index.
    if (wide) {
        return {{{1, Edges(10, 130, 480, 245), left},
                 {2, Edges(10, 174, 480, 265), right},
                 {4, Edges(10, 194, 480, 285), right},
                 {3, Edges(10, 154, 480, 285), right}}};
    }
    return {{{1, Edges(10, 225, 480, 245), left},
             {2, Edges(10, 245, 480, 265), left},
             {4, Edges(10, 265, 215, 285), left},
             {3, Edges(225, 265, 480, 285), right}}};
}

StartupPicture FindStartupPicture(const std::string& brandingFolder,
                                  const std::string& programFolder) {
    struct Candidate {
        std::string path;
        bool wide;
    } candidates[] = {
        {brandingFolder.empty() ? "" : JoinPath(brandingFolder, "logo_vw.bmp", ""), true},
        {brandingFolder.empty() ? "" : JoinPath(brandingFolder, "logo.bmp", ""), false},
        {programFolder.empty() ? "" : JoinPath(programFolder, "logo.bmp", ""), false},
    };
    // The candidates are tried in order: the branding folder's wide picture, then its narrow one,
    // then the program folder's. The first one that loads wins.
    for (const Candidate& candidate : candidates) {
        if (candidate.path.empty() || !IsExistingFile(candidate.path.c_str())) {
            continue;
        }
        // A file that does not load as a picture counts as missing.
        QImage image = LoadStartupPicture(candidate.path);
        if (!image.isNull()) {
            return {std::move(image), candidate.wide, candidate.path};
        }
    }
    // When no candidate is usable, the built-in picture is used with the wide layout and an empty
    // path.
    return {QImage(QStringLiteral(":/app/50033.png")), true, std::string()};
}

CStartupPopup::CStartupPopup()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setFixedSize(kWidth, kHeight);
    setWindowOpacity(1.0);
    m_picture = FindStartupPicture(GetBrandingFolder(), GetModuleDirectory());
    auto* picture = new QLabel(this);
    picture->setGeometry(kPictureRect);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap::fromImage(m_picture.image));
    const std::array<StartupTextItem, 4> layout = GetStartupTextLayout(m_picture.wide);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(layout[i].rect);
        label->setAlignment(layout[i].alignment);
        m_items[i] = label;
        m_textNumbers[i] = layout[i].textNumber;
    }
    UpdateTexts();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, kWidth, kHeight);
    // Adding the width before halving keeps the division on a non-negative number even when the
    // screen is narrower than the window. The result is the window centred on the primary screen.
    move(desktop.left() + (desktop.width() + kWidth) / 2 - kWidth,
         desktop.top() + (desktop.height() + kHeight) / 2 - kHeight);
    show();
}

CStartupPopup::~CStartupPopup() = default;

void CStartupPopup::UpdateTexts() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setText(QString::fromStdString(StartupText(m_textNumbers[i]).str()));
    }
}

void CStartupPopup::Close() {
    hide();
}

QLabel* CStartupPopup::GetTextItem(int item) const {
    // Items are numbered from 1, and any number outside 1 to 4 gives null.
    return item >= 1 && item <= 4 ? m_items[static_cast<std::size_t>(item - 1)] : nullptr;
}

StartupPopupHolder::StartupPopupHolder() = default;

StartupPopupHolder::~StartupPopupHolder() {
    if (m_pPopup) {
        // Close only hides the window; it is then destroyed along with the pointer.
        m_pPopup->Close();
    }
}

void StartupPopupHolder::Show(const CString& text1, const CString& text2, const CString& text3,
                              const CString& text4) {
    CString* targets[] = {&g_strStartupText1, &g_strStartupText2, &g_strStartupText3,
                          &g_strStartupText4};
    const CString* texts[] = {&text1, &text2, &text3, &text4};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!texts[i]->IsEmpty()) {
            *targets[i] = *texts[i];
        }
    }
    // The constructor shows the window, so the first Show makes it appear.
    if (!m_pPopup) {
        m_pPopup = std::make_unique<CStartupPopup>();
    } else {
        m_pPopup->UpdateTexts();
    }
}
