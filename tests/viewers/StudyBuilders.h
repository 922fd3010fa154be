// Study trees built in code for container tests and benchmarks.
#pragma once

#include <vector>

#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "platform/CString.h"

// Builders of the study tree.
CQNDocument MakeDocument(const CString& sopUid, const CString& seriesUid, const CString& filePath);
CQNSeries MakeSeries(const CString& uid, const CString& modality, const CString& description,
                     std::vector<CQNDocument> documents);
// A patient "P<key>" with one case holding the study (its key is the study's m_strKey).
void AddStudy(CPatientList& list, const CString& patientKey, CQNStudy study);
CQNStudy MakeStudy(const CString& key, const CString& uid, std::vector<CQNSeries> series);
