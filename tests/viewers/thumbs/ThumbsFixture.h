// What the thumbnail-strip tests share: a strip 600 pixels wide on a container with recording
// views and a recording frame, studies built in code in a patient list, and document files
// made in a folder of the test's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNStudy.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/RecordingView.h"
#include "tests/viewers/StudyBuilders.h"
#include "viewers/CAppSettings.h"
#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

// A container whose shown items the test chooses: by SOP Instance UID or Series Instance UID.
class ShownContainer : public TestContainer {
public:
    std::set<std::string> shown;
    bool IsItemShown(const IContainerData* item) override {
        return shown.count(item->m_strSOPInstanceUID.str()) > 0 ||
               shown.count(item->m_strSeriesInstanceUID.str()) > 0;
    }
};

// Sets the all-series-open switch while it lives.
class AllSeriesOpen {
public:
    explicit AllSeriesOpen(bool on) : m_before(g_bAllSeriesOpen.exchange(on)) {}
    ~AllSeriesOpen() { g_bAllSeriesOpen.store(m_before); }
    AllSeriesOpen(const AllSeriesOpen&) = delete;
    AllSeriesOpen& operator=(const AllSeriesOpen&) = delete;

private:
    bool m_before;
};

class ThumbsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the study to the list (patient "P<key>") and shows it in the strip.
    void Show(CQNStudy study, bool reset = true, int viewer = 1);
    // Processes posted messages until the condition holds (false after a minute).
    static bool WaitFor(const std::function<bool()>& condition);
    // Waits until the worker has ended and its pictures have arrived.
    bool WaitForWorker();
    std::vector<UINT> BitmapIds() const;
    std::vector<std::string> Texts() const;

public:
    // A copy of pydicom's file (or of bytes) in the test's folder; returns its path.
    std::string CopyPydicom(const std::string& pydicomName, const std::string& name);
    std::string WriteFile(const std::string& name, const std::string& bytes);
    // A picture file of that size made with QImage (format from the name).
    std::string WritePicture(const std::string& name, int width, int height);

protected:
    std::string m_folder;
    CPatientList m_list;
    RecordingFrame m_frame;
    CAppSettings m_settings;
    std::unique_ptr<ShownContainer> m_container;
    std::unique_ptr<CDicomThumbnailsWnd> m_strip;
};

// count documents "<series>.<i>" with instance numbers 1.. whose file is path.
std::vector<CQNDocument> DocumentsAt(const CString& seriesUid, int count, const std::string& path);
