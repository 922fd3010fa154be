// The records of a patient-set text, the line format in which a virtual CD's contents
// arrive. A line is one record: the record letter (any case) "P" patient, "C" case,
// "S" study, "E" series, "I" document or "R" report, one separator character that is not
// looked at, then the fields separated by "<=>", each trimmed of blanks, tabs, CR and LF.
// Missing fields read as empty; a "<=>" that ends the line opens no further field.
//
// Each parser fills a fresh object of its level from the fields (the line from its third
// character on) and returns true when the object's key is not empty. Any thread.
#pragma once

#include <string>

#include "model/CQNCase.h"
#include "model/CQNPatient.h"

// key, patient ID, name, birth date, sex, and when given owner and m_strAux3.
bool ParsePatientRecord(const std::string& fields, CQNPatient* patient);
// key, Aux1 to Aux13, Aux15, (ignored), Aux17.
bool ParseCaseRecord(const std::string& fields, CQNCase* patientCase);
// key, accession number, Aux3, modality code, Aux4, study date, acquired date, import
// source, referring physician, Aux5, description, study description, image count, Aux8.
// The study always gets a generated Study Instance UID.
bool ParseStudyRecord(const std::string& fields, CQNStudy* study);
// Aux1, key, description, performing physician, series date, Aux2, source, series number,
// modality, protocol name, Series Instance UID (generated when empty).
bool ParseSeriesRecord(const std::string& fields, CQNSeries* series);
// Aux4, key, instance number, comments (the label), type, file path (the key when empty),
// pixel spacing, Aux5 to Aux10, columns, rows, photometric code, Aux11, SOP Instance UID,
// bits allocated, bits stored, window center, window width.
bool ParseDocumentRecord(const std::string& fields, CQNDocument* document);
// key, Aux2 to Aux8.
bool ParseReportRecord(const std::string& fields, CQNReport* report);
