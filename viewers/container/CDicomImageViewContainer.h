// CDicomImageViewContainer: the grid of one to sixteen image views of a viewer window. It owns
// its views and the loader threads that feed them, shows the series of a study page by page
// or as stacks, and reaches its host window only through IFrame.
//
// Threads: every member runs on the user-interface thread. The loaders run on threads of
// their own; they read only copies made for them when they start, post their results to the
// container (values tagged with the start they belong to) and call no view but the one they
// feed (IDicomImageView::AddImage). Every stop cancels and joins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/CPatientList.h"
#include "platform/CString.h"
#include "platform/Thread.h"
#include "platform/WinTypes.h"
#include "view/IDicomImageView.h"
#include "view/IDicomImageViewerContainer.h"
#include "viewers/push/CPusher.h"

class CQNDocument;
class CQNPatient;
class CQNSeries;
class CQNStudy;
class IFrame;
class QWidget;
struct DIVSyncEvent;

namespace platform {
class Event;
struct Message;
} // namespace platform

// Frame messages posted to the host window through IFrame::PostFrameMessage.
constexpr UINT WM_VIEWCONTAINER_IMAGESET_LOADED = 1793; // the page is ready: call ShowImages
constexpr UINT WM_VIEWCONTAINER_LOADER_FINISHED = 1794; // the document loader has ended
constexpr UINT WM_VIEWCONTAINER_STACK_LOADED = 1796;    // one per-view loader has ended

// Show commands of IDicomImageView::ShowWindow.
constexpr int kShowWindowHide = 0;
constexpr int kShowWindowShow = 5;

class CDicomImageViewContainer : public IDicomImageViewerContainer {
public:
    // Makes one view in rect as a child of parent; null when it cannot.
    using ViewFactory =
        std::function<std::unique_ptr<IDicomImageView>(const RECT& rect, QWidget* parent)>;

    static constexpr int kImageSetLoaderSlots = 64;

    CDicomImageViewContainer();
    // Joins the loaders, then deletes the views (DestroyViews).
    ~CDicomImageViewContainer() override;
    CDicomImageViewContainer(const CDicomImageViewContainer&) = delete;
    CDicomImageViewContainer& operator=(const CDicomImageViewContainer&) = delete;

    // The factory of later CreateViews/SetLayout calls; an empty one restores
    // CreateDicomImageView.
    void SetViewFactory(ViewFactory factory);

    // Called back by the views.
    void TraceText(const CString& text) override;
    void LogText(const CString& text) override;
    // Hands the event to every view, the sender included; a receiver may report another event
    // from inside (re-entry is allowed).
    void SynchronizeViews(DIVSyncEvent* event, BOOL force) override;
    void SaveAnnotations(const IImageData* image, const CString& path) override;
    void ReservedA(IDicomImageView* view) override;
    void OnActiveViewChanged(IDicomImageView* view) override;
    void UpdateFrameCaption(IDicomImageView* view) override;

