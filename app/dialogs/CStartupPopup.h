// The window shown while the program starts: a picture from the branding folder (or the
// built-in one) with four lines of text, in the middle of the screen. User-interface thread
// only.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "platform/CString.h"

class QLabel;

// The last non-empty texts given to the start-up window, by number.
extern CString g_strStartupText1;
extern CString g_strStartupText2;
extern CString g_strStartupText3;
extern CString g_strStartupText4;

// One text line of the window: which program-wide text (1 to 4) it shows, where, aligned how.
struct StartupTextItem {
    int textNumber;
    QRect rect;
    Qt::Alignment alignment;
};

// The four text lines in item order, for the narrow picture ("logo.bmp") or the wide one.
std::array<StartupTextItem, 4> GetStartupTextLayout(bool wide);

struct StartupPicture {
    QImage image;
    bool wide = true;
    std::string path; // empty for the built-in picture
};

// The first of the branding folder's "logo_vw.bmp" (wide), its "logo.bmp" and the program
// folder's "logo.bmp" (narrow) that exists and loads as a picture of at most 2048 pixels a
// side; else the built-in picture (wide).
StartupPicture FindStartupPicture(const std::string& brandingFolder,
                                  const std::string& programFolder);

class CStartupPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 486;
    static constexpr int kHeight = 220;

    // Finds the picture in the branding and program folders, lays out the texts and shows the
    // window, without a parent, in the middle of the primary screen.
    CStartupPopup();
    ~CStartupPopup() override;

    // Shows the program-wide texts again.
    void UpdateTexts();
    // Hides the window; the owner deletes it.
    void Close();

    const StartupPicture& GetPicture() const { return m_picture; }
    // The label of item 1 to 4.
    QLabel* GetTextItem(int item) const;

private:
    StartupPicture m_picture;
    std::array<QLabel*, 4> m_items{};
    std::array<int, 4> m_textNumbers{};
};

// Keeps the start-up window from its first Show until the holder is destroyed.
class StartupPopupHolder {
public:
    StartupPopupHolder();
    ~StartupPopupHolder(); // closes the window
    StartupPopupHolder(const StartupPopupHolder&) = delete;
    StartupPopupHolder& operator=(const StartupPopupHolder&) = delete;

    // Each non-empty text replaces the program-wide text of its number; the window is made on
    // the first call and shows the texts.
    void Show(const CString& text1, const CString& text2, const CString& text3,
              const CString& text4);
    CStartupPopup* GetPopup() const { return m_pPopup.get(); }

private:
    std::unique_ptr<CStartupPopup> m_pPopup;
};
