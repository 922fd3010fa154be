// Commands of a container: tools and display changes, legends, lists of shown files, records
// given directly, the question about unsaved annotations, the lookups of what is shown and the
// per-viewer settings.
#include <QSettings>
#include <QXmlStreamReader>
#include <optional>

#include "model/CQNPatient.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "platform/MessageBox.h"
#include "support/CBXLog.h"
#include "support/Checks.h"
#include "support/UserSettings.h"
#include "view/IDicomImageView.h"
#include "viewers/CAppSettings.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/StudyRules.h"

namespace {

// The question PromptSaveAnnotations asks; a Yes answer saves every view's unsaved annotations and
// any other answer discards them.
constexpr const char* kUnsavedAnnotationsPrompt =
    "There are some unsaved annotations.\nDo you want to save them now?";

// Converts each legend entry of one corner into the views' line record, in list order, and appends
// it to into without clearing it first; UpdateLegends clears the four corner arrays before calling
// this, so a repeated update does not duplicate lines.
void AppendLegend(const std::list<LegendEntree>& entries,
                  std::vector<IDicomImageView::LegendElem>& into) {
    for (const LegendEntree& entry : entries) {
        IDicomImageView::LegendElem line;
        line.type = entry.Type;
        line.group = entry.GetTagGroup();
        line.element = entry.GetTagElement();
        line.label = entry.Label;
        line.format = entry.Format;
        into.push_back(std::move(line));
    }
}

} // namespace

// The first view's mode is read as the mode of all, because SetMouseMode gives every view the same
// mode; 0 when there is no first view.
int CDicomImageViewContainer::GetMouseMode() {
    IDicomImageView* first = GetFirstView();
    return first ? static_cast<int>(first->GetMouseMode()) : 0;
}

// Sets the mode on every non-null view; DestroyViews leaves null entries in m_Views, so this loop
// and the ones below skip them.
void CDicomImageViewContainer::SetMouseMode(int mode, int flag) {
    for (auto& view : m_Views) {
        if (view) {
            view->SetMouseMode(static_cast<DIVMouseMode>(mode), flag);
        }
    }
}

// Every view is fitted whatever m_bSynchronizeViews says, unlike SetZoom, Invert, Rotate and the
// flips, which go through ForDisplayTargets.
void CDicomImageViewContainer::FitToViewport(int mode, BOOL notify) {
    for (auto& view : m_Views) {
        if (view) {
            view->ZoomToFit(mode, notify);
        }
    }
}

void CDicomImageViewContainer::ClearViews(int argument) {
    for (auto& view : m_Views) {
        if (view) {
            view->Clear(argument);
        }
    }
}

void CDicomImageViewContainer::ResetViews(BOOL notify) {
    for (auto& view : m_Views) {
        if (view) {
            view->Reset(notify);
        }
    }
}

// Picks the views a display change reaches: with synchronization off, only the active view; with
// synchronization on, or when no view is active, every non-null view. Example: four views,
// synchronization off, view 2 active: only view 2 is changed; the same with no active view: all
// four.
void CDicomImageViewContainer::ForDisplayTargets(
    const std::function<void(IDicomImageView*)>& action) {
    if (!m_bSynchronizeViews) {
        if (IDicomImageView* active = GetActiveView()) {
            action(active);
            return;
        }
    }
    for (auto& view : m_Views) {
        if (view) {
            action(view.get());
        }
    }
}

void CDicomImageViewContainer::SetZoom(int percent, BOOL notify) {
    ForDisplayTargets([&](IDicomImageView* view) { view->SetZoom(percent, notify); });
}

void CDicomImageViewContainer::Invert(BOOL notify) {
    ForDisplayTargets([&](IDicomImageView* view) { view->Invert(notify); });
}

void CDicomImageViewContainer::Rotate(int direction, BOOL notify) {
    ForDisplayTargets([&](IDicomImageView* view) { view->Rotate(direction, notify); });
}

void CDicomImageViewContainer::FlipVertical(BOOL notify) {
    ForDisplayTargets([&](IDicomImageView* view) { view->FlipVertical(notify); });
}

void CDicomImageViewContainer::FlipHorizontal(BOOL notify) {
    ForDisplayTargets([&](IDicomImageView* view) { view->FlipHorizontal(notify); });
}