    // The container's own operations, in the order of the host interface's table.
    // Joins the loaders, deletes every view (entries stay, null), saves the settings.
    virtual bool DestroyViews();
    virtual void ReservedB(int unused);
    virtual int GetMouseMode();
    virtual void SetMouseMode(int mode, int flag);
    // Loads file into the first view without download; -1 without views, else 0.
    virtual int setOriginalImage(const CString& file, const CString& seriesUid,
                                 const CString& sopUid);
    virtual void FitToViewport(int mode, BOOL notify);
    virtual void ClearViews(int unused);
    virtual void ResetViews(BOOL notify);
    virtual void SetZoom(int percent, BOOL notify);
    virtual void Invert(BOOL notify);
    virtual void Rotate(int direction, BOOL notify);
    virtual void FlipVertical(BOOL notify);
    virtual void FlipHorizontal(BOOL notify);
    virtual void CreateViews(int count, const RECT* rect);
    virtual void ArrangeViews(int count, const RECT* rect);
    virtual void SetLayout(int count, const RECT* rect);
    virtual void PlaceView(IDicomImageView* view, RECT rect);
    virtual void HideViews();
    // Fills the module's corner-legend arrays from the settings' legend model (nothing without
    // a frame or settings) and has every view re-evaluate its legends.
    virtual void UpdateLegends();
    virtual void SetDisplayOption(BOOL show);
    virtual int GetViewCount();
    virtual IDicomImageView* ViewFromPoint(POINT point);
    // Null for an index outside the views.
    virtual IDicomImageView* GetView(int index);
    virtual IDicomImageView* GetFirstView();
    virtual IDicomImageView* GetActiveView();
    virtual void SetActiveView(IDicomImageView* view);
    virtual void ResetViewItems();
    virtual bool SetImages(std::vector<IImageData> images);
    virtual bool ShowImageFiles(std::vector<CQNDocument*> documents);
    // Hands the records of the current page to the views; false without views.
    virtual bool ShowImages();
    virtual void CopyFirstViewToOthers();
    virtual std::vector<CString>& GetShownDicomFiles(std::vector<CString>& files);
    virtual CString GetShownFilesText();
    virtual bool IsItemShown(const IContainerData* item);
    virtual int PrintActiveView();
    // The push dialog in print mode for the DICOM files the views show, less those a cloud
    // list's server named (IsReadOnlyDocumentPath). registryKey is where the dialog keeps its
    // destinations; destinations null: the saved ones.
    virtual void PushStudy(const CString& registryKey, const std::vector<CString>* destinations);
    virtual void ShowViewMessage(const CString& text, int count);
    virtual CString GetSeriesTitle();
    virtual CString GetPatientTitle();
    // The push dialog for the local files of every document of the patient (nothing for
    // null) or of the study (null: the active one; nothing without). A document is left out
    // when neither its stored path nor its cache copy exists, and a path that a cloud list's
    // server named is never sent. The dialog opens even with no file.
    virtual void CollectPatientFiles(CQNPatient* patient, const CString& registryKey,
                                     const std::vector<CString>* destinations);
    virtual void CollectStudyFiles(CQNStudy* study, const CString& registryKey,
                                   const std::vector<CString>* destinations);
    virtual void ReservedC(int unused, const void* unusedItem);
    virtual bool IsTextEditing();
    virtual bool AreViewsIdle();

    // Showing a study.
    // Opens the study (by key; by the series when the key is empty) in this viewer; returns the
    // number of views given a series, 0 when nothing was opened.
    int OpenItemInView(const CString& studyKey, const CString& seriesUid, bool fillThumbnails);
    void ShowSeries(const IContainerData* item, CQNSeries* series, const CString& firstSopUid);
    // Loads the series as a stack into view (null: the active view, else the first) on a
    // per-view loader; a loader still feeding that view is stopped first.
    void LoadSeriesIntoView(IDicomImageView* view, const IContainerData* item, CQNSeries* series,
                            bool activate);
    void OpenThumbnailItem(const IContainerData* item);
    void DropItemOnView(const IContainerData* item, IDicomImageView* view, bool otherViewer);
    void ShowItem(const IContainerData* item);
    void ShowDroppedItem(const IContainerData* item, IDicomImageView* view);
    void ShowDocument(CQNDocument* document, const IContainerData* item, IDicomImageView* view);
    void ShowNextImageSet();
    void ShowPreviousImageSet();
    void ShowFirstImageSet();
    void ShowLastImageSet();
    bool HasNextImageSet();
    bool HasPreviousImageSet();
    void ShowNextSeries();
    void ShowPreviousSeries();
    bool HasNextSeries();
    bool HasPreviousSeries();
    void ResetDocumentList();
    // Cancel and join: no loader of the kind runs when they return.
    void StopDocumentLoader();
    void StopImageSetLoaders();
    // Builds the current page's records on this thread (a running document loader is stopped
    // first); true when the page is ready. The caller then calls ShowImages.
    bool DownloadImages();

