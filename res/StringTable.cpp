/*
 * Looks up user-visible text by numeric id, first in a process-wide map of overrides and then in a
 * constant table sorted by id. FindString checks the override map under its mutex and returns a
 * copy of any match; otherwise it binary-searches kTable. A compile-time check keeps the table in
 * the order that search relies on. ScopedStringEntry installs an override for its own lifetime
 * and, when destroyed, puts back whatever the id had before. An id found in neither place gives an
 * empty optional.
 */
#include "StringTable.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace res {
namespace {

// The text views point at string literals, which have static storage, so they stay valid for the
// whole run and the table can be constexpr.
struct Entry {
    unsigned id;
    std::string_view text;
};

// Sorted by id. Add each subsystem's entries in id order.
constexpr Entry kTable[] = {
    {kIdsCustomizeNewMenu, "New Menu"},
    {kIdsCustomizeAllCommands, "All Commands"},
    {kIdsCustomizeBuiltInMenus, "Built-in Menus"},
    {kIdsLegendEnterGroupElement, "Enter Group/Element values"},
    {kIdsLegendNoDictionaryEntry, "No DICOM Dictionary entree found\nContinue anyway?"},
    {kIdsSettingsSelectChild, "Please select a child item of '%1!s!'."},
    {kIdsCmdPreviousImageSet, "Go to the previous image set in series\nPrevious Image Set"},
    {kIdsCmdNextImageSet, "Go to the next image set in series\nNext Image Set"},
    {kIdsCmdWindowLevel, "Window/Level\nWindow/Level"},
    {kIdsCmdZoomPan, "Zoom Image\nZoom"},
    {kIdsCmdSettings, "Show Setting Dialog\nSettings"},
    {kIdsCmdMagnifier, "Magnifier Tool\nMagnifier"},
    {kIdsCmdPan, "Pan\nPan"},
    {kIdsCmdInvert, "Invert Image\nInvert"},
    {kIdsCmdReset, "Reset Image\nReset"},
    {kIdsCmdPushStudy, "Push Study\nPush Study"},
    {kIdsCmdDoubleView, "Switch to two image view\nTwo Images"},
    {kIdsCmdSingleView, "Switch to one image view\nOne Image"},
    {kIdsCmdDistance, "Measure Distance\nDistance"},
    {kIdsCmdShowExamList, "Show Exam List Dialog\nExam List"},
    {kIdsCmdSynchronized, "Synchronize Images in viewports\nSynchronize"},
    {kIdsCmdThumbnailsBar, "Show or hide thumbnails\nToggle Thumbnails"},
    {kIdsCmdDictate, "Dictate Report and Attach it to the Exam\nDictate"},
    {kIdsCmdReport, "Edit/Create Report for the Exam\nReport"},
    {kIdsCmdOpenVirtualCd, "Open Kalvoro Virtual CD\nOpen vCD"},
    {kIdsCmdAddVwZoomPan, "Zoom Image\nZoom"},
    {kIdsCmdAddVwPan, "Pan\nPan"},
    {kIdsCmdAddVwWindowLevel, "Window/Level\nWindow/Level"},
    {kIdsCmdAddVwInvert, "Invert Image\nInvert"},
    {kIdsCmdAddVwReset, "Reset Image\nReset"},
    {kIdsCmdAddVwPreviousImage, "Go to the previous image in series\nPrevious Image"},
    {kIdsCmdAddVwNextImage, "Go to the next image in series\nNext Image"},
    {kIdsCmdAddVwPushStudy, "Push Study\nPush Study"},
    {kIdsCmdAddVwSingleView, "Switch to one image view\nOne Image"},
    {kIdsCmdAddVwDoubleView, "Switch to two image view\nTwo Images"},
    {kIdsCmdAddVwSynchronized, "Synchronize Images in viewports\nSynchronize"},
    {kIdsCmdAddVwDistance, "Measure Distance\nDistance"},
    {kIdsCmdLogoff, "Logoff from Rezed Account\nLogoff Rezed"},
    {kIdsCmdPrintActiveView, "Print current image\nPrint"},
    {kIdsCmdPrintReport, "Print report\nPrint"},
    {kIdsCloudUserNameEmpty, "User Name cannot be empty"},
    {kIdsCloudPasswordEmpty, "Password cannot be empty"},
    {kIdsExamBeingLoaded, "This exam is being loading\nPlease wait..."},
    {kIdsExamSecondMonitorSingle, "Multiple exams could be loaded to Primary Monitor only"},
    {kIdsCloudSearchFailed, "Failed in search for studies in the Rezed"},
    {kIdsExamListCreateFailed, "Error to create Exam List Dialog"},
    {kIdsSecondViewerCreateFailed, "Error to create Additional Monitor Window"},
    {kIdsExamsOfDifferentPatients,
     "Exams from different patient selected.\nWould you like to continue?"},
    {kIdsLinkAnnotationNotResponding,
     "Failed to save annotation - Study List is not responding\nError: %1!s!"},
    {kIdsLinkAnnotationWriteFailed,
     "Failed to save annotation - Write operation failed\nError: %1!s!"},
    {kIdsLinkSaveReportNotResponding,
     "Failed to add report - Study List is not responding\nError: %1!s!"},
    {kIdsLinkSaveReportFileFailed, "Failed to add report - failed to create temp file %1!s!"},
    {kIdsLinkSaveReportWriteFailed, "Failed to add report - Write operation failed\nError: %1!s!"},
    {kIdsLinkUpdateReportNotResponding,
     "Failed to update report - Study List is not responding\nError: %1!s!"},
    {kIdsLinkUpdateReportFileFailed, "Failed to update report - failed to create temp file %1!s!"},
    {kIdsLinkUpdateReportWriteFailed,
     "Failed to update report - Write operation failed\nError: %1!s!"},
    {kIdsLinkDictationNotResponding,
     "Failed to save dictation - Study List is not responding\nError: %1!s!"},
    {kIdsLinkDictationWriteFailed,
     "Failed to save dictation - Write Operation Failed\nError: %1!s!"},
    {kIdsVcdSearchFailed, "Failed in search for Virtual CD"},
    {kIdsVcdLoginFailed, "Failed in connecting to Virtual CD Services\n\nError: %1!s!"},
    {kIdsVcdConnectFailed,
     "Failed to connect to Virtual CD Services\n\nAddress: %1!s!\nError: %2!s!"},
    {kIdsCloudLoginFailed, "Login failed while connecting to Rezed Services\n\nError: %1!s!"},
    {kIdsCloudConnectFailed, "Failed to connect to Rezed Services\n\nAddress: %1!s!\nError: %2!s!"},
    {kIdsVcdEnterServer, "Please enter Virtual Storage Address"},
    {kIdsVcdEnterName, "Please enter your name"},
    {kIdsVcdEnterAccessCode, "Please enter Access Code"},
    {kIdsAppTitle, "Zentrovia Rezed"},
    {kIdsCmdPrint, "Print current image\nPrint"},
    {kIdsDivUnknownFileFormat, "Unknown file format"},
    {kIdsDivCommonFormatError, "Error loading common file format"},
    {kIdsDivInvalidImage, "Invalid image"},
    {kIdsDivInvalidDocument, "Invalid document"},
    {kIdsDivResetStackImageFailed, "Failed to reset the image in stack"},
    {kIdsDivResetImageFailed, "Failed to reset the image"},
    {kIdsDivFileNotFound, "File %1!s! not found"},
    {kIdsDivLoadError, "%1!s! %nFile %2!s!"},
    {kIdsDivFileUnreadable, "*** Error loading file %1!s!"},
    {kIdsDivWaveletLibraryMissing, "Wavelet decompression dlls or their dependencies not found"},
    {kIdsDivWaveletEntryMissing, "Wavelet decompression function not found"},
    {kIdsDivWaveletFailed, "Wavelet decompression failed (unknown reason) %nFile %1!s!"},
    {kIdsDivWaveletResponse, "Wavelet decompression failed (response code = %1!d!)%nFile %2!s!"},
    {kIdsDivStateFileLoadFailed,
     "GSPSS file load failed.%nPR file: %1!s! %nReferenced file: %2!s!"},
    {kIdsDivAnnotationFileLoadFailed,
     "Annotation file load failed.%nAnnotation file: %1!s! %nReferenced file: %2!s!"},
    {kIdsDivStateFileNotFound, "GSPSS file not found.%nPR file: %1!s! %nReferenced file: %2!s!"},
    {kIdsDivAnnotationFileNotFound,
     "Annotation file not found.%nAnnotation file: %1!s! %nReferenced file: %2!s!"},
    {kIdsDivMissingBits, "Missing bits attribute"},
    {kIdsDivUnknownReferencedImage, "Unknown name of referenced image file"},
    {kIdsDivSourceImageLoadFailed, "Problem loading source image file"},
    {kIdsDivAttachImageFailed, "Problem to attach the image to presentation state object"},
    {kIdsDivAddLayerFailed, "cannot add graphic layer"},
    {kIdsDivBuildStateFailed, "Problem to build presentation state file"},
    {kIdsDivSaveStateFailed, "Problem to save presentation state file %1!s!"},
    {kIdsDivLinkedSliceFailed, "Failed to show a slice at location %.2f"},
    {kIdsDivOutOfLinkRange, "Out of link range"},
    {kIdsDivCinePlayStop, "Play/Stop"},
    {kIdsDivCineLooping, "Looping"},
    {kIdsDivCineSweeping, "Sweeping"},
    {kIdsDivStackAnimStartStop, "Start/Stop Stack Animation"},
    {kIdsDivStackAnimSettings, "Stack Animation Settings"},
    {kIdsDivNoFrameOfReferenceMatch, "No match between frames of reference"},
    {kIdsDivToBeImplemented, "to be implemented "},
    {kIdsDivImagePropertiesToBeImplemented, "ID_POPUP_IMAGE_PROPERTIES to be implemented"},
    {kIdsDivToolNotAvailable, "to be implemented"},
    {kIdsDivLinkButton, "Link with the other stack images"},
    {kIdsDivAnimPropsTitle, "Stack Animation Properties"},
    {kIdsDivAnimPropsNoRate, "Please set frame rate value."},
    {kIdsDivAnimPropsRateRange, "Please set frame rate value between %1!s! and %2!s!."},
    {kIdsDivCalibrationTitle, "Calibration Information"},
    {kIdsDivCalibrationLength, "Length in mm:"},
    {kIdsDivUsRegionDetailsTitle, "Ultrasound Region Details"},
    {kIdsDivUsRegionRegion, "Region:"},
    {kIdsDivUsRegionSpatialFormat, "Region Spatial Format:"},
    {kIdsDivUsRegionUnitsX, "Physical Units X:"},
    {kIdsDivUsRegionUnitsY, "Physical Units Y:"},
    {kIdsDivUsRegionDeltaX, "Physical Delta X:"},
    {kIdsDivUsRegionDeltaY, "Physical Delta Y:"},
    {kIdsDivUsRegionClose, "Close"},
    {kIdsDivNumberingSetupTitle, "Numbering Setup"},
    {kIdsDivNumberingStart, "Start with:"},
    {kIdsDivNumberingAscending, "Ascending"},
    {kIdsDivNumberingDescending, "Descending"},
    {kIdsDivNumberingNotInteger, "Please enter an integer."},
    {kIdsDivSpinalSetupTitle, "Spinal Count Setup"},
    {kIdsDivSpinalStart, "Start with:"},
    {kIdsDivSpinalPosterior, "Posterior"},
    {kIdsDivSpinalAnterior, "Anterior"},
    {kIdsDivNumberingRange, "Please enter an integer between %1!d! and %2!d!."},
    {kIdsDivAnimPropsLooping, "Looping"},
    {kIdsDivAnimPropsSweeping, "Sweeping"},
    {kIdsDivAnimPropsSequencing, "Playback Sequencing"},
    {kIdsDivAnimPropsFrameRate, "Frame Rate"},
    {kIdsDivAnimPropsDefaults, "Set Defaults"},
    {kIdsDivAnimPropsFps, "fps"},
    {kIdsDivAnimPropsSingleLap, "Single Lap"},
};

// std::is_sorted is evaluated at compile time, so an entry added out of order fails the build
// instead of making lower_bound miss ids at run time. Equal ids pass this check; lower_bound then
// returns the first of them.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }),
              "string table entries must be sorted by id");

