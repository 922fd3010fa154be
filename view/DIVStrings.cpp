/*
 * Looks up a string-table text by id, empty when absent.
 */
#include "view/DIVStrings.h"

CString DIVLoadString(unsigned id) {
    return CString(res::FindString(id).value_or(std::string()));
}
