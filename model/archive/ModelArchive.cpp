/*
 * Gives the study tree, the patient list and the search criteria their stored layouts, plus a
 * registry of archive classes and an object layer. Each Serialize overload either writes or reads,
 * depending on the archive, walking the same ordered field list both ways: Texts for runs of
 * strings, Children for count-prefixed child vectors. A parent's overload calls its children's
 * overloads without class records, so the tree is one unbroken stream below whatever record came
 * first. WriteObject and the Read*Object functions put a class record before a search or document,
 * and that record's schema then steers how the object is read.
 */
#include "model/archive/ModelArchive.h"

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CSearch.h"
#include "support/CBXMutex.h"

namespace archive_classes {
// Each name goes into a class record and is compared on reading; the schema goes into the record
// too, and for a class that is not versionable ReadClass rejects a stored schema it does not have.
const ArchiveClass kQNType{"CQNType", 1, false};
const ArchiveClass kQNDocument{"CQNDocument", 2, false};
const ArchiveClass kQNReport{"CQNReport", 1, false};
const ArchiveClass kQNCase{"CQNCase", 1, false};
const ArchiveClass kQNSeries{"CQNSeries", 1, false};
const ArchiveClass kQNStudy{"CQNStudy", 1, false};
const ArchiveClass kQNPatient{"CQNPatient", 1, false};
const ArchiveClass kQNClient{"CQNClient", 1, false};
const ArchiveClass kPatientList{"CPatientList", 1, false};
const ArchiveClass kSearch{"CSearch", 4, true};
const ArchiveClass kNDKMessage{"CNDKMessage", 1, true};
} // namespace archive_classes

namespace {

// The smallest stored form of a tree object: its int32 type code.
constexpr std::size_t kMinimumObject = 4;

// Texts are exchanged in list order, and that order is the stored layout: reordering a list makes
// existing archives read into the wrong fields.
void Texts(CArchive& ar, std::initializer_list<CString*> texts) {
    for (CString* text : texts) {
        ar.Exchange(*text);
    }
}

// A count-prefixed vector of children; read ones are appended.
template <typename Child> void Children(CArchive& ar, std::vector<Child>& children) {
    // Storing writes the int32 count and then each child through the Serialize overload that
    // matches Child, so the child type needs one of the overloads below.
    if (ar.IsStoring()) {
        ar.WriteInt32(static_cast<std::int32_t>(children.size()));
        for (Child& child : children) {
            Serialize(ar, child);
        }
        return;
    }
    // ReadCount rejects a count whose children could not each fit their 4-byte type code in the
    // bytes left, so a claimed count of 2147483647 throws here instead of starting the loop.
    const std::int32_t count = ar.ReadCount(kMinimumObject);
    for (std::int32_t i = 0; i < count; ++i) {
        // Each child starts default-constructed, so fields its layout does not store keep their
        // defaults; read children are appended after any already present.
        Child child;
        Serialize(ar, child);
        children.push_back(std::move(child));
    }
}

// FindArchiveClass looks classes up in this table only, so a class added to archive_classes can be
// found only once it is listed here.
const ArchiveClass* const kAllClasses[] = {
    &archive_classes::kQNType,    &archive_classes::kQNDocument, &archive_classes::kQNReport,
    &archive_classes::kQNCase,    &archive_classes::kQNSeries,   &archive_classes::kQNStudy,
    &archive_classes::kQNPatient, &archive_classes::kQNClient,   &archive_classes::kPatientList,
    &archive_classes::kSearch,    &archive_classes::kNDKMessage};

} // namespace

// A linear, case-sensitive exact match on the name; a null name matches nothing and gives null.
const ArchiveClass* FindArchiveClass(const char* name) {
    for (const ArchiveClass* cls : kAllClasses) {
        if (name && std::strcmp(cls->name, name) == 0) {
            return cls;
        }
    }
    return nullptr;
}

void Serialize(CArchive& ar, CQNType& object) {
    ar.Exchange(object.m_nType);
}

