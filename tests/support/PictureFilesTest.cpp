/*
 * Checks GetPictureFileKind, which picks a picture kind from the extensions in a path. It also
 * checks LoadPictureFileAsBitmap, which loads a file into a QImage given a colour for transparent
 * pixels. The fixture writes sample files into a fresh temporary folder, using QImageWriter or raw
 * bytes, so a file's name and its content can disagree. A background of 0xFFFFFFFF keeps
 * transparency, while another colour is painted under transparent pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <thread>

#include "support/PathUtils.h"
#include "support/PictureFiles.h"
#include "tests/common/TestEnvironment.h"

namespace {

TEST(PictureFiles, KindFollowsTheFirstKnownExtensionInThePath) {
    struct Case {
        const char* path;
        int kind;
    } cases[] = {
        {"photo.bmp", 0},
        {"x.ico", 1},
        {"photo.jpg", 2},
        {"photo.jpeg", 2},
        {"A.JPEG", 2},
        {"anim.gif", 3},
        {"Anim.Gif", 3},
        {"photo.png", 4},
        {"noext", 4},
        {"archive.bmp.txt", 0},
        {"dir.gif/pic.bmp", 0},
        {"dir.jpg/pic.gif", 2},
        {".bmp", 4},
        {"/data/x.BMP", 0},
        {"", 4},
        {"photo.jpe", 4},
    };
    // Kind 0 is bmp, 1 ico, 2 jpg or jpeg, 3 gif, and 4 anything else, png included. An extension
    // counts wherever it appears, even in a folder name. When several appear, a fixed precedence
    // decides: bmp beats gif in "dir.gif/pic.bmp", and jpg beats gif in "dir.jpg/pic.gif". A bare
    // ".bmp" and ".jpe" give 4.
    for (const Case& c : cases) {
        EXPECT_EQ(GetPictureFileKind(c.path), c.kind) << c.path;
    }
}

// A GIF of two pixels, red and transparent.
const unsigned char kTwoPixelGif[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  0x02, 0x00, 0x01, 0x00,
    0x80, 0x00, 0x00,                                           // screen, 2 colours
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,                         // red, black
    0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00,             // index 1 transparent
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, // image 2 x 1
    0x02, 0x02, 0x44, 0x0A, 0x00,                               // pixels 0, 1
    0x3B};

class PictureFilesTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const QImage& image, const char* format) {
        const std::string path = m_dir + "/" + name;
        QImageWriter writer(QString::fromStdString(path), format);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. The path
        // is returned either way, and the calling test then fails on load.
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }
    std::string WriteBytes(const std::string& name, const void* data, size_t size) {
        const std::string path = m_dir + "/" + name;
        EXPECT_TRUE(WriteBufferToFile(path, data, size));
        return path;
    }
    static QImage Checker(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Neighbouring pixels alternate between yellow and blue, so any shifted or flipped
                // row changes the comparison.
                image.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0));
            }
        }
        return image;
    }
    // Each test gets its own folder, made when the fixture is constructed.
    std::string m_dir = testenv::MakeTempDir("pictures");
};

TEST_F(PictureFilesTest, LoadsBitmapsAsStored) {
    const QImage checker = Checker(7, 5);
    const QImage loaded =
        LoadPictureFileAsBitmap(Write("c.bmp", checker, "bmp").c_str(), 0xFFFFFFFF);
    ASSERT_FALSE(loaded.isNull());
    // The loaded image is converted to RGB32 first because the loader may return another pixel
    // format; only the pixels must match.
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), checker);
    // A ".bmp" name is read only as a bitmap.
    const std::string png = Write("archive.bmp.txt", checker, "png");
    EXPECT_TRUE(LoadPictureFileAsBitmap(png.c_str(), RGB(1, 2, 3)).isNull());
}

TEST_F(PictureFilesTest, RefusesOtherKindsAndContents) {
    const QImage checker = Checker(4, 4);
    // PNG content is refused both under a .png name and under a .jpg name. A missing file and a
    // GIF header with no image after it also give a null image.
    EXPECT_TRUE(LoadPictureFileAsBitmap(Write("photo.png", checker, "png").c_str(), 0).isNull());
    EXPECT_TRUE(
        LoadPictureFileAsBitmap(Write("png-inside.jpg", checker, "png").c_str(), 0).isNull());
    EXPECT_TRUE(LoadPictureFileAsBitmap((m_dir + "/missing.jpg").c_str(), 0).isNull());
    EXPECT_TRUE(LoadPictureFileAsBitmap(WriteBytes("junk.gif", "GIF89a", 6).c_str(), 0).isNull());
}

TEST_F(PictureFilesTest, LoadsJpegAtItsPixelSize) {
    const QImage loaded =
        LoadPictureFileAsBitmap(Write("photo.jpeg", Checker(32, 16), "jpeg").c_str(), 0xFFFFFFFF);
    ASSERT_FALSE(loaded.isNull());
    // The JPEG comes back at its stored pixel size, unscaled.
    EXPECT_EQ(loaded.size(), QSize(32, 16));
}

TEST_F(PictureFilesTest, BackgroundFillsTransparentPixels) {
    const std::string gif = WriteBytes("two.gif", kTwoPixelGif, sizeof kTwoPixelGif);
    const QImage kept = LoadPictureFileAsBitmap(gif.c_str(), 0xFFFFFFFF);
    ASSERT_EQ(kept.size(), QSize(2, 1));
    EXPECT_EQ(kept.pixel(0, 0), qRgb(255, 0, 0));
    // With the 0xFFFFFFFF background, the transparent pixel keeps alpha 0 instead of being filled.
    EXPECT_EQ(qAlpha(kept.pixel(1, 0)), 0);
    const QImage filled = LoadPictureFileAsBitmap(gif.c_str(), RGB(0, 255, 0));
    ASSERT_EQ(filled.size(), QSize(2, 1));
    EXPECT_EQ(filled.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(filled.pixel(1, 0), qRgb(0, 255, 0));

    // The left half is opaque red and the right half transparent, so one pixel from each half
    // shows whether blue is painted only under transparency.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            icon.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    const QImage ico =
        LoadPictureFileAsBitmap(Write("logo.ico", icon, "ico").c_str(), RGB(0, 0, 255));
    ASSERT_EQ(ico.size(), QSize(16, 16));
    EXPECT_EQ(ico.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(ico.pixel(12, 2), qRgb(0, 0, 255));
}

TEST_F(PictureFilesTest, LoadsOnWorkerThreads) {
    const std::string path = Write("t.jpg", Checker(24, 24), "jpeg");
    std::vector<std::thread> threads;
    std::vector<QSize> sizes(4);
    // Four threads load the same file at once. Each writes only its own slot through the copied i,
    // so the vector needs no lock.
    for (size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back(
            [&, i] { sizes[i] = LoadPictureFileAsBitmap(path.c_str(), 0).size(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const QSize& s : sizes) {
        EXPECT_EQ(s, QSize(24, 24));
    }
}

} // namespace
