// A view container that records every call a view makes on it, in order, for tests of views.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view/DIVSyncEvent.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/IImageData.h"

class RecordingContainer : public IDicomImageViewerContainer {
public:
    struct Call {
        std::string operation; // the operation's name, e.g. "LogText"
        CString text;          // LogText, TraceText: the text; SaveAnnotations: the path
        IDicomImageView* view = nullptr;
        std::optional<DIVSyncEvent> event; // a copy: the event is gone after the call
        BOOL force = FALSE;
        CString imagePath; // SaveAnnotations: the image record's file path
    };

    void TraceText(const CString& text) override { Record(Named("TraceText", text)); }
    void LogText(const CString& text) override { Record(Named("LogText", text)); }
    void SynchronizeViews(DIVSyncEvent* event, BOOL force) override {
        Call call = Named("SynchronizeViews");
        if (event) {
            call.event = *event;
        }
        call.force = force;
        Record(std::move(call));
    }
    void SaveAnnotations(const IImageData* image, const CString& path) override {
        Call call = Named("SaveAnnotations", path);
        call.imagePath = image ? image->m_strFilePath : CString();
        Record(std::move(call));
    }
    void ReservedA(IDicomImageView* view) override { RecordView("ReservedA", view); }
    void OnActiveViewChanged(IDicomImageView* view) override {
        RecordView("OnActiveViewChanged", view);
    }
    void UpdateFrameCaption(IDicomImageView* view) override {
        RecordView("UpdateFrameCaption", view);
    }

    const std::vector<Call>& Calls() const { return m_calls; }
    // The operation names in call order.
    std::vector<std::string> Operations() const {
        std::vector<std::string> names;
        for (const Call& call : m_calls) {
            names.push_back(call.operation);
        }
        return names;
    }
    void Reset() { m_calls.clear(); }
    // The calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& operation) const {
        std::vector<Call> calls;
        for (const Call& call : m_calls) {
            if (call.operation == operation) {
                calls.push_back(call);
            }
        }
        return calls;
    }

private:
    static Call Named(const char* operation, const CString& text = {}) {
        Call call;
        call.operation = operation;
        call.text = text;
        return call;
    }
    void Record(Call call) { m_calls.push_back(std::move(call)); }
    void RecordView(const char* operation, IDicomImageView* view) {
        Call call = Named(operation);
        call.view = view;
        Record(std::move(call));
    }
    std::vector<Call> m_calls;
};