// The override map, guarded by its own mutex. Each public function below holds the lock only while
// it reads or changes the map.
struct Overrides {
    std::mutex mutex;
    std::map<unsigned, std::string> entries;
};

// A function-local static is constructed on first use, and that construction is thread-safe.
// Static objects in other translation units can therefore create a ScopedStringEntry without
// depending on initialization order.
Overrides& TheOverrides() {
    static Overrides overrides;
    return overrides;
}

std::optional<std::string> FindInTable(unsigned id) {
    // lower_bound returns the first entry whose id is not less than the key. With ids 10, 20 and
    // 30 in the table, id 20 lands on 20 and matches. Id 25 lands on 30, whose id differs, so the
    // result is nullopt. Id 35 reaches the end.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const Entry& e, unsigned key) { return e.id < key; });
    if (it == std::end(kTable) || it->id != id) {
        return std::nullopt;
    }
    // The text is copied into a std::string so that callers get an owning, null-terminated string.
    return std::string(it->text);
}

} // namespace

std::optional<std::string> FindString(unsigned id) {
    {
        Overrides& o = TheOverrides();
        std::lock_guard lock(o.mutex);
        const auto it = o.entries.find(id);
        if (it != o.entries.end()) {
            // The copy is made while the lock is held, so a ScopedStringEntry destroyed on another
            // thread immediately afterwards cannot change what the caller receives.
            return it->second;
        }
    }
    return FindInTable(id);
}

