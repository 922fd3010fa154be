// The thumbnail strip of a viewer window: one study, or several one after another, as a row
// of buttons (one per series, one per image for series looked at image by image, one per
// report). A click opens the item in the owning container; a button dropped on an image view
// of either viewer window opens it there. Buttons first show a placeholder; a worker thread
// makes or fetches the thumbnails and posts them back, tagged with the strip's generation, so
// a picture for a button that is gone, or of an earlier filling, is dropped.
//
// Threads: every member runs on the user-interface thread. The worker reads only the request
// list and its record, and is stopped (its cancel token set) and joined before buttons go.
#pragma once

#include <QIcon>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "sources/WorkerThreadParams.h"
#include "view/IContainerData.h"
#include "viewers/thumbs/CThumbnailsWnd.h"
#include "viewers/thumbs/IButtonDNDHandler.h"
#include "viewers/thumbs/ThumbnailRequestList.h"

class CAppSettings;
class CButtonSText;
class CDicomImageViewContainer;
class CQNDocument;
class CQNPatient;
class CQNReport;
class CQNSeries;
class CQNStudy;
namespace platform {
class Event;
}

class CDicomThumbnailsWnd : public CThumbnailsWnd,
                            public IButtonDNDHandler,
                            public platform::MessageTarget {
    Q_OBJECT
public:
    // How long emptying the strip and starting a new worker wait for the last one before they
    // log it; they join it all the same (its downloads and waits end on the cancel token).
    static constexpr std::uint32_t kStopWaitMs = 5000;
    static constexpr std::uint32_t kRestartWaitMs = 20000;
    static constexpr COLORREF kShownColor = RGB(192, 192, 192);
    static constexpr int kSeparatorWidth = 13;

    explicit CDicomThumbnailsWnd(QWidget* parent = nullptr);
    // Stops and joins the worker, then deletes the buttons.
    ~CDicomThumbnailsWnd() override;

    // Fills the strip with the buttons of the study (reset, or an empty strip: from the
    // start; else after a separator) and starts the worker for their pictures unless one runs
    // already. Walks the study under the patient list's lock. viewer (1 or 2) is the items'
    // type. Null study: nothing.
    virtual void ShowStudy(CQNPatient* patient, CQNStudy* study, int viewer, bool reset);
    virtual bool HasItem(const IContainerData& item);
    virtual bool HasStudy(const CString& studyInstanceUid);
    virtual bool IsWorkerRunning();

    void RemoveAllButtons() override;
    void UpdateButtons() override;
    void OnButtonDropped(int buttonIndex, QWidget* source, QWidget* target) override;
    void OnButtonClicked(int commandId) override;

    const std::vector<IContainerData>& GetItems() const { return m_Items; }
    // The buttons in item order.
    std::vector<CButtonSText*> GetButtons() const;
    std::size_t CountPendingRequests() const { return m_Requests.Count(); }

    CDicomImageViewContainer* m_pContainer = nullptr; // not owned
    CAppSettings* m_pSettings = nullptr;              // not owned

protected:
    LRESULT OnMessage(const platform::Message& message) override;

private:
    // Null for a report button without a report.
    CButtonSText* CreateItemButton(CQNSeries* series, CQNStudy* study, CQNDocument* document,
                                   CQNReport* report, bool imageMode);
    RECT NextPlace(int width) const;
    int NextItemIndex() const;
    void SetButtonThumbnail(CButtonSText* button, const CQNDocument* document);
    void StartWorker();
    // Sets the running worker's cancel token, then JoinWorker.
    void StopWorker(std::uint32_t waitMs);
    // Waits for the worker to return (logging when it takes longer than waitMs) and joins it.
    void JoinWorker(std::uint32_t waitMs);

    std::vector<IContainerData> m_Items;
    ThumbnailRequestList m_Requests;
    std::unique_ptr<platform::Event> m_pStopEvent;      // the running worker's cancel token
    std::shared_ptr<platform::Event> m_pWorkerReturned; // set when the worker function returns
    WorkerThreadParams m_WorkerParams;
    std::uint64_t m_nGeneration = 1;
    QIcon m_noDocumentIcon;
    QIcon m_pendingIcon;
    QSize m_placeholderSize;
};
