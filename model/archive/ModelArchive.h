// The archive form of the study tree, the patient list and the search criteria: each class's
// Serialize writes its fields in a fixed order when the archive is storing and reads them
// back when it is loading (see CArchive.h for the primitives). Fields a layout does not list
// are not stored and keep their defaults on reading. Readers append children without
// duplicate tests, except the patient list, which adds each patient with AddPatient (a
// repeated key, ignoring case, is dropped). Every reader throws CArchiveException when the
// stream is short or malformed; what was read so far stays in the object.
#pragma once

#include <memory>

#include "model/archive/CArchive.h"

class CPatientList;
class CQNCase;
class CQNDocument;
class CQNPatient;
class CQNReport;
class CQNSeries;
class CQNStudy;
class CQNType;
class CSearch;

// The run-time classes, by name and schema.
namespace archive_classes {
extern const ArchiveClass kQNType;      // "CQNType", 1
extern const ArchiveClass kQNDocument;  // "CQNDocument", 2
extern const ArchiveClass kQNReport;    // "CQNReport", 1
extern const ArchiveClass kQNCase;      // "CQNCase", 1
extern const ArchiveClass kQNSeries;    // "CQNSeries", 1
extern const ArchiveClass kQNStudy;     // "CQNStudy", 1
extern const ArchiveClass kQNPatient;   // "CQNPatient", 1
extern const ArchiveClass kQNClient;    // "CQNClient", 1
extern const ArchiveClass kPatientList; // "CPatientList", 1
extern const ArchiveClass kSearch;      // "CSearch", 4, versionable
extern const ArchiveClass kNDKMessage;  // "CNDKMessage", 1, versionable
} // namespace archive_classes

// The registered class of that name, or null.
const ArchiveClass* FindArchiveClass(const char* name);

void Serialize(CArchive& ar, CQNType& object);
// Reads the schema-2 part (window centre and width, orientation, m_nAux) unless the archive
// reports a schema below 2.
void Serialize(CArchive& ar, CQNDocument& document);
void Serialize(CArchive& ar, CQNSeries& series);
void Serialize(CArchive& ar, CQNReport& report);
void Serialize(CArchive& ar, CQNStudy& study);
void Serialize(CArchive& ar, CQNCase& patientCase);
// A client writes what a patient writes.
void Serialize(CArchive& ar, CQNPatient& patient);
// Takes the list's mutex once per patient read.
void Serialize(CArchive& ar, CPatientList& list);
// Writes version 4 with every group. Reads every group in a direct call; through the object
// layer (a class record read before) the stored version decides: groups 1 to 4 from their
// versions on, group 5 from version 4 on, so what is written here is read back whole.
void Serialize(CArchive& ar, CSearch& search);

// The object layer: the class record, then the object.
void WriteObject(CArchive& ar, CSearch& search);
void WriteObject(CArchive& ar, CQNDocument& document);
// Null for the null tag; throws CArchiveException for another class or a short stream.
std::unique_ptr<CSearch> ReadSearchObject(CArchive& ar);
std::unique_ptr<CQNDocument> ReadDocumentObject(CArchive& ar);
