// A stand-in image view for container tests: it keeps the state a container reads (item,
// stack, active flag, window) and records every call, in order, by name. AddImage may come
// from a loader thread; everything else from the test's thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "view/DIVSyncEvent.h"
#include "view/IDicomImageView.h"

// Every recording method appends its name to one list under m_mutex, so AddImage calls from a
// loader thread and calls from the test's thread interleave there in arrival order.
class RecordingView : public IDicomImageView {
public:
    // Called with every event the view receives (tests of re-entry).
    std::function<void(RecordingView&, DIVSyncEvent*, BOOL)> onViewEvent;
    // Called at the end of every AddImage, on the caller's thread.
    std::function<void(const IImageData&)> onAddImage;

    // IsLoading reports this as it stands; a test sets it to make the container see a view that is
    // still loading.
    bool loading = false;
    // HasUnsavedAnnotations reports this flag. SaveAnnotations and DeleteUnsavedAnnotations both
    // clear it, so a second check finds nothing unsaved.
    bool unsavedAnnotations = false;

    // Returns a copy, so a test can inspect it while other threads keep recording.
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::size_t CallCount() const {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }
    // Only exact matches count: "SetActive(1)" and "SetActive(0)" are different names, and so is
    // "GoToImage(n)" for each n.
    int Count(const std::string& name) const {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& call : m_calls) {
            n += call == name;
        }
        return n;
    }
    void ClearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Copies of the stack's records.
    std::vector<IImageData> Stack() const {
        std::lock_guard lock(m_mutex);
        return m_stack;
    }
    // Empty after Clear, and after a LoadImage, PrepareStack or SetItem that got a null item.
    std::optional<IContainerData> Item() const { return m_item; }
    CString Message() const { return m_message; }
    RECT Rect() const { return m_rect; }
    bool Visible() const { return m_visible; }

    void SetContainer(IDicomImageViewerContainer* container) override {
        Record("SetContainer");
        m_container = container;
    }
    IDicomImageViewerContainer* GetContainer() override { return m_container; }
    // -1 means the first record. Any index outside the stack gives nullptr, so an empty view
    // answers nullptr for -1. With one record, 0 and -1 give it and 1 gives nullptr.
    IImageData* GetImageData(int index) override {
        std::lock_guard lock(m_mutex);
        if (index == -1) {
            index = 0;
        }
        // The pointer points into m_stack and is valid only until the next ReplaceStack, or an
        // AddImage that reallocates the vector.
        return index >= 0 && index < static_cast<int>(m_stack.size()) ? &m_stack[index] : nullptr;
    }
    IContainerData* GetItem() override { return m_item ? &*m_item : nullptr; }
    DIVViewSettings* GetViewSettings() override { return &m_settings; }
    DIVViewSettings* SetViewSettings(const DIVViewSettings* settings) override {
        Record("SetViewSettings");
        return &m_settings;
    }
    BOOL IsActive() override { return m_active; }
    void SetActive(BOOL active) override {
        Record(active ? "SetActive(1)" : "SetActive(0)");
        m_active = active;
    }
    int GetExpectedImageCount() override { return m_expected; }
    // Counts the records held now through a locked copy. GetImageCount gives the same number.
    int GetStackImageCount() override { return static_cast<int>(Stack().size()); }
    int GetCurrentImage() override { return m_current; }
    int GetFrameCount() override { return -1; }
    int GetCurrentFrame() override { return 0; }
    int SetMouseMode(DIVMouseMode mode, int) override {
        Record("SetMouseMode");
        m_mode = mode;
        return 0;
    }
    DIVMouseMode GetMouseMode() override { return m_mode; }
    void SetBackgroundColor(COLORREF) override { Record("SetBackgroundColor"); }
    void ShowMessage(const CString& text, BOOL) override {
        Record("ShowMessage");
        m_message = text;
    }
    BOOL IsLoading() override { return loading; }
    // The item is replaced, and the stack becomes just this one image, or empty when image is
    // null.
    int LoadImage(const IContainerData* item, const IImageData* image, BOOL,
                  const CString& message) override {
        Record("LoadImage");
        m_item = item ? std::optional(*item) : std::nullopt;
        ReplaceStack(image);
        m_message = message;
        return 0;
    }
    // Starts an empty stack for AddImage to fill. The expected count is kept for
    // GetExpectedImageCount.
    void PrepareStack(const IContainerData* item, int expectedCount, int, const CString&) override {
        Record("PrepareStack");
        m_item = item ? std::optional(*item) : std::nullopt;
        m_expected = expectedCount;
        ReplaceStack(nullptr);
    }
    // The name and the record are added under one lock, so they appear together. The callback runs
    // after the lock is released, so it can call Calls or Stack on this view; the mutex is not
    // recursive, so calling them under the lock would deadlock.
    void AddImage(const IImageData* image) override {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back("AddImage");
            m_stack.push_back(*image);
        }
        if (onAddImage) {
            onAddImage(*image);
        }
    }
    void SetItem(const IContainerData* item, BOOL, const CString& message) override {
        Record("SetItem");
        // As the module's view: an empty item is kept, not taken for none.
        m_item = item ? std::optional(*item) : std::nullopt;
        // The stack is left empty, so IsEmpty is true until AddImage or ShowImage supplies a
        // record.
        ReplaceStack(nullptr);
        m_message = message;
    }
    void ShowImage(const IImageData* image, int, const CString& message) override {
        Record("ShowImage");
        // An image with an empty file path counts as no image, so the stack is emptied and IsEmpty
        // becomes true.
        ReplaceStack(image && !image->m_strFilePath.IsEmpty() ? image : nullptr);
        m_message = message;
    }
    void MoveWindow(const RECT* rect, BOOL) override {
        Record("MoveWindow");
        m_rect = *rect;
    }
    void MoveWindow(int x, int y, int width, int height, BOOL) override {
        Record("MoveWindow");
        m_rect = RECT{x, y, x + width, y + height};
    }
    // Any nonzero command counts as show. The visibility before the call is returned.
    BOOL ShowWindow(int command) override {
        Record(command ? "ShowWindow(show)" : "ShowWindow(hide)");
        const BOOL was = m_visible;
        m_visible = command != 0;
        return was;
    }
    BOOL IsWindowVisible() override { return m_visible; }
    BOOL GetWindowRect(RECT* rect) override {
        *rect = m_rect;
        return TRUE;
    }
    // Records the call, then returns 0 through the comma operator, as the other one-line recorders
    // do.
    int Print() override { return Record("Print"), 0; }
    BOOL IsEmpty() override { return Stack().empty(); }
    int ZoomToFit(int, BOOL) override { return Record("ZoomToFit"), 0; }
    // Unlike SetItem, this drops the item as well, so GetItem returns nullptr afterwards.
    int Clear(int) override {
        Record("Clear");
        m_item.reset();
        ReplaceStack(nullptr);
        return 0;
    }
    int Reset(BOOL) override { return Record("Reset"), 0; }
    int SetZoom(int, BOOL) override { return Record("SetZoom"), 0; }
    int Invert(BOOL) override { return Record("Invert"), 0; }
    int Rotate(int, BOOL) override { return Record("Rotate"), 0; }
    void FlipVertical(BOOL) override { Record("FlipVertical"); }
    void FlipHorizontal(BOOL) override { Record("FlipHorizontal"); }
    int AutoWindowLevel(BOOL) override { return Record("AutoWindowLevel"), 0; }
    // The callback runs after the call is recorded and outside the lock, so it can re-enter the
    // view or the container.
    int OnViewEvent(DIVSyncEvent* event, BOOL force) override {
        Record("OnViewEvent");
        if (onViewEvent) {
            onViewEvent(*this, event, force);
        }
        return 0;
    }
    int GetImageCount() override { return static_cast<int>(Stack().size()); }
    int GetPosition() override { return m_current; }
    // Puts the index into the recorded name and sets m_current, which GetCurrentImage and
    // GetPosition both report. The index is not checked against the stack.
    int GoToImage(int index) override {
        Record("GoToImage(" + std::to_string(index) + ")");
        m_current = index;
        return 0;
    }
    int NextImage() override { return Record("NextImage"), 0; }
    int PreviousImage() override { return Record("PreviousImage"), 0; }
    void SetWrapAround(BOOL) override {}
    BOOL GetWrapAround() override { return FALSE; }
    BOOL IsColorImage() override { return FALSE; }
    void UpdateLegends() override { Record("UpdateLegends"); }
    void ShowLegend(BOOL) override { Record("ShowLegend"); }
    BOOL HasUnsavedAnnotations() override { return unsavedAnnotations; }
    void EndShapeBeingDrawn() override { Record("EndShapeBeingDrawn"); }
    // Clears the flag and returns 1 whatever was flagged before.
    int DeleteUnsavedAnnotations() override {
        Record("DeleteUnsavedAnnotations");
        unsavedAnnotations = false;
        return 1;
    }
    int SaveAnnotations(BOOL, BOOL) override {
        Record("SaveAnnotations");
        unsavedAnnotations = false;
        return 1;
    }
    BOOL IsOrientationChanged() override { return FALSE; }

private:
    // Takes the name by value so it can be moved into the list under the lock.
    void Record(std::string name) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(name));
    }
    void ReplaceStack(const IImageData* image) {
        std::lock_guard lock(m_mutex);
        m_stack.clear();
        if (image) {
            m_stack.push_back(*image);
        }
    }

    // It is mutable so that const readers can lock it. It guards m_calls and m_stack.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<IImageData> m_stack;
    IDicomImageViewerContainer* m_container = nullptr;
    std::optional<IContainerData> m_item;
    DIVViewSettings m_settings;
    DIVMouseMode m_mode{};
    CString m_message;
    RECT m_rect{};
    bool m_active = false;
    // A new view counts as visible until ShowWindow(0) is called.
    bool m_visible = true;
    // Stays -1 until PrepareStack sets an expected count.
    int m_expected = -1;
    int m_current = 0;
};
