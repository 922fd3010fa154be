// The container with the module's own views: a study built from the files of pydicom's
// dicomdirtests/98892001 is opened and its first image appears in the first view; a view
// emptied by a short page names the study again once it shows an image.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>

#include <QTest>

#include "tests/common/TestEnvironment.h"
#include "tests/viewers/ContainerFixture.h"
#include "view/IDicomImageView.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/container/StudyRules.h"

namespace {

CString ReadUid(DcmDataset& dataset, const DcmTagKey& tag) {
    OFString value;
    dataset.findAndGetOFString(tag, value);
    return CString(value.c_str());
}

// One series per folder of the study, documents in file-name order, UIDs from the files.
CQNStudy StudyFromFolder(const std::string& folder) {
    std::vector<CQNSeries> series;
    CString studyUid;
    const QDir study(QString::fromStdString(folder));
    for (const QString& name : study.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir files(study.filePath(name));
        std::vector<CQNDocument> documents;
        CString seriesUid;
        for (const QString& file : files.entryList(QDir::Files, QDir::Name)) {
            const std::string path = files.filePath(file).toStdString();
            DcmFileFormat format;
            EXPECT_TRUE(format.loadFile(path.c_str()).good()) << path;
            DcmDataset& dataset = *format.getDataset();
            seriesUid = ReadUid(dataset, DCM_SeriesInstanceUID);
            studyUid = ReadUid(dataset, DCM_StudyInstanceUID);
            documents.push_back(
                MakeDocument(ReadUid(dataset, DCM_SOPInstanceUID), seriesUid, path));
        }
        series.push_back(MakeSeries(seriesUid, "CT", name.toStdString(), std::move(documents)));
    }
    return MakeStudy("98892001", studyUid, std::move(series));
}

TEST_F(ContainerTest, TheFirstViewShowsTheStudysFirstImage) {
    const std::string folder = testenv::PydicomFile("dicomdirtests/98892001");
    CQNStudy study = StudyFromFolder(folder);
    ASSERT_EQ(study.m_Series.size(), 2u);
    const CQNDocument first = study.m_Series.front().m_Documents.front();
    const CQNDocument second = study.m_Series.front().m_Documents.back();
    AddStudy(m_list, "P98892001", std::move(study));

    m_container->SetViewFactory({}); // the module's views
    m_container->resize(800, 600);
    m_container->show();
    m_container->m_nLayout = 2;
    const RECT rect{0, 0, 800, 600};
    m_container->SetLayout(4, &rect);
    ASSERT_EQ(m_container->GetViewCount(), 4);

    ASSERT_EQ(m_container->OpenItemInView("98892001", "", false), 1);
    ASSERT_TRUE(WaitForPage());
    IDicomImageView* view = m_container->GetView(0);
    ASSERT_TRUE(WaitFor([&] { return !view->IsEmpty(); }));
    const IImageData* shown = view->GetImageData(-1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->m_strFilePath.str(), first.m_strFilePath.str());
    EXPECT_EQ(shown->m_strSOPInstanceUID.str(), first.m_strSOPInstanceUID.str());
    ASSERT_NE(view->GetItem(), nullptr);
    EXPECT_EQ(view->GetItem()->m_strSeriesInstanceUID.str(), first.m_strSeriesInstanceUID.str());
    // The page holds the first series' two documents; the views left over are emptied.
    EXPECT_EQ(m_container->GetDocuments().size(), 2u);
    IDicomImageView* next = m_container->GetView(1);
    ASSERT_TRUE(WaitFor([&] { return !next->IsEmpty(); }));
    EXPECT_EQ(next->GetImageData(-1)->m_strFilePath.str(), second.m_strFilePath.str());
    EXPECT_EQ(m_container->GetView(2)->GetImageData(-1), nullptr);
    EXPECT_EQ(m_container->GetView(3)->GetImageData(-1), nullptr);
}

// The user's road with the module's views: Double View on five CT images and a second series,
// a click in the right view, two pages on (the last holds one image and empties the right
// view), then back. The module's view keeps the empty item it was given (it is not taken for
// none), and which view ends up active depends on which finished loading last: every view
// with an image names the study again, so the study's commands find it from any of them.
TEST_F(ContainerTest, BackFromAShortPageEveryViewWithAnImageNamesTheStudy) {
    AddShortLastPageStudy(m_list);
    m_container->m_bStackMode = false;
    m_container->SetViewFactory({});
    m_container->resize(800, 600);
    m_container->show();
    m_container->m_nLayout = 1;
    const RECT rect{0, 0, 800, 600};
    m_container->SetLayout(2, &rect);
    IDicomImageView* right = m_container->GetView(1);
    const auto loaded = [&] {
        return WaitFor(
            [&] { return !m_container->GetView(0)->IsLoading() && !right->IsLoading(); });
    };
    ASSERT_EQ(m_container->OpenItemInView("ST1", "", false), 1);
    int pages = 1;
    ASSERT_TRUE(WaitForPage(pages));
    ASSERT_TRUE(loaded());
    CDicomImageView& window = dynamic_cast<DIVFrame&>(*right).ImageView();
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.rect().center());
    ASSERT_EQ(m_container->GetActiveView(), right);
    for (int i = 0; i < 2; ++i) {
        m_container->ShowNextImageSet();
        ASSERT_TRUE(WaitForPage(++pages));
        ASSERT_TRUE(loaded());
    }
    ASSERT_EQ(right->GetImageData(-1), nullptr);
    ASSERT_NE(right->GetItem(), nullptr);
    EXPECT_TRUE(NamesNothing(right->GetItem()));

    m_container->ShowPreviousImageSet();
    ASSERT_TRUE(WaitForPage(++pages));
    ASSERT_TRUE(loaded());
    for (int i = 0; i < 2; ++i) {
        IDicomImageView* view = m_container->GetView(i);
        ASSERT_NE(view->GetImageData(-1), nullptr);
        ASSERT_NE(view->GetItem(), nullptr);
        EXPECT_EQ(view->GetItem()->m_strStudyInstanceUID.str(), "1.2") << "view " << i;
        EXPECT_EQ(view->GetItem()->m_strSeriesInstanceUID.str(), "A") << "view " << i;
    }
    ASSERT_NE(m_container->GetActiveView(), nullptr);
    ASSERT_NE(m_container->GetActiveStudy(), nullptr);
    EXPECT_EQ(m_container->GetActiveStudy()->m_strKey.str(), "ST1");
    EXPECT_TRUE(m_container->HasNextSeries());
}

} // namespace
