// The class library's thread object: a worker thread that runs one function. The window part
// of the library adds the windows a thread owns and its message loop.
#pragma once

#include "mfc/object.h"
#include "mfc/window_types.h"

class CWnd;

using AFX_THREADPROC = UINT (*)(LPVOID pParam);

class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // Starts the thread function; FALSE with the last error when no thread could be made.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    operator HANDLE() const { return m_hThread; }

    virtual BOOL InitInstance();
    // The thread's message loop until WM_QUIT, then ExitInstance. Without the window part there
    // is no message loop: the run is the exit.
    virtual int Run();
    // The exit code: the WM_QUIT code that ended the message loop (0 without one).
    virtual int ExitInstance();
    // Deletes the object when m_bAutoDelete is set; a worker does so when its function returns.
    virtual void Delete();

    CWnd* m_pMainWnd = nullptr;
    // The last message the loop took (WM_QUIT when it ended).
    MSG m_msgCur{};
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

private:
    static DWORD ThreadStart(LPVOID pStart);
};

namespace vl::mfc {

// The window part installs its message loop here; it returns what Run returns.
using MessageLoop = int (*)(CWinThread* thread);
void SetMessageLoop(MessageLoop loop);

}  // namespace vl::mfc

// Starts a worker thread running pfnThreadProc(pParam), whose result is the thread's exit
// code; nullptr when it could not be started. The object deletes itself when the function
// returns, so the pointer is only good while the thread runs.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