    // Commands and lookups.
    bool PromptSaveAnnotations();
    void SaveUnsavedAnnotations();
    void DiscardUnsavedAnnotations();
    CQNPatient* GetActivePatient();
    CQNStudy* GetActiveStudy();
    CQNSeries* GetActiveSeries();
    CQNStudy* FindItemStudy(const IContainerData* item);
    CQNPatient* FindItemPatient(const IContainerData* item);
    CQNSeries* FindItemSeries(const IContainerData* item);
    // The per-viewer settings "Frame_<viewer>" of section "Settings" in the user store.
    bool LoadSettings();
    bool SaveSettings();

    // What tests and the hosts read.
    const std::vector<CQNDocument*>& GetDocuments() const { return m_Documents; }
    std::size_t GetPositionIndex() const { return m_nPositionIndex; }
    int GetPosition() const { return m_nPosition; }
    const std::vector<IImageData>& GetPageImages() const { return m_Images; }
    bool IsDocumentLoaderRunning() const;
    int CountImageSetLoaders() const;

    int m_nViewerId = 0;
    bool m_bSynchronizeViews = false;
    bool m_bStackMode = false;
    int m_nLayout = 0;
    IFrame* m_pFrame = nullptr;             // not owned
    CPatientList* m_pPatientList = nullptr; // not owned
    CPusher m_Pusher;                       // the push dialog's performer

protected:
    CString GetViewImageUid(IDicomImageView* view);
    CString GetViewImageFile(IDicomImageView* view);

private:
    class LoaderInbox;
    // Loader threads only download and hand files on: small stacks (platform/Thread.h).
    struct DocumentLoader {
        platform::Thread thread;
        std::shared_ptr<platform::Event> cancel;
        std::uint64_t generation = 0;
    };
    struct ImageSetSlot {
        platform::Thread thread;
        std::shared_ptr<platform::Event> cancel;
        IDicomImageView* view = nullptr;
        std::uint64_t id = 0; // 0: free
    };

    bool IsStudyStacked(const CQNStudy* study) const;
    bool IsSeriesStacked(const CQNSeries* series) const;
    void ForDisplayTargets(const std::function<void(IDicomImageView*)>& action);
    void StartDocumentLoader();
    void StopImageSetLoader(ImageSetSlot& slot);
    void OnLoaderMessage(const platform::Message& message);
    void OpenMultimedia(const CString& path);
    void SetItemsOfSingleDocumentSeries(const IContainerData& model, bool emptySop);
    // The common start of a paging command: in a stacked study the move inside the stack
    // (false); else true when the views are idle and the move is enabled.
    bool BeginPaging(const std::function<void(IDicomImageView*)>& inStack, bool enabled);
    void ShowMovedPage();
    // When the views are idle: asks about unsaved annotations and gives the item's study.
    CQNStudy* BeginShowingItem(const IContainerData* item);
    // Runs the push dialog modally over files with m_Pusher as its performer.
    void RunPushDialog(std::vector<CString> files, const CString& registryKey,
                       const std::vector<CString>* destinations, bool printMode);
    CString GetLastShownSeriesUid();
    CString GetFirstShownSeriesUid();
    std::uint64_t m_nLoaderIds = 0;

    ViewFactory m_viewFactory;
    std::vector<std::unique_ptr<IDicomImageView>> m_Views;
    std::vector<CQNDocument*> m_Documents; // point into the patient list
    std::size_t m_nPositionIndex = 0;      // first document of the current page
    int m_nPosition = 1;                   // 1-based number of that document
    std::vector<IImageData> m_Images;      // records of the current page
    DocumentLoader m_DocumentLoader;
    std::array<ImageSetSlot, kImageSetLoaderSlots> m_ImageSetLoaders;
    std::unique_ptr<LoaderInbox> m_pInbox;
};
