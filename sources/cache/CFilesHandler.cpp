/*
 * Guards the presentation-state index with one lock, so each method works on a consistent map.
 */
#include "sources/cache/CFilesHandler.h"

#include "support/Checks.h"

void CFilesHandler::Add(const CString& sopInstanceUID, const CString& path) {
    const std::lock_guard lock(m_mutex);
    AppendMapValue(m_entries, sopInstanceUID, path);
}

CString CFilesHandler::Lookup(const CString& sopInstanceUID) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(sopInstanceUID);
    // An unknown UID gives an empty CString rather than an entry.
    return found == m_entries.end() ? CString() : found->second;
}

std::map<CString, CString> CFilesHandler::GetEntries() const {
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

std::size_t CFilesHandler::GetCount() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}
