// IStudyList: what the main frame and the exam grid reach of the exam list. The main frame
// owns the one exam list for the whole run; everything runs on the user-interface thread.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CPatientList;
class CQNPatient;
class CQNStudy;

class IStudyList {
public:
    IStudyList() = default;
    IStudyList(const IStudyList&) = delete;
    IStudyList& operator=(const IStudyList&) = delete;
    virtual ~IStudyList() = default;

    // Rewrites the shown cells of every listed study of the patient list whose text differs,
    // then sorts the rows again.
    virtual void RefreshRows() = 0;
    // The Load command: opens the current row's study, or the selected rows' studies.
    virtual void LoadSelected() = 0;
    virtual LRESULT SendListMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Clears the rows and lists every study of the patient list, in list order; the first one
    // added is opened. The list is not kept beyond the call unless it is the one set with
    // SetPatientList. The two further arguments are not used.
    virtual void FillFromPatientList(CPatientList* list, int unused1, int unused2) = 0;
    virtual void ClearRows() = 0;
    virtual void TraceText(const CString& text) {}
    // Brackets a search: the busy status text, the progress pane, the total text (when not
    // empty) and the commands that a search enables or disables.
    virtual void BeginBusy(const CString& status, const CString& total) = 0;
    virtual void EndBusy(const CString& status) = 0;
    virtual void ShowList() = 0;
    virtual void HideList() = 0;
    virtual void UpdateSeriesImagesColumn() = 0;
    virtual void ReservedA() {}
    // Adds the row of one study; the row copies the texts it shows and keeps no pointer to
    // patient or study. Returns the row's index; -1 for a study already listed (its key,
    // ignoring case), for a study without a patient (nothing is touched) and for a null study
    // (a null patient and study add the "no results" row). The last two arguments are not used.
    virtual int AddStudyRow(const CQNPatient* patient, const CQNStudy* study, int unused1,
                            const CString& unused2) = 0;
    virtual bool IsSearchEditActive() { return false; }
    virtual bool HasSeveralRows() = 0;
    virtual void SetFilterText(const CString& text, const CString& toolTip) = 0;
    virtual void SetStatusText(const CString& text) = 0;
    virtual void SetTotalText(const CString& text) = 0;
    virtual void LoadNext() = 0;
    virtual void LoadPrevious() = 0;
    virtual bool HasNext() = 0;
    virtual bool HasPrevious() = 0;
    virtual void ReservedB() {}
    virtual void ReservedC() {}
};