void CDicomImageViewContainer::SetDisplayOption(BOOL show) {
    for (auto& view : m_Views) {
        if (view) {
            view->ShowLegend(show);
        }
    }
}

// Prints the active view, else the first; 0 when there is neither, otherwise whatever the chosen
// view's Print returns.
int CDicomImageViewContainer::PrintActiveView() {
    IDicomImageView* view = GetActiveView();
    if (!view) {
        view = GetFirstView();
    }
    return view ? view->Print() : 0;
}

// Reads a module-wide flag, so the answer covers a text annotation being edited in any view, not
// only in this container's views.
bool CDicomImageViewContainer::IsTextEditing() {
    return g_bAnnTextEditing;
}

// The corner arrays are module globals read by the views; they are rebuilt from scratch here and
// only then is each view told to re-evaluate, so no view reads a half-filled set. Without a frame
// or settings both the arrays and the views are left as they were.
void CDicomImageViewContainer::UpdateLegends() {
    CAppSettings* settings = m_pFrame ? m_pFrame->GetSettings() : nullptr;
    if (!settings) {
        return;
    }
    g_LegendTopLeft.clear();
    g_LegendTopRight.clear();
    g_LegendBottomLeft.clear();
    g_LegendBottomRight.clear();
    const CViewLegend& legend = settings->m_ViewLegend;
    AppendLegend(legend.m_TopLeft, g_LegendTopLeft);
    AppendLegend(legend.m_TopRight, g_LegendTopRight);
    AppendLegend(legend.m_BottomLeft, g_LegendBottomLeft);
    AppendLegend(legend.m_BottomRight, g_LegendBottomRight);
    for (auto& view : m_Views) {
        if (view) {
            view->UpdateLegends();
        }
    }
}

// Both helpers read the record a view returns for index -1 and give an empty string when there is
// no view or no record.
CString CDicomImageViewContainer::GetViewImageUid(IDicomImageView* view) {
    const IImageData* image = view ? view->GetImageData(-1) : nullptr;
    return image ? image->m_strSOPInstanceUID : CString();
}

CString CDicomImageViewContainer::GetViewImageFile(IDicomImageView* view) {
    const IImageData* image = view ? view->GetImageData(-1) : nullptr;
    return image ? image->m_strFilePath : CString();
}

// Clears files first, then adds the file of each view whose path is non-empty and is a DICOM file;
// hidden views count here, unlike in GetShownFilesText. Returns the same vector it was given.
std::vector<CString>& CDicomImageViewContainer::GetShownDicomFiles(std::vector<CString>& files) {
    files.clear();
    for (auto& view : m_Views) {
        const CString file = GetViewImageFile(view.get());
        if (!file.IsEmpty() && IsDicomFile(file.GetString())) {
            files.push_back(file);
        }
    }
    return files;
}

// Each visible view adds its path followed by a space, so a non-empty result always ends in a
// space, and a visible view with no file adds a lone space.
CString CDicomImageViewContainer::GetShownFilesText() {
    CString text;
    for (auto& view : m_Views) {
        if (view && view->IsWindowVisible()) {
            text += GetViewImageFile(view.get());
            text += " ";
        }
    }
    return text;
}

// An item that names neither an image nor a series matches nothing. Only visible views count as
// showing an item.
bool CDicomImageViewContainer::IsItemShown(const IContainerData* item) {
    if (!item || (item->m_strSeriesInstanceUID.IsEmpty() && item->m_strSOPInstanceUID.IsEmpty())) {
        return false;
    }
    for (auto& view : m_Views) {
        const IContainerData* shown = view ? view->GetItem() : nullptr;
        if (!shown) {
            continue;
        }
        // When the item names an image, the comparison is by image: the view item's SOP uid, or,
        // when that is empty, the SOP uid of the view's record 0. Otherwise the comparison is by
        // series uid.
        if (!item->m_strSOPInstanceUID.IsEmpty()) {
            CString uid = shown->m_strSOPInstanceUID;
            if (uid.IsEmpty()) {
                if (const IImageData* first = view->GetImageData(0)) {
                    uid = first->m_strSOPInstanceUID;
                }
            }
            if (view->IsWindowVisible() && uid.str() == item->m_strSOPInstanceUID.str()) {
                return true;
            }
        } else if (view->IsWindowVisible() &&
                   shown->m_strSeriesInstanceUID.str() == item->m_strSeriesInstanceUID.str()) {
            return true;
        }
    }
    return false;
}

