/*
 * Test helpers that build studies in code and a fixture that wires a TestContainer to a recording
 * frame and a shared patient list. SetUp installs a view factory that appends each new view to
 * m_views, while the container owns it. Tests call MakeViews after SetUp to create and arrange
 * views, then wait on the frame's message counts and read the views' stacks. The frame and its
 * counts outlive the container, so a test that rebuilds the container must compare against counts
 * taken beforehand.
 */
#include "tests/viewers/ContainerFixture.h"

#include <QCoreApplication>
#include <QTest>

#include "tests/common/TestEnvironment.h"

// Names the documents "<series>.1" to "<series>.count", so "A" with 3 gives A.1, A.2, A.3; a count
// of zero or less gives an empty vector.
std::vector<CQNDocument> MakeDocuments(const CString& seriesUid, int count,
                                       const std::string& file) {
    std::vector<CQNDocument> documents;
    for (int i = 1; i <= count; ++i) {
        documents.push_back(MakeDocument(seriesUid + "." + std::to_string(i), seriesUid,
                                         testenv::PydicomFile(file)));
    }
    return documents;
}

void AddShortLastPageStudy(CPatientList& list) {
    AddStudy(list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("A", "CT", "", MakeDocuments("A", 5)),
                        MakeSeries("B", "OT", "", MakeDocuments("B", 1))}));
}

// The factory moves each new view into its rectangle and then clears its recording, so that first
// MoveWindow is never counted. It also keeps a raw pointer in m_views for the tests to inspect.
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

// Destroys the container first, then dispatches pending Qt events, so events still queued at
// destruction are handled here and not during a later test.
void ContainerTest::TearDown() {
    m_container.reset();
    QCoreApplication::processEvents();
}

// Sets the layout kind before SetLayout creates and arranges the views. Then it clears every
// view's recording, so tests count only the calls made after this.
void ContainerTest::MakeViews(int count, int layout) {
    m_container->m_nLayout = layout;
    const RECT rect{0, 0, 801, 601};
    m_container->SetLayout(count, &rect);
    for (RecordingView* view : m_views) {
        view->ClearCalls();
    }
}

bool ContainerTest::WaitFor(const std::function<bool()>& condition) {
    // QTest::qWaitFor keeps processing events until the condition holds or 60000 ms pass.
    return QTest::qWaitFor(condition, 60000);
}

bool ContainerTest::WaitForPage(int count) {
    // Uses >= because the frame's count is cumulative over the test, so a page that finished
    // earlier or later still satisfies the wait.
    return WaitFor([&] { return m_frame.Count(WM_VIEWCONTAINER_LOADER_FINISHED) >= count; });
}

std::vector<std::string> ContainerTest::StackUids(int view) const {
    std::vector<std::string> uids;
    // at() throws for a view index outside m_views.
    for (const IImageData& record : m_views.at(view)->Stack()) {
        uids.push_back(record.m_strSOPInstanceUID.str());
    }
    return uids;
}

// Gives one entry per view in creation order, including hidden views.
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
