/*
 * Builds model objects for the exam-list tests. MakeSeries gives a series documents keyed by its
 * UID plus a one-based suffix. AddPatientWithStudy gives a patient one case holding one study and
 * adds that patient to a list.
 */
#include "ExamListFixtures.h"

#include "model/CQNDocument.h"

namespace examtest {

CQNSeries MakeSeries(const CString& uid, const CString& modality, int count) {
    CQNSeries series;
    series.m_strSeriesInstanceUID = uid;
    series.m_strKey = uid;
    series.m_strModality = modality;
    for (int k = 0; k < count; ++k) {
        CQNDocument document;
        CString number;
        // With uid "1.1" and count 3 the documents are keyed "1.1.1", "1.1.2" and "1.1.3"; a count
        // of 0 or less leaves the series with no documents.
        number.Format(".%d", k + 1);
        document.m_strKey = uid + number;
        document.m_strSOPInstanceUID = uid + number;
        document.m_strSeriesInstanceUID = uid;
        series.AddDocument(document);
    }
    return series;
}

void AddPatientWithStudy(CPatientList& list, CQNPatient patient, CQNStudy study) {
    CQNCase patientCase;
    // The case key is "C" followed by the study key, so study "s1" gives case "Cs1"; the patient
    // key stays whatever the caller passed.
    patientCase.m_strKey = "C" + study.m_strKey;
    patientCase.m_strPatientKey = patient.m_strKey;
    patientCase.m_Studies.push_back(std::move(study));
    patient.AddCase(std::move(patientCase));
    list.AddPatient(std::move(patient));
}

} // namespace examtest
