// Synchronisation objects on CreateMutex, CreateEvent and WaitForSingleObject.
#include "mfc/sync_objects.h"

#include "mfc/exception.h"
#include "win32/handles.h"
#include "win32/sync.h"

// Wraps mutex and event handles in objects that own them, with CSingleLock taking and releasing
// one for a scope. The constructors pass each new handle to Attach, which throws if creation
// failed, and the base destructor closes it.
IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)

CSyncObject::~CSyncObject() {
    if (m_hObject)
        CloseHandle(m_hObject);
}

void CSyncObject::Attach(HANDLE hObject) {
    if (!hObject)
        AfxThrowResourceException();
    m_hObject = hObject;
}

BOOL CSyncObject::Lock(DWORD dwTimeout) {
    DWORD result = WaitForSingleObject(m_hObject, dwTimeout);
    // An abandoned mutex counts as locked, because the wait has given this thread ownership
    // although the former owner ended without releasing it.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCSTR lpszName, LPSECURITY_ATTRIBUTES lpsaAttribute) {
    Attach(CreateMutex(lpsaAttribute, bInitiallyOwn, lpszName));
}

BOOL CMutex::Unlock() {
    return ReleaseMutex(m_hObject);
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCSTR lpszName,
               LPSECURITY_ATTRIBUTES lpsaAttribute) {
    // For an event, bInitiallyOwn means initially signalled.
    Attach(CreateEvent(lpsaAttribute, bManualReset, bInitiallyOwn, lpszName));
}

BOOL CEvent::SetEvent() {
    return ::SetEvent(m_hObject);
}

BOOL CEvent::ResetEvent() {
    return ::ResetEvent(m_hObject);
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject) {
    if (bInitialLock)
        Lock();
}

CSingleLock::~CSingleLock() {
    Unlock();
}

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
    // A second Lock does not wait again, so one Unlock is enough.
    if (!m_bAcquired)
        m_bAcquired = m_pObject->Lock(dwTimeOut);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    // If the release fails, the lock still counts as held and Unlock returns FALSE.
    if (m_bAcquired)
        m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}
