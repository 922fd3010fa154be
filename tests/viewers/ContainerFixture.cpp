#include "tests/viewers/ContainerFixture.h"

#include <QCoreApplication>
#include <QTest>

#include "model/CQNCase.h"
#include "model/CQNPatient.h"
#include "tests/common/TestEnvironment.h"

int RecordingFrame::Count(UINT message) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

LRESULT RecordingFrame::OnMessage(const platform::Message& message) {
    messages.push_back(message.id);
    if (message.id == WM_VIEWCONTAINER_IMAGESET_LOADED && container) {
        container->ShowImages();
    }
    return 0;
}

CQNDocument MakeDocument(const CString& sopUid, const CString& seriesUid, const CString& filePath) {
    CQNDocument document;
    document.m_strSOPInstanceUID = sopUid;
    document.m_strSeriesInstanceUID = seriesUid;
    document.m_strKey = sopUid;
    document.m_strType = "DCM";
    document.m_strFilePath = filePath;
    return document;
}

CQNSeries MakeSeries(const CString& uid, const CString& modality, const CString& description,
                     std::vector<CQNDocument> documents) {
    CQNSeries series;
    series.m_strSeriesInstanceUID = uid;
    series.m_strKey = "K" + uid;
    series.m_strModality = modality;
    series.m_strDescription = description;
    for (CQNDocument& document : documents) {
        document.m_strSeriesInstanceUID = uid;
        series.AddDocument(std::move(document));
    }
    return series;
}

CQNStudy MakeStudy(const CString& key, const CString& uid, std::vector<CQNSeries> series) {
    CQNStudy study;
    study.m_strKey = key;
    study.m_strStudyInstanceUID = uid;
    for (CQNSeries& one : series) {
        study.AddSeries(std::move(one));
    }
    return study;
}

void AddStudy(CPatientList& list, const CString& patientKey, CQNStudy study) {
    CQNPatient patient;
    patient.m_strKey = patientKey;
    patient.m_strPatientName = "DOE^" + patientKey;
    CQNCase patientCase;
    patientCase.m_strKey = "C" + study.m_strKey;
    patientCase.m_strPatientKey = patientKey;
    patientCase.AddStudy(std::move(study));
    patient.AddCase(std::move(patientCase));
    list.AddPatient(std::move(patient));
}

std::vector<CQNDocument> MakeDocuments(const CString& seriesUid, int count,
                                       const std::string& file) {
    std::vector<CQNDocument> documents;
    for (int i = 1; i <= count; ++i) {
        documents.push_back(MakeDocument(seriesUid + "." + std::to_string(i), seriesUid,
                                         testenv::PydicomFile(file)));
    }
    return documents;
}

void ContainerTest::SetUp() {
    m_container = std::make_unique<TestContainer>();
    m_container->m_pFrame = &m_frame;
    m_container->m_pPatientList = &m_list;
    m_frame.container = m_container.get();
    m_container->SetViewFactory([this](const RECT& rect, QWidget*) {
        auto view = std::make_unique<RecordingView>();
        view->MoveWindow(&rect, FALSE);
        view->ClearCalls();
        m_views.push_back(view.get());
        return view;
    });
}

void ContainerTest::TearDown() {
    m_container.reset();
    QCoreApplication::processEvents();
}

void ContainerTest::MakeViews(int count, int layout) {
    m_container->m_nLayout = layout;
    const RECT rect{0, 0, 801, 601};
    m_container->SetLayout(count, &rect);
    for (RecordingView* view : m_views) {
        view->ClearCalls();
    }
}

bool ContainerTest::WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

bool ContainerTest::WaitForPage(int count) {
    return WaitFor([&] { return m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) >= count; });
}

std::vector<std::string> ContainerTest::StackUids(int view) const {
    std::vector<std::string> uids;
    for (const IImageData& record : m_views.at(view)->Stack()) {
        uids.push_back(record.m_strSOPInstanceUID.str());
    }
    return uids;
}

std::vector<std::string> ContainerTest::ShownUids() const {
    std::vector<std::string> uids;
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        const auto stack = StackUids(static_cast<int>(i));
        uids.push_back(stack.empty() ? std::string() : stack.front());
    }
    return uids;
}

std::size_t ContainerTest::TotalViewCalls() const {
    std::size_t total = 0;
    for (RecordingView* view : m_views) {
        total += view->CallCount();
    }
    return total;
}
