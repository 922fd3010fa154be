/*
 * Builds in-memory records for tests. Documents go into a series, series into a study, and a study
 * into a new case under a new patient that is added to the list. Keys and names are derived from
 * the values given.
 */
#include "tests/viewers/StudyBuilders.h"

#include "model/CQNCase.h"
#include "model/CQNPatient.h"

CQNDocument MakeDocument(const CString& sopUid, const CString& seriesUid, const CString& filePath) {
    CQNDocument document;
    document.m_strSOPInstanceUID = sopUid;
    document.m_strSeriesInstanceUID = seriesUid;
    document.m_strKey = sopUid;
    document.m_strType = "DCM";
    document.m_strFilePath = filePath;
    return document;
}

CQNSeries MakeSeries(const CString& uid, const CString& modality, const CString& description,
                     std::vector<CQNDocument> documents) {
    CQNSeries series;
    series.m_strSeriesInstanceUID = uid;
    // The series key is the UID with K in front, so UID "A" gives key "KA".
    series.m_strKey = "K" + uid;
    series.m_strModality = modality;
    series.m_strDescription = description;
    for (CQNDocument& document : documents) {
        // This overrides any series UID the document already carried, so each document matches the
        // series that holds it.
        document.m_strSeriesInstanceUID = uid;
        series.AddDocument(std::move(document));
    }
    return series;
}

CQNStudy MakeStudy(const CString& key, const CString& uid, std::vector<CQNSeries> series) {
    CQNStudy study;
    study.m_strKey = key;
    study.m_strStudyInstanceUID = uid;
    for (CQNSeries& one : series) {
        study.AddSeries(std::move(one));
    }
    return study;
}

void AddStudy(CPatientList& list, const CString& patientKey, CQNStudy study) {
    CQNPatient patient;
    patient.m_strKey = patientKey;
    patient.m_strPatientName = "DOE^" + patientKey;
    CQNCase patientCase;
    // The case key is C plus the study key, so study "ST1" gives case "CST1".
    patientCase.m_strKey = "C" + study.m_strKey;
    patientCase.m_strPatientKey = patientKey;
    patientCase.AddStudy(std::move(study));
    patient.AddCase(std::move(patientCase));
    list.AddPatient(std::move(patient));
}
