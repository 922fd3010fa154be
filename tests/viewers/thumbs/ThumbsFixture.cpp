/*
 * Builds the shared test stage. SetUp links a frame and a ShownContainer to each other, gives the
 * container a one-view layout of recording views, and attaches a 600×110 strip to the container
 * and to the settings. Show adds a study to the list and hands its patient and study to the strip.
 * WaitFor and WaitForWorker pump posted messages until a condition holds. The file helpers write
 * every input into the test's own temporary folder.
 */
#include "tests/viewers/thumbs/ThumbsFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <filesystem>

#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"

// Series "1.2" with count 2 gives SOP UIDs "1.2.1" and "1.2.2" with instance numbers 1 and 2, all
// naming the same file.
std::vector<CQNDocument> DocumentsAt(const CString& seriesUid, int count, const std::string& path) {
    std::vector<CQNDocument> documents;
    for (int i = 1; i <= count; ++i) {
        CQNDocument document = MakeDocument(seriesUid + "." + std::to_string(i), seriesUid, path);
        document.m_nInstanceNumber = i;
        documents.push_back(document);
    }
    return documents;
}

void ThumbsTest::SetUp() {
    m_folder = testenv::MakeTempDir("thumbs");
    m_container = std::make_unique<ShownContainer>();
    m_container->m_nViewerId = 1;
    m_container->m_pFrame = &m_frame;
    m_container->m_pPatientList = &m_list;
    m_frame.container = m_container.get();
    // Each view the container asks for is a RecordingView placed at the rectangle it is given.
    m_container->SetViewFactory([](const RECT& rect, QWidget*) {
        auto view = std::make_unique<RecordingView>();
        view->MoveWindow(&rect, FALSE);
        return view;
    });
    const RECT rect{0, 0, 801, 601};
    m_container->SetLayout(1, &rect);
    m_strip = std::make_unique<CDicomThumbnailsWnd>();
    m_strip->resize(600, 110);
    m_strip->m_pContainer = m_container.get();
    m_strip->m_pSettings = &m_settings;
}

void ThumbsTest::TearDown() {
    // The strip refers to the container through m_pContainer, so it is destroyed first.
    m_strip.reset();
    m_container.reset();
    // Messages posted before the objects went are handled here, so none reach the next test.
    QCoreApplication::processEvents();
}

void ThumbsTest::Show(CQNStudy study, bool reset, int viewer) {
    // The key is copied before the study is moved into the list, because the lookups need it
    // afterwards.
    const CString key = study.m_strKey;
    AddStudy(m_list, "P" + key, std::move(study));
    m_strip->ShowStudy(m_list.FindPatientOfStudy(key), m_list.FindStudy(key), viewer, reset);
}

bool ThumbsTest::WaitFor(const std::function<bool()>& condition) {
    // The limit is 60000 ms, one minute.
    return QTest::qWaitFor(condition, 60000);
}

bool ThumbsTest::WaitForWorker() {
    if (!WaitFor([&] { return !m_strip->IsWorkerRunning(); })) {
        return false;
    }
    // The pictures were posted before the worker gave up the list.
    QCoreApplication::processEvents();
    return true;
}

std::vector<UINT> ThumbsTest::BitmapIds() const {
    std::vector<UINT> ids;
    for (CButtonSText* button : m_strip->GetButtons()) {
        ids.push_back(button->GetBitmapId());
    }
    return ids;
}

std::vector<std::string> ThumbsTest::Texts() const {
    std::vector<std::string> texts;
    for (CButtonSText* button : m_strip->GetButtons()) {
        texts.push_back(button->text().toStdString());
    }
    return texts;
}

std::string ThumbsTest::CopyPydicom(const std::string& pydicomName, const std::string& name) {
    const std::string path = m_folder + "/" + name;
    // Overwriting lets a name be copied onto again instead of throwing.
    std::filesystem::copy_file(testenv::PydicomFile(pydicomName), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

std::string ThumbsTest::WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder + "/" + name;
    // EXPECT rather than ASSERT records a failed write and still returns the path.
    EXPECT_TRUE(WriteStringToFile(path, bytes));
    return path;
}

std::string ThumbsTest::WritePicture(const std::string& name, int width, int height) {
    const std::string path = m_folder + "/" + name;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    // Only a ".png" name gives PNG data; any other name gets JPEG, so "a.tif" in the companion
    // test holds JPEG content.
    const bool saved = name.ends_with(".png") ? picture.save(QString::fromStdString(path), "PNG")
                                              : picture.save(QString::fromStdString(path), "JPG");
    EXPECT_TRUE(saved) << path;
    return path;
}