void Serialize(CArchive& ar, CQNDocument& d) {
    Serialize(ar, static_cast<CQNType&>(d));
    Texts(ar, {&d.m_strAux4, &d.m_strKey});
    ar.Exchange(d.m_nInstanceNumber);
    Texts(ar, {&d.m_strLabel, &d.m_strType, &d.m_strFilePath, &d.m_strPixelSpacing, &d.m_strAux5,
               &d.m_strAux6, &d.m_strAux7, &d.m_strAux8, &d.m_strAux9, &d.m_strAux10,
               &d.m_strColumns, &d.m_strRows, &d.m_strPhotometricCode, &d.m_strAux11,
               &d.m_strSOPInstanceUID, &d.m_strComments});
    // Only loading asks for the schema, and asking clears it. A document read as a series child
    // (no record) sees kNoSchema and reads the schema-2 part; one read by ReadDocumentObject with
    // a stored schema of 1 stops here and leaves those four fields at their defaults.
    if (ar.IsLoading()) {
        const unsigned schema = ar.GetObjectSchema();
        if (schema != CArchive::kNoSchema && schema < 2) {
            return;
        }
    }
    Texts(ar, {&d.m_strImageOrientation, &d.m_strWindowCenter, &d.m_strWindowWidth});
    ar.Exchange(d.m_nAux);
}

void Serialize(CArchive& ar, CQNSeries& s) {
    Serialize(ar, static_cast<CQNType&>(s));
    Texts(ar, {&s.m_strAux1, &s.m_strKey, &s.m_strDescription, &s.m_strPerformingPhysician,
               &s.m_strSeriesDate, &s.m_strAux2, &s.m_strSource});
    ar.Exchange(s.m_nSeriesNumber);
    Texts(ar, {&s.m_strModality, &s.m_strProtocolName, &s.m_strBodyPartExamined,
               &s.m_strPatientPosition, &s.m_strOperatorsName, &s.m_strSeriesInstanceUID});
    Children(ar, s.m_Documents);
}

void Serialize(CArchive& ar, CQNReport& r) {
    Serialize(ar, static_cast<CQNType&>(r));
    Texts(ar, {&r.m_strAux1, &r.m_strKey, &r.m_strAux2, &r.m_strAux3, &r.m_strAux4, &r.m_strAux5,
               &r.m_strAux6, &r.m_strAux7, &r.m_strAux8, &r.m_strAux9, &r.m_strAux10});
    Children(ar, r.m_Series);
}

void Serialize(CArchive& ar, CQNStudy& s) {
    Serialize(ar, static_cast<CQNType&>(s));
    Texts(ar, {&s.m_strKey, &s.m_strAccessionNumber, &s.m_strAux3, &s.m_strModalityCode,
               &s.m_strAux4, &s.m_strStudyDate, &s.m_strAcquiredDate, &s.m_strImportSource,
               &s.m_strReferringPhysician, &s.m_strAux5, &s.m_strDescription, &s.m_strImageCount,
               &s.m_strAux8, &s.m_strStudyDescription, &s.m_strModality, &s.m_strStudyInstanceUID});
    // Reports come before series in the stream; reading them in another order would parse series
    // bytes as reports.
    Children(ar, s.m_Reports);
    Children(ar, s.m_Series);
}

void Serialize(CArchive& ar, CQNCase& c) {
    Serialize(ar, static_cast<CQNType&>(c));
    Texts(ar, {&c.m_strKey, &c.m_strAux1, &c.m_strAux2, &c.m_strAux3, &c.m_strAux4, &c.m_strAux5,
               &c.m_strAux6, &c.m_strAux7, &c.m_strAux8, &c.m_strAux9, &c.m_strAux10, &c.m_strAux11,
               &c.m_strAux12, &c.m_strAux13, &c.m_strAux17, &c.m_strAux15, &c.m_strAux16});
    Children(ar, c.m_Studies);
}

void Serialize(CArchive& ar, CQNPatient& p) {
    Serialize(ar, static_cast<CQNType&>(p));
    Texts(ar,
          {&p.m_strKey, &p.m_strPatientName, &p.m_strPatientID, &p.m_strSex, &p.m_strBirthDate});
    Children(ar, p.m_Cases);
}

void Serialize(CArchive& ar, CPatientList& list) {
    if (ar.IsStoring()) {
        // The mutex is held for the whole write, so the count and the patients written after it
        // describe the same list.
        CBXMutexLocker lock(&list.m_Mutex);
        ar.WriteInt32(static_cast<std::int32_t>(list.m_lstPatients.size()));
        for (CQNPatient& patient : list.m_lstPatients) {
            Serialize(ar, patient);
        }
        return;
    }
    const std::int32_t count = ar.ReadCount(kMinimumObject);
    // The keys listed and read so far, compared as AddPatient compares them: a patient whose
    // key is there is dropped as AddPatient drops it, without a walk of the list for each.
    const auto less = [](const CString& a, const CString& b) {
        return CompareNoCaseAscii(a.str(), b.str()) < 0;
    };
    std::set<CString, decltype(less)> keys(less);
    {
        CBXMutexLocker lock(&list.m_Mutex);
        for (const CQNPatient& listed : list.m_lstPatients) {
            keys.insert(listed.m_strKey);
        }
    }
    // Each patient is read in full before its key is tested, so a dropped duplicate still consumes
    // its bytes and the stream stays aligned; the mutex is taken only around each append.
    for (std::int32_t i = 0; i < count; ++i) {
        CQNPatient patient;
        Serialize(ar, patient);
        if (keys.insert(patient.m_strKey).second) {
            CBXMutexLocker lock(&list.m_Mutex);
            list.m_lstPatients.push_back(std::move(patient));
        }
    }
}

