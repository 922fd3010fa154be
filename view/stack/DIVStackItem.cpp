#include "view/stack/DIVStackItem.h"

#include <algorithm>
#include <mutex>

#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "view/DIVModule.h"

DIVStackItem::DIVStackItem(const IImageData& image)
    : m_pImageData(std::make_unique<IImageData>(image)), m_strFilePath(image.m_strFilePath) {}

DIVStackItem::~DIVStackItem() {
    UnlinkViews();
    ReleaseImages();
}

void DIVStackItem::ReleaseImages() {
    std::vector<std::unique_ptr<DicomImage>> frames;
    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        frames.swap(m_frames);
        shapes.swap(m_annShapes);
    }
    frames.clear(); // the images read the source file and the own dataset: they go first
    shapes.clear();
    m_pSourceFile.reset();
    m_pImageData.reset();
    m_showingViews.clear();
    m_strLinkMessage.Empty();
    m_strError.Empty();
    m_strErrorDetail.Empty();
    m_pOwnDataset.reset();
}

void DIVStackItem::UnlinkViews() {
    m_showingViews.clear();
}

void DIVStackItem::RedrawViews() {
    for (const QPointer<QWidget>& view : m_showingViews) {
        if (view) {
            view->update();
        }
    }
}

void DIVStackItem::LinkView(QWidget* view) {
    if (view && !IsShownIn(view)) {
        m_showingViews.emplace_back(view);
    }
}

bool DIVStackItem::IsShownIn(const QWidget* view) const {
    return std::any_of(m_showingViews.begin(), m_showingViews.end(),
                       [view](const QPointer<QWidget>& shown) { return shown == view; });
}

void DIVStackItem::SetError(const CString& text, const CString& detail) {
    m_strError = text;
    m_strErrorDetail = detail;
}

DicomImage* DIVStackItem::GetFirstImage() const {
    std::lock_guard frameLock(g_FrameLock);
    return m_frames.empty() ? nullptr : m_frames.front().get();
}

int DIVStackItem::GetDecodedFrameCount() const {
    std::lock_guard frameLock(g_FrameLock);
    return static_cast<int>(m_frames.size());
}

bool DIVStackItem::IsReusable() const {
    return m_strError.IsEmpty() && GetFirstImage() != nullptr;
}

std::shared_ptr<DIVStackItem> DIVMakeStackItem(const IImageData& image) {
    return std::shared_ptr<DIVStackItem>(new DIVStackItem(image), [](DIVStackItem* item) {
        item->ReleaseImages();
        delete item;
    });
}
