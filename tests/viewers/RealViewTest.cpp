// The container with the module's own views: a study built from the files of pydicom's
// dicomdirtests/98892001 is opened and its first image appears in the first view.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>

#include "tests/common/TestEnvironment.h"
#include "tests/viewers/ContainerFixture.h"
#include "view/IDicomImageView.h"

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

} // namespace
