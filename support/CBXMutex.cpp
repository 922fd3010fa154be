/*
 * Wraps a platform named mutex: the constructor opens or makes it, and Lock waits up to
 * m_timeoutMs. CBXMutexLocker unlocks only when its Lock succeeded, so a failed wait never
 * releases ownership held by someone else.
 */
#include "CBXMutex.h"

#include "platform/NamedMutex.h"

CBXMutex::CBXMutex(const char* name) {
    Create(name);
}

CBXMutex::~CBXMutex() {
    if (m_handle) {
        m_handle->Unlock();
        m_handle.reset();
    }
}

bool CBXMutex::Create(const char* name) {
    m_bCreated = false;
    m_handle = platform::NamedMutex::Open(name, &m_bCreated, nullptr);
    if (!m_handle) {
        m_bCreated = false;
    }
    return m_handle != nullptr;
}

bool CBXMutex::Lock() {
    return m_handle && m_handle->Lock(m_timeoutMs);
}

void CBXMutex::Unlock() {
    if (m_handle) {
        m_handle->Unlock();
    }
}

bool CBXMutex::IsCreator() {
    return m_bCreated;
}

CBXMutexLocker::CBXMutexLocker(CBXMutex* mutex) {
    if (mutex && mutex->Lock()) {
        m_pMutex = mutex;
    }
}

CBXMutexLocker::~CBXMutexLocker() {
    if (m_pMutex) {
        m_pMutex->Unlock();
    }
}