// Replaces the page's records and shows them at once; no loader is stopped and m_Documents and the
// paging position stay as they are.
bool CDicomImageViewContainer::SetImages(std::vector<IImageData> images) {
    m_Images = std::move(images);
    return ShowImages();
}

// The document loader is stopped first, so a late result cannot overwrite m_Images; then the first
// documents fill the page, one record per view of the layout, and paging restarts at index 0.
// Example: a four-view layout with six documents gives four records.
bool CDicomImageViewContainer::ShowImageFiles(std::vector<CQNDocument*> documents) {
    StopDocumentLoader();
    m_Documents = std::move(documents);
    m_Images.clear();
    const std::size_t n = static_cast<std::size_t>(ViewCountForLayout(m_nLayout));
    for (std::size_t i = 0; i < m_Documents.size() && i < n; ++i) {
        m_Images.emplace_back(m_Documents[i]->m_strFilePath, CString(), CString());
    }
    m_nPositionIndex = 0;
    return ShowImages();
}

// Loads only into the first view and returns at once; the record carries the presentation-state
// list found for sopUid and file, with a null files handler when there is no frame.
int CDicomImageViewContainer::setOriginalImage(const CString& file, const CString& seriesUid,
                                               const CString& sopUid) {
    IDicomImageView* first = GetFirstView();
    if (!first) {
        return -1;
    }
    const CString states =
        PresentationStateList(m_pFrame ? m_pFrame->GetFilesHandler() : nullptr, sopUid, file);
    const IContainerData item(CString(), CString(), seriesUid, 1);
    const IImageData record(file, CString(), states);
    g_Log().WriteFormat(2, "DCMViewContainer", "setOriginalImage - Loading: %s", file.GetString());
    first->LoadImage(&item, &record, FALSE, "Loading...");
    return 0;
}

// Nothing happens when there is no first view or it shows no item. Each other visible view is
// prepared with the first view's item as a one-image stack; the first view's display settings are
// copied only while synchronization is on.
void CDicomImageViewContainer::CopyFirstViewToOthers() {
    IDicomImageView* first = GetFirstView();
    if (!first) {
        return;
    }
    const IContainerData* item = first->GetItem();
    const DIVViewSettings* settings = first->GetViewSettings();
    if (!item) {
        return;
    }
    for (std::size_t i = 1; i < m_Views.size(); ++i) {
        IDicomImageView* view = m_Views[i].get();
        if (!view || !view->IsWindowVisible()) {
            continue;
        }
        view->PrepareStack(item, 1, 1, CString());
        if (m_bSynchronizeViews && settings) {
            view->SetViewSettings(settings);
        }
    }
}

