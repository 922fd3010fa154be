// The program's string table: one table of texts by id. A control's tool tip is the entry
// whose id is the control's id; message texts are entries by their message id. Texts are
// UTF-8. Entries are listed in StringTable.cpp.
#pragma once

#include <optional>
#include <string>

namespace res {

// The main window's customise sheet: the category of menus the user adds, of every command
// and of the main menu's own menus.
constexpr unsigned kIdsCustomizeNewMenu = 9162;
constexpr unsigned kIdsCustomizeAllCommands = 9169;
constexpr unsigned kIdsCustomizeBuiltInMenus = 9174;

// The legend pages' edit dialog and the settings sheet.
constexpr unsigned kIdsLegendEnterGroupElement = 10301;
constexpr unsigned kIdsLegendNoDictionaryEntry = 10302;
constexpr unsigned kIdsSettingsSelectChild = 10303; // %1 the name of the tree node

// Status-bar prompts and tool tips ("prompt\ntip") of the image area's commands (entry id =
// command id).
constexpr unsigned kIdsCmdPreviousImageSet = 32773;
constexpr unsigned kIdsCmdNextImageSet = 32774;
constexpr unsigned kIdsCmdWindowLevel = 32776;
constexpr unsigned kIdsCmdZoomPan = 32777;
constexpr unsigned kIdsCmdMagnifier = 32795;
constexpr unsigned kIdsCmdPan = 32796;
constexpr unsigned kIdsCmdInvert = 32798;
constexpr unsigned kIdsCmdReset = 32804;
constexpr unsigned kIdsCmdPushStudy = 32805;
constexpr unsigned kIdsCmdDoubleView = 32808;
constexpr unsigned kIdsCmdSingleView = 32810;
constexpr unsigned kIdsCmdDistance = 32811;
constexpr unsigned kIdsCmdSynchronized = 32821;
constexpr unsigned kIdsCmdPrintActiveView = 32913;
constexpr unsigned kIdsCmdPrintReport = 32914;
constexpr unsigned kIdsCmdPrint = 57607;

// The cloud sign-in's message boxes.
constexpr unsigned kIdsCloudUserNameEmpty = 40004;
constexpr unsigned kIdsCloudPasswordEmpty = 40005;
// The study-list companion link's boxes (%1 the system's error text, or the file path).
constexpr unsigned kIdsLinkAnnotationNotResponding = 40040;
constexpr unsigned kIdsLinkAnnotationWriteFailed = 40041;
constexpr unsigned kIdsLinkSaveReportNotResponding = 40050;
constexpr unsigned kIdsLinkSaveReportFileFailed = 40051;
constexpr unsigned kIdsLinkSaveReportWriteFailed = 40052;
constexpr unsigned kIdsLinkUpdateReportNotResponding = 40053;
constexpr unsigned kIdsLinkUpdateReportFileFailed = 40054;
constexpr unsigned kIdsLinkUpdateReportWriteFailed = 40055;
constexpr unsigned kIdsLinkDictationNotResponding = 40060;
constexpr unsigned kIdsLinkDictationWriteFailed = 40061;
constexpr unsigned kIdsCloudLoginFailed = 40108;   // %1 the service's error text
constexpr unsigned kIdsCloudConnectFailed = 40110; // %1 address, %2 error code

// The main frame's cloud search and virtual-CD boxes.
constexpr unsigned kIdsCloudSearchFailed = 40014;
constexpr unsigned kIdsVcdSearchFailed = 40100;
constexpr unsigned kIdsVcdLoginFailed = 40101;   // %1 the service's error text
constexpr unsigned kIdsVcdConnectFailed = 40103; // %1 address, %2 error code

// The virtual-CD dialog's checks.
constexpr unsigned kIdsVcdEnterServer = 50140;
constexpr unsigned kIdsVcdEnterName = 50141;
constexpr unsigned kIdsVcdEnterAccessCode = 50142;

// The application title, also the name of the per-user settings store.
constexpr unsigned kIdsAppTitle = 57344;

// Image-view module: picture import and the wavelet decoder.
constexpr unsigned kIdsDivUnknownFileFormat = 60001;
constexpr unsigned kIdsDivCommonFormatError = 60002;
constexpr unsigned kIdsDivInvalidImage = 60003;
// Image-view module: the view window and the stack loader.
constexpr unsigned kIdsDivInvalidDocument = 60004;
constexpr unsigned kIdsDivResetStackImageFailed = 60005;
constexpr unsigned kIdsDivResetImageFailed = 60006;
constexpr unsigned kIdsDivFileNotFound = 60007;   // %1 file name
constexpr unsigned kIdsDivLoadError = 60008;      // %1 reason, %2 file name
constexpr unsigned kIdsDivFileUnreadable = 60009; // %1 file name
constexpr unsigned kIdsDivWaveletLibraryMissing = 60010;
constexpr unsigned kIdsDivWaveletEntryMissing = 60011;
constexpr unsigned kIdsDivWaveletFailed = 60012;   // %1 file name
constexpr unsigned kIdsDivWaveletResponse = 60013; // %1 response code, %2 file name
// Presentation-state files: %1 the state (or annotation) file's name, %2 the image file's.
constexpr unsigned kIdsDivStateFileLoadFailed = 60014;
constexpr unsigned kIdsDivAnnotationFileLoadFailed = 60015;
constexpr unsigned kIdsDivStateFileNotFound = 60016;
constexpr unsigned kIdsDivAnnotationFileNotFound = 60017;
constexpr unsigned kIdsDivMissingBits = 60018;
// Writing a presentation state.
constexpr unsigned kIdsDivUnknownReferencedImage = 60019;
constexpr unsigned kIdsDivSourceImageLoadFailed = 60020;
constexpr unsigned kIdsDivAttachImageFailed = 60021;
constexpr unsigned kIdsDivAddLayerFailed = 60022;
constexpr unsigned kIdsDivBuildStateFailed = 60023;
constexpr unsigned kIdsDivSaveStateFailed = 60024;   // %1 path
constexpr unsigned kIdsDivLinkedSliceFailed = 60026; // %.2f slice location
constexpr unsigned kIdsDivOutOfLinkRange = 60027;
// The cine bar: the play button's tool tip and the playing-mode labels.
constexpr unsigned kIdsDivCinePlayStop = 60102;
constexpr unsigned kIdsDivCineLooping = 60108;
constexpr unsigned kIdsDivCineSweeping = 60110;
// Tool tips of the view frame's stack controls (entry id = control id).
constexpr unsigned kIdsDivStackAnimStartStop = 60111;
constexpr unsigned kIdsDivStackAnimSettings = 60112;
// Texts of the view commands.
constexpr unsigned kIdsDivNoFrameOfReferenceMatch = 60190;
constexpr unsigned kIdsDivToBeImplemented = 60191;
constexpr unsigned kIdsDivImagePropertiesToBeImplemented = 60192;
constexpr unsigned kIdsDivToolNotAvailable = 60193; // mode 38, a tool that is not available
// Tool tip of the view's stack-link button (entry id = control id).
constexpr unsigned kIdsDivLinkButton = 60701;
// The stack-animation settings dialog: its title, its two message boxes and its controls.
constexpr unsigned kIdsDivAnimPropsTitle = 62001;
constexpr unsigned kIdsDivAnimPropsNoRate = 62002;
constexpr unsigned kIdsDivAnimPropsRateRange = 62003; // %1 lowest, %2 highest (one decimal)
// The calibration dialog: its title and the label of its length box.
constexpr unsigned kIdsDivCalibrationTitle = 62031;
constexpr unsigned kIdsDivCalibrationLength = 62032;
// The ultrasound region details and the numbering and spinal-count setup dialogs.
constexpr unsigned kIdsDivUsRegionDetailsTitle = 62070;
constexpr unsigned kIdsDivUsRegionRegion = 62071;
constexpr unsigned kIdsDivUsRegionSpatialFormat = 62072;
constexpr unsigned kIdsDivUsRegionUnitsX = 62073;
constexpr unsigned kIdsDivUsRegionUnitsY = 62074;
constexpr unsigned kIdsDivUsRegionDeltaX = 62075;
constexpr unsigned kIdsDivUsRegionDeltaY = 62076;
constexpr unsigned kIdsDivUsRegionClose = 62077;
constexpr unsigned kIdsDivNumberingSetupTitle = 62078;
constexpr unsigned kIdsDivNumberingStart = 62079;
constexpr unsigned kIdsDivNumberingAscending = 62080;
constexpr unsigned kIdsDivNumberingDescending = 62081;
constexpr unsigned kIdsDivNumberingNotInteger = 62082;
constexpr unsigned kIdsDivSpinalSetupTitle = 62083;
constexpr unsigned kIdsDivSpinalStart = 62084;
constexpr unsigned kIdsDivSpinalPosterior = 62085;
constexpr unsigned kIdsDivSpinalAnterior = 62086;
constexpr unsigned kIdsDivNumberingRange = 62087;
constexpr unsigned kIdsDivAnimPropsLooping = 63002;
constexpr unsigned kIdsDivAnimPropsSweeping = 63003;
constexpr unsigned kIdsDivAnimPropsSequencing = 63005;
constexpr unsigned kIdsDivAnimPropsFrameRate = 63006;
constexpr unsigned kIdsDivAnimPropsDefaults = 63008;
constexpr unsigned kIdsDivAnimPropsFps = 63009;
constexpr unsigned kIdsDivAnimPropsSingleLap = 63011;

// The exam list's refusals of a Load.
constexpr unsigned kIdsExamBeingLoaded = 40010;
constexpr unsigned kIdsExamSecondMonitorSingle = 40011;

// The main frame's command prompts ("prompt\ntip", entry id = command id) and message boxes.
constexpr unsigned kIdsCmdSettings = 32793;
constexpr unsigned kIdsCmdShowExamList = 32814;
constexpr unsigned kIdsCmdThumbnailsBar = 32829;
constexpr unsigned kIdsCmdDictate = 32834;
constexpr unsigned kIdsCmdReport = 32837;
constexpr unsigned kIdsCmdOpenVirtualCd = 32839;
constexpr unsigned kIdsCmdLogoff = 32910;
constexpr unsigned kIdsExamListCreateFailed = 40020;
constexpr unsigned kIdsSecondViewerCreateFailed = 40022;
constexpr unsigned kIdsExamsOfDifferentPatients = 40023;
// The second viewer's command prompts (entry id = command id).
constexpr unsigned kIdsCmdAddVwZoomPan = 32842;
constexpr unsigned kIdsCmdAddVwPan = 32843;
constexpr unsigned kIdsCmdAddVwWindowLevel = 32844;
constexpr unsigned kIdsCmdAddVwInvert = 32845;
constexpr unsigned kIdsCmdAddVwReset = 32858;
constexpr unsigned kIdsCmdAddVwPreviousImage = 32861;
constexpr unsigned kIdsCmdAddVwNextImage = 32862;
constexpr unsigned kIdsCmdAddVwPushStudy = 32867;
constexpr unsigned kIdsCmdAddVwSingleView = 32868;
constexpr unsigned kIdsCmdAddVwDoubleView = 32869;
constexpr unsigned kIdsCmdAddVwSynchronized = 32873;
constexpr unsigned kIdsCmdAddVwDistance = 32876;

// The text of entry id; nothing when the table has no such entry. Any thread.
std::optional<std::string> FindString(unsigned id);

// Adds or replaces one entry for the life of the object, then restores what was there
// (tests). Overrides nest; any thread, but keep the object's life to one test.
class ScopedStringEntry {
public:
    ScopedStringEntry(unsigned id, std::string text);
    ~ScopedStringEntry();
    ScopedStringEntry(const ScopedStringEntry&) = delete;
    ScopedStringEntry& operator=(const ScopedStringEntry&) = delete;

private:
    unsigned m_id;
    std::optional<std::string> m_previous; // the override this one hides, if any
};

} // namespace res
