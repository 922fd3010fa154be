// Reads a DICOMDIR into the patient list.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CPatientList;
namespace platform {
class Event;
class MessageTargetRef;
} // namespace platform

// Replaces the list's patients by the records of the DICOMDIR at path (an empty path: the
// file "DICOMDIR" in the program's folder) and sets g_nPatientListSource to DicomDir.
//
// The records are walked by their offsets, level by level: every record under the root is a
// patient (with one case, made at its first study), every record under a patient a study,
// under a study a series (a series of modality "PR", any case, is left out with its records)
// and under a series a document of type "DCM", whatever the records' types. Keys, missing
// Study and Series Instance UIDs and the documents' SOP Instance UIDs are generated, never
// repeating within the process. A document's path is its Referenced File ID (a CS element),
// components joined by "/" under the DICOMDIR's folder, absolute; a file ID with an empty,
// "..", or absolute component, or of another value representation, gives an empty path.
// A record reached twice through the offsets is read once, so no DICOMDIR makes the walk loop.
//
// Each study, once attached to the list with its series, is reported by sending message to
// window (when it is alive and cancel is not set) with wParam a const CQNPatient* (the
// patient's attributes, no cases) and lParam a const CQNStudy*, owned by the message's payload
// (a StudyNotification); the send returns early when cancel is set. The file is always read to
// its end. True when the file exists (also when it holds no records or cannot be read, even
// by a record the toolkit throws on, the list then being empty); false when it does not, the list
// untouched. Any thread but window's; throws only std::bad_alloc.
bool LoadDicomDir(const CString& path, CPatientList* list, const platform::MessageTargetRef& window,
                  UINT message, platform::Event* cancel);