// Always returns true: the question offers only Yes and No, so the caller can always go on.
bool CDicomImageViewContainer::PromptSaveAnnotations() {
    // A shape still being drawn ends first, as Escape ends it: what is kept is then saved or
    // discarded with the rest, and what is removed is not asked about.
    for (auto& view : m_Views) {
        if (view) {
            view->EndShapeBeingDrawn();
        }
    }
    // The || stops asking further views once one of them has unsaved annotations.
    bool unsaved = false;
    for (auto& view : m_Views) {
        unsaved = unsaved || (view && view->HasUnsavedAnnotations());
    }
    if (!unsaved) {
        return true;
    }
    if (platform::ShowMessageBox(kUnsavedAnnotationsPrompt, CString(),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES) {
        SaveUnsavedAnnotations();
    } else {
        DiscardUnsavedAnnotations();
    }
    return true;
}

// Each lookup uses one field of the item: the study by its study uid, the patient by the caption,
// the series by its series uid. Null for a null item, an empty field or no patient list.
CQNStudy* CDicomImageViewContainer::FindItemStudy(const IContainerData* item) {
    if (!item || item->m_strStudyInstanceUID.IsEmpty() || !m_pPatientList) {
        return nullptr;
    }
    return m_pPatientList->FindStudyByUID(item->m_strStudyInstanceUID);
}

CQNPatient* CDicomImageViewContainer::FindItemPatient(const IContainerData* item) {
    if (!item || item->m_strCaption.IsEmpty() || !m_pPatientList) {
        return nullptr;
    }
    return m_pPatientList->FindPatient(item->m_strCaption);
}

CQNSeries* CDicomImageViewContainer::FindItemSeries(const IContainerData* item) {
    if (!item || item->m_strSeriesInstanceUID.IsEmpty() || !m_pPatientList) {
        return nullptr;
    }
    return m_pPatientList->FindSeries(item->m_strSeriesInstanceUID);
}

namespace {

// Shared by the three GetActive lookups: the active view's item, else the first view's; with no
// view at all find gets null.
template <typename Find> auto FindOfActiveItem(CDicomImageViewContainer& container, Find find) {
    IDicomImageView* view = container.GetActiveView();
    if (!view) {
        view = container.GetFirstView();
    }
    const IContainerData* item = view ? view->GetItem() : nullptr;
    // A view emptied on a short page names nothing: the first view names what is shown.
    if (view && NamesNothing(item)) {
        IDicomImageView* first = container.GetFirstView();
        item = first ? first->GetItem() : nullptr;
    }
    return find(item);
}

} // namespace

CQNPatient* CDicomImageViewContainer::GetActivePatient() {
    return FindOfActiveItem(*this,
                            [this](const IContainerData* item) { return FindItemPatient(item); });
}

CQNStudy* CDicomImageViewContainer::GetActiveStudy() {
    return FindOfActiveItem(*this,
                            [this](const IContainerData* item) { return FindItemStudy(item); });
}

CQNSeries* CDicomImageViewContainer::GetActiveSeries() {
    return FindOfActiveItem(*this,
                            [this](const IContainerData* item) { return FindItemSeries(item); });
}

namespace {

// For example, viewer 2 gives key "Frame_2" in section "Settings".
QString FrameSettingName(int viewerId) {
    return QStringLiteral("Settings/Frame_%1").arg(viewerId);
}

} // namespace

// Writes both flags as 0 or 1 in a small XML text under the viewer's key; always returns true,
// since setValue reports no outcome.
bool CDicomImageViewContainer::SaveSettings() {
    const QString text = QStringLiteral("<ROOT><SETTINGS><SynchronizeViews>%1</SynchronizeViews>"
                                        "<StackMode>%2</StackMode></SETTINGS></ROOT>")
                             .arg(m_bSynchronizeViews ? 1 : 0)
                             .arg(m_bStackMode ? 1 : 0);
    OpenUserSettings()->setValue(FrameSettingName(m_nViewerId), text);
    return true;
}

// Always returns true. A flag absent from the stored text keeps its current value, and a text that
// is not well formed changes neither flag.
bool CDicomImageViewContainer::LoadSettings() {
    const QString text = OpenUserSettings()->value(FrameSettingName(m_nViewerId)).toString();
    // ROOT / SETTINGS / SynchronizeViews, StackMode; anything else is passed over. The flags
    // change only once the whole text has been read as one well-formed document.
    QXmlStreamReader reader(text);
    // path holds the names of the currently open elements, so a value is taken only from an
    // element at depth three under ROOT and SETTINGS.
    QStringList path;
    std::optional<bool> synchronize;
    std::optional<bool> stack;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.push_back(reader.name().toString());
            if (path.size() == 3 && path[0] == "ROOT" && path[1] == "SETTINGS") {
                const QString name = path[2];
                // readElementText consumes the element's end tag, so the EndElement branch never
                // sees it; popping here keeps path in step with the open elements.
                const QString value = reader.readElementText();
                path.pop_back();
                if (name == "SynchronizeViews") {
                    // atoi gives 0 for text that is not a number, so "abc" reads as false and "2"
                    // as true.
                    synchronize = std::atoi(value.toUtf8().constData()) != 0;
                } else if (name == "StackMode") {
                    stack = std::atoi(value.toUtf8().constData()) != 0;
                }
            }
        } else if (token == QXmlStreamReader::EndElement && !path.isEmpty()) {
            path.pop_back();
        }
    }
    // A parse error leaves both flags untouched even when some values were read before it.
    if (reader.hasError()) {
        return true;
    }
    if (synchronize) {
        m_bSynchronizeViews = *synchronize;
    }
    if (stack) {
        m_bStackMode = *stack;
    }
    return true;
}
