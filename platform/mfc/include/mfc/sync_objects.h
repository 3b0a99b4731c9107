// The class library's synchronisation objects on the Win32 events and mutexes. A lock is held
// through a CSingleLock, which releases it when it goes out of scope.
#pragma once

#include "mfc/object.h"

class CSyncObject : public CObject {
    DECLARE_DYNAMIC(CSyncObject)
public:
    ~CSyncObject() override;

    operator HANDLE() const { return m_hObject; }
    // TRUE when the object was acquired within the time-out; an abandoned mutex counts as
    // acquired, since the caller now owns it.
    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock() = 0;

    HANDLE m_hObject = nullptr;

protected:
    CSyncObject() = default;
    // Keeps the handle, or throws CResourceException* when the object could not be created.
    void Attach(HANDLE hObject);
};

class CMutex : public CSyncObject {
    DECLARE_DYNAMIC(CMutex)
public:
    // Objects are known only within their process, so a name is refused (CResourceException).
    explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCSTR lpszName = nullptr,
                    LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);
    BOOL Unlock() override;
};

class CEvent : public CSyncObject {
    DECLARE_DYNAMIC(CEvent)
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE,
                    LPCSTR lpszName = nullptr, LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);
    BOOL SetEvent();
    BOOL ResetEvent();
    // Waiting is all a lock on an event does, so there is nothing to give back.
    BOOL Unlock() override { return TRUE; }
};

class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    // A lock that is held already is not taken twice.
    BOOL Lock(DWORD dwTimeOut = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};