void Serialize(CArchive& ar, CSearch& s) {
    constexpr int kVersion = 4;
    std::int32_t version = kVersion;
    ar.Exchange(version);
    // A direct call reads every group; after a class record the stored version decides.
    const bool direct = ar.IsStoring() || ar.GetObjectSchema() == CArchive::kNoSchema;
    // Example: ReadSearchObject on a stream whose stored version is 2 reads groups 1 and 2 and
    // skips 3 and 4, whose fields keep their values; Serialize called directly on the same bytes
    // reads all of them.
    const auto from = [&](int first) { return direct || version >= first; };
    for (int* value :
         {&s.m_nParam1, &s.m_nParam2, &s.m_nParam3, &s.m_nParam4, &s.m_nParam5, &s.m_nParam6,
          &s.m_nParam7, &s.m_nParam8, &s.m_nParam10, &s.m_nParam11, &s.m_nSearchMode}) {
        ar.Exchange(*value);
    }
    Texts(ar, {&s.m_strCriteria2, &s.m_strCriteria3, &s.m_strCriteria5, &s.m_strCriteria6,
               &s.m_strCriteria7});
    for (int* value : {&s.m_nParam12, &s.m_nParam14, &s.m_nParam15}) {
        ar.Exchange(*value);
    }
    ar.Exchange(s.m_strCriteria4);
    if (from(1)) {
        ar.Exchange(s.m_bFlag2);
    }
    if (from(2)) {
        ar.Exchange(s.m_strCriteria1);
        ar.Exchange(s.m_nParam16);
        ar.Exchange(s.m_nParam9);
        for (std::vector<CString>* list : {&s.m_lstValues2, &s.m_lstValues3, &s.m_lstValues4,
                                           &s.m_lstValues5, &s.m_lstValues6}) {
            ar.Exchange(*list);
        }
    } else {
        // A stream from before version 2 holds no m_nParam9, so it is set to 0 rather than keeping
        // its former value.
        s.m_nParam9 = 0;
    }
    if (from(3)) {
        Texts(ar, {&s.m_strLocalFile, &s.m_strDateFilter});
    }
    if (from(4)) {
        for (bool* flag : {&s.m_bFlag3, &s.m_bFlag4, &s.m_bFlag5, &s.m_bFlag6, &s.m_bFlag7}) {
            ar.Exchange(*flag);
        }
        ar.Exchange(s.m_nParam17);
        ar.Exchange(s.m_nParam18);
        // Group 5 has always been written with version 4.
        ar.Exchange(s.m_bFlag8);
        Texts(ar, {&s.m_strCallingAE, &s.m_strCalledAE, &s.m_strHost});
        ar.Exchange(s.m_nLocalPort);
        ar.Exchange(s.m_nPeerPort);
    }
}

void WriteObject(CArchive& ar, CSearch& search) {
    // The first object of a class in an archive writes the full record; later ones of the same
    // class write only the 0x8000 back-reference tag.
    ar.WriteClass(archive_classes::kSearch);
    Serialize(ar, search);
}

void WriteObject(CArchive& ar, CQNDocument& document) {
    ar.WriteClass(archive_classes::kQNDocument);
    Serialize(ar, document);
}

std::unique_ptr<CSearch> ReadSearchObject(CArchive& ar) {
    // ReadClass returns false for the null tag; if Serialize throws, the unique_ptr frees the
    // half-read object and only the exception reaches the caller.
    if (!ar.ReadClass(archive_classes::kSearch)) {
        return nullptr;
    }
    auto search = std::make_unique<CSearch>();
    Serialize(ar, *search);
    return search;
}

std::unique_ptr<CQNDocument> ReadDocumentObject(CArchive& ar) {
    if (!ar.ReadClass(archive_classes::kQNDocument)) {
        return nullptr;
    }
    auto document = std::make_unique<CQNDocument>();
    Serialize(ar, *document);
    return document;
}
