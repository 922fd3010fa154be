// DICOM files the study sources' tests build with DCMTK.
#pragma once

#include <string>
#include <vector>

// A presentation state at path: Modality "PR" and Image Type "ORIGINAL\PRIMARY" at the top,
// studyReference (when not empty) as the Referenced SOP Instance UID inside the Referenced
// Study Sequence (depth 1), and each of imageReferences in an item of the Referenced Image
// Sequence of one Referenced Series Sequence item (depth 2). Returns path; the test fails when
// the file cannot be written.
std::string WritePresentationState(const std::string& path,
                                   const std::vector<std::string>& imageReferences,
                                   const std::string& studyReference = "");
