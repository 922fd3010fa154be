// The container with the module's own views: a study built from the files of pydicom's
// dicomdirtests/98892001 is opened and its first image appears in the first view; a view
// emptied by a short page names the study again once it shows an image.
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <dcmtk/dcmdata/dcitem.h>

#include <QDir>
#include <QMouseEvent>
#include <QTest>

#include <mutex>

#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnShape.h"
#include "view/stack/DIVStackItem.h"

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

// The graphic objects of a presentation-state file: each one's type and number of points.
std::vector<std::pair<std::string, int>> StoredGraphics(const std::string& path) {
    std::vector<std::pair<std::string, int>> objects;
    DcmFileFormat file;
    if (path.empty() || file.loadFile(path.c_str()).bad()) {
        return objects;
    }
    DcmDataset& dataset = *file.getDataset();
    DcmItem* annotation = nullptr;
    for (int a = 0;
         dataset.findAndGetSequenceItem(DCM_GraphicAnnotationSequence, annotation, a).good(); ++a) {
        DcmItem* object = nullptr;
        for (int o = 0;
             annotation->findAndGetSequenceItem(DCM_GraphicObjectSequence, object, o).good(); ++o) {
            OFString type;
            Uint16 points = 0;
            object->findAndGetOFString(DCM_GraphicType, type);
            object->findAndGetUint16(DCM_NumberOfGraphicPoints, points);
            objects.emplace_back(type.c_str(), points);
        }
    }
    return objects;
}

// A shape still being drawn when the user pages on ends before the question about unsaved
// annotations: a polyline keeps its clicked points, which Yes saves and No discards; an angle
// being drawn is removed, and with nothing else unsaved no question is asked.
TEST_F(ContainerTest, AShapeBeingDrawnWhenThePageTurnsEndsBeforeTheQuestion) {
    const std::string folder = testenv::PydicomFile("dicomdirtests/98892001");
    AddStudy(m_list, "P98892001", StudyFromFolder(folder));
    m_container->SetViewFactory({});
    m_container->resize(800, 600);
    m_container->show();
    m_container->m_nLayout = 0;
    const RECT rect{0, 0, 800, 600};
    m_container->SetLayout(1, &rect);
    ASSERT_EQ(m_container->OpenItemInView("98892001", "", false), 1);
    int pages = 1;
    ASSERT_TRUE(WaitForPage(pages));
    IDicomImageView* view = m_container->GetView(0);
    ASSERT_TRUE(WaitFor([&] { return !view->IsLoading() && !view->IsEmpty(); }));
    CDicomImageView& w = dynamic_cast<DIVFrame&>(*view).ImageView();
    const std::string firstPath = view->GetImageData(-1)->m_strFilePath.str();

    const auto send = [&w](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                           QPoint p) {
        QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
    const auto at = [&w](float x, float y) {
        const DIVPointF p = w.ImageToView(nullptr, x, y);
        return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    struct Case {
        const char* name;
        int tool;
        int clicks;
        int answer;     // 0: no question
        int keptPoints; // 0: the shape is gone
    };
    const Case cases[] = {
        {"a polyline of three clicks, Yes", 16, 3, IDYES, 3},
        {"a polyline of three clicks, No", 16, 3, IDNO, 0},
        {"an angle being drawn", 29, 1, 0, 0},
        {"a polyline of one click", 16, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        ASSERT_EQ(view->GetImageData(-1)->m_strFilePath.str(), firstPath);
        item->m_strPresentationStatePath = "";
        w.Input().SetLastNavigationMode(static_cast<DIVMouseMode>(c.tool));
        w.SetMouseMode(static_cast<DIVMouseMode>(c.tool), TRUE);
        std::vector<DIVPointF> clicked;
        for (int k = 0; k < c.clicks; ++k) {
            const float x = 3.0f + 4 * k;
            const float y = k % 2 ? 12.0f : 3.0f;
            clicked.push_back({x, y});
            const QPoint p = at(x, y);
            send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, p);
            send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
            send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p);
        }
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at(14, 14));
        std::shared_ptr<CAnnShape> shape;
        {
            std::lock_guard lock(g_FrameLock);
            ASSERT_EQ(item->m_annShapes.size(), 1u);
            shape = item->m_annShapes[0];
        }
        ASSERT_EQ(shape->IsDrawing(), 1);

        {
            platform::ScriptedMessageBoxes boxes;
            if (c.answer != 0) {
                boxes.Answer(c.answer);
            }
            m_container->ShowNextImageSet();
            EXPECT_EQ(boxes.Shown().size(), c.answer != 0 ? 1u : 0u);
            ASSERT_TRUE(WaitForPage(++pages));
        }
        ASSERT_TRUE(WaitFor([&] { return !view->IsLoading() && !view->IsEmpty(); }));
        ASSERT_NE(view->GetImageData(-1)->m_strFilePath.str(), firstPath) << "no page turned";
        if (c.keptPoints > 0) {
            EXPECT_EQ(shape->IsDrawing(), 0);
            EXPECT_EQ(shape->IsModified(), 0) << "not saved";
            ASSERT_EQ(shape->GetPoints().size(), clicked.size()) << "not its clicked points";
            for (std::size_t k = 0; k < clicked.size(); ++k) {
                EXPECT_NEAR(shape->GetPoints()[k].x, clicked[k].x, 0.5) << k;
                EXPECT_NEAR(shape->GetPoints()[k].y, clicked[k].y, 0.5) << k;
            }
            const std::vector<std::pair<std::string, int>> expected = {{"POLYLINE", 3}};
            EXPECT_EQ(StoredGraphics(item->m_strPresentationStatePath.str()), expected);
        } else {
            EXPECT_TRUE(item->m_strPresentationStatePath.IsEmpty()) << "a state was written";
        }

        m_container->ShowPreviousImageSet();
        ASSERT_TRUE(WaitForPage(++pages));
        ASSERT_TRUE(WaitFor([&] { return !view->IsLoading() && !view->IsEmpty(); }));
        ASSERT_EQ(w.Stack().GetCurrentItem(), item) << "the image is shown again";
        std::lock_guard lock(g_FrameLock);
        if (c.keptPoints > 0) {
            ASSERT_EQ(item->m_annShapes.size(), 1u);
            EXPECT_EQ(item->m_annShapes[0]->IsDrawing(), 0);
            EXPECT_EQ(item->m_annShapes[0]->GetState(), kAnnStateNormal);
            item->m_annShapes.clear();
        } else {
            EXPECT_TRUE(item->m_annShapes.empty());
        }
    }
}

} // namespace
