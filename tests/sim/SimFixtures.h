// A folder of studies for the stand-in cloud service, made from pydicom's files and a few
// files made here with DCMTK, and what the folder holds as DCMTK reads it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "Accounts.h"
#include "CloudPages.h"
#include "StudyCatalog.h"

namespace simtest {

// The patient name and ID of the file made to carry XML's and the patient set's special
// characters; its study has no date.
inline const std::string kSpecialName = "O'Hara & <Sons>^\"Ann\"";
inline const std::string kSpecialId = "MRN&<1";

struct StudyFolder {
    std::string path;
    // Study Instance UID -> SOP Instance UIDs of its files, as DCMTK reads them.
    std::map<std::string, std::set<std::string>> studies;
    // SOP Instance UID -> file.
    std::map<std::string, std::string> files;
    std::string ctStudy;           // CT_small's study, which holds the presentation state
    std::string mrStudy;           // MR_small's study
    std::string specialStudy;      // the study of kSpecialName
    std::string presentationState; // SOP Instance UID of the presentation state
};

// Builds the folder once per test program: CT_small, MR_small, the three patient folders
// of dicomdirtests, a presentation state of CT_small, the special-name file; beside them a
// text file, a truncated copy, a file with a huge element length, a copy whose SOP
// Instance UID is a path and a second copy of CT_small, none of which may be listed.
const StudyFolder& Folder();

// Pages on Folder() with the base address "http://cloud.test", an account "alice" with the
// password "pa:ss&w=rd" whose code "AC-ALICE" is handed out at sign-in, an account "bob"
// ("bobpw") without a given code, and the virtual CD "VCD-MR" of MR_small's study.
struct PagesOnFolder {
    std::shared_ptr<rezed::StudyCatalog> catalog;
    std::shared_ptr<rezed::Accounts> accounts;
    std::shared_ptr<rezed::CloudPages> pages;
};
PagesOnFolder MakePages(const std::string& baseAddress = "http://cloud.test");

// A form post of body to the page.
rezed::Request Post(const std::string& body);

} // namespace simtest
