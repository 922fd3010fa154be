// The rules by which a view container chooses how a study is shown: layout sizes, stack and
// multimedia modalities, image records built from documents. Pure functions; any thread.
#pragma once

#include "model/CPatientList.h"
#include "platform/CString.h"
#include "view/IContainerData.h"
#include "view/IImageData.h"

class CFilesHandler;
class CQNDocument;
class CQNSeries;
class CQNStudy;

// The number of views of a layout kind: 1, 2, 4, 6 or 16 for kinds 0 to 4, else 1.
int ViewCountForLayout(int layout);

// True for a modality other than MR, RF, PT, CT, REPORT and US (compared without regard to
// case), the empty one included: such a dropped series shows its first document.
bool IsNonStackModality(const CString& modality);
bool IsNonStackModality(const CQNSeries& series);
// True for a series that stack mode shows as one stack: a stack modality, or none at all (a
// series that does not name its modality is taken for a stack).
bool IsStackedInStackMode(const CQNSeries& series);
// True when no series of the study is stacked in stack mode.
bool HasOnlyNonStackSeries(const CQNStudy& study);
// "M-AUDIO" or "M-VIDEO", exact compare.
bool IsMultimediaModality(const CString& modality);
// A path ending with ".pdf", ".wav", ".mp3", ".mpg" or ".avi" (without regard to case).
bool IsMultimediaFileName(const CString& path);

// True for a null item or one without study, series and SOP Instance UID, as the views left
// over on a short page hold.
bool NamesNothing(const IContainerData* item);

// 1-based position of the series (by UID, without regard to case) among the study's series;
// the series count + 1 when absent.
int FindSeriesPosition(const CQNStudy* study, const CString& seriesInstanceUid);

// The image record of a document whose local file is localPath: the document's numeric texts
// read as numbers (an empty or non-numeric text gives 0), the given presentation-state list,
// and the read-only flag for a path that a cloud list's server named.
IImageData MakeDocumentImageRecord(const CQNDocument& document, const CString& localPath,
                                   const CString& presentationStates, PatientListSource source);

// The presentation-state list of an image: the index's entry for the SOP Instance UID, else,
// for a local path without ".dcm", the ".pr" file beside it. index may be null (no frame):
// the list is then empty. Any thread (the index has its own lock).
CString PresentationStateList(const CFilesHandler* index, const CString& sopInstanceUid,
                              const CString& localPath);