// If the id already has an override, its text is saved in m_previous and replaced; otherwise a new
// entry is added and m_previous stays empty. Example: A sets id 5 to "x" with nothing saved, then
// B sets id 5 to "y" and saves "x".
ScopedStringEntry::ScopedStringEntry(unsigned id, std::string text) : m_id(id) {
    Overrides& o = TheOverrides();
    std::lock_guard lock(o.mutex);
    const auto it = o.entries.find(id);
    if (it != o.entries.end()) {
        // std::exchange moves the old text out and writes the new text in a single step, under the
        // same lock as the lookup.
        m_previous = std::exchange(it->second, std::move(text));
    } else {
        o.entries.emplace(id, std::move(text));
    }
}

// Restores what the constructor found: the saved text, or no override at all. Overrides of one id
// must be destroyed in reverse order of creation for the original text to come back. Continuing
// the example, ~B writes "x" back and ~A erases id 5, so FindString falls back to kTable.
ScopedStringEntry::~ScopedStringEntry() {
    Overrides& o = TheOverrides();
    std::lock_guard lock(o.mutex);
    if (m_previous) {
        // operator[] writes the saved text whether or not the key is still present in the map.
        o.entries[m_id] = std::move(*m_previous);
    } else {
        // Erasing an id that is absent does nothing.
        o.entries.erase(m_id);
    }
}

} // namespace res
