// What the exam-list tests share: a host that records what the exam list asks of it, and
// patients and studies built in code.
#pragma once

#include <vector>

#include "app/studylist/IStudyList.h"
#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "model/CSearch.h"
#include "viewers/CAppSettings.h"
#include "viewers/IFrame.h"

namespace examtest {

struct OpenCall {
    CString key;
    int viewer = 0;
    int seriesNumber = 0;
    bool mainOnly = true;
    bool keepThumbnails = true;
};

// A host that keeps copies of the search records and the keys and targets of the open calls.
class ExamFrame : public IFrame {
public:
    CAppSettings settings;
    bool viewIdle = true;
    std::vector<CSearch> searches;
    std::vector<OpenCall> opened;
    std::vector<std::vector<CString>> openedTogether;
    int cancels = 0;

    void ShowStudyThumbnails(CQNPatient*, CQNStudy*) override {}
    void UpdateThumbnailButtons() override {}
    void SetWindowTitle(const CString&) override {}
    void SetCaptionText(const CString&) override {}
    void SetImageInfoText(const CString&) override {}
    void SetExtraInfoText(const CString&) override {}
    void RecalcLayout() override {}
    bool CloudSearch(CSearch* criteria) override {
        searches.push_back(*criteria);
        return true;
    }
    void OpenStudies(std::vector<CString> keys) override { openedTogether.push_back(keys); }
    void OpenStudyByUid(const CString& key, int viewer, int seriesNumber, bool mainOnly,
                        bool keepThumbnails) override {
        opened.push_back({key, viewer, seriesNumber, mainOnly, keepThumbnails});
    }
    bool IsSecondViewerShown() override { return false; }
    CFilesHandler* GetFilesHandler() override { return nullptr; }
    CSearchLibrary* GetSearchLibrary() override { return nullptr; }
    LRESULT SendFrameMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PostFrameMessage(UINT, WPARAM, LPARAM) override { return FALSE; }
    bool IsViewIdle() override { return viewIdle; }
    void StopLoading() override {}
    void CancelPatientLoader() override { ++cancels; }
    CCommunicator* GetCommunicator() override { return nullptr; }
    CAppSettings* GetSettings() override { return &settings; }
    bool IntersectsFrameRect(const RECT*) override { return false; }
};

// An exam list that only counts what the grid asks of it.
class CountingStudyList : public IStudyList {
public:
    int refreshes = 0;
    int loads = 0;
    void RefreshRows() override { ++refreshes; }
    void LoadSelected() override { ++loads; }
    LRESULT SendListMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void FillFromPatientList(CPatientList*, int, int) override {}
    void ClearRows() override {}
    void BeginBusy(const CString&, const CString&) override {}
    void EndBusy(const CString&) override {}
    void ShowList() override {}
    void HideList() override {}
    void UpdateSeriesImagesColumn() override {}
    int AddStudyRow(const CQNPatient*, const CQNStudy*, int, const CString&) override { return -1; }
    bool HasSeveralRows() override { return false; }
    void SetFilterText(const CString&, const CString&) override {}
    void SetStatusText(const CString&) override {}
    void SetTotalText(const CString&) override {}
    void LoadNext() override {}
    void LoadPrevious() override {}
    bool HasNext() override { return false; }
    bool HasPrevious() override { return false; }
};

inline CQNPatient MakePatient(const CString& key, const CString& name, const CString& mrn,
                              const CString& birthDate, const CString& sex) {
    CQNPatient patient;
    patient.m_strKey = key;
    patient.m_strPatientName = name;
    patient.m_strPatientID = mrn;
    patient.m_strBirthDate = birthDate;
    patient.m_strSex = sex;
    return patient;
}

inline CQNStudy MakeStudy(const CString& key, const CString& description, const CString& date) {
    CQNStudy study;
    study.m_strKey = key;
    study.m_strDescription = description;
    study.m_strStudyDate = date;
    return study;
}

// A series of that modality with count documents.
CQNSeries MakeSeries(const CString& uid, const CString& modality, int count);

// A list of one patient per study, the patients keyed "P" and the study key.
void AddPatientWithStudy(CPatientList& list, CQNPatient patient, CQNStudy study);

} // namespace examtest
