// What the container tests share: a recording host frame, a container that is a window, views
// made by a recording factory, and studies built in code in a patient list.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "platform/Messages.h"
#include "sources/cache/CFilesHandler.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/RecordingView.h"
#include "tests/viewers/StudyBuilders.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"

// count documents "<series>.<i>" (1-based) whose files are pydicom's CT_small.dcm.
std::vector<CQNDocument> MakeDocuments(const CString& seriesUid, int count,
                                       const std::string& file = "CT_small.dcm");

// Study "ST1" (UID "1.2") of patient "P1" for paging outside stack mode: series "A" of five
// CT documents, whose third page in double view holds one, then series "B" of one document.
void AddShortLastPageStudy(CPatientList& list);

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Views through the recording factory, in a rectangle, under the given layout kind.
    void MakeViews(int count, int layout = 0);
    // Processes posted messages until the condition holds (false after a minute).
    static bool WaitFor(const std::function<bool()>& condition);
    // Waits for the document loader's end message number `count` (1-based).
    bool WaitForPage(int count = 1);
    // The SOP Instance UIDs of the view's stack.
    std::vector<std::string> StackUids(int view) const;
    // Every view's first stack SOP UID ("" for an empty stack).
    std::vector<std::string> ShownUids() const;
    std::size_t TotalViewCalls() const;

    CPatientList m_list;
    RecordingFrame m_frame;
    std::unique_ptr<TestContainer> m_container;
    std::vector<RecordingView*> m_views; // owned by the container
};
