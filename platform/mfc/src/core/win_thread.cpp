// Worker threads on CreateThread.
#include "mfc/win_thread.h"

#include "win32/handles.h"
#include "win32/sync.h"
#include "win32/thread.h"

#include <atomic>

// Starts worker threads whose CWinThread object can delete itself when the thread function
// returns, and gives the main thread a Run that calls an installed message loop. CreateThread and
// ThreadStart share a start block and an event, the gate, that settles which side goes first.
IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {

std::atomic<vl::mfc::MessageLoop> g_messageLoop{nullptr};

// The new thread waits at the gate until its creator has stored the thread's handle, so a
// function that returns at once cannot delete the object under the creator.
struct StartBlock {
    CWinThread* thread;
    HANDLE gate;
};

}  // namespace

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
    if (m_hThread)
        CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize,
                              LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!gate)
        return FALSE;
    auto* start = new StartBlock{this, gate};
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(lpSecurityAttrs, nStackSize, &CWinThread::ThreadStart, start,
                                   dwCreateFlags, &threadId);
    if (!thread) {
        // No thread took over the block and the gate, so they are released here. After a
        // successful start ThreadStart frees both.
        delete start;
        CloseHandle(gate);
        return FALSE;
    }
    m_hThread = thread;
    m_nThreadID = threadId;
    // From here the new thread may finish and delete this object, so no member may be touched
    // after the gate opens.
    SetEvent(gate);
    return TRUE;
}

DWORD CWinThread::ThreadStart(LPVOID pStart) {
    StartBlock start = *static_cast<StartBlock*>(pStart);
    delete static_cast<StartBlock*>(pStart);
    WaitForSingleObject(start.gate, INFINITE);
    CloseHandle(start.gate);
    CWinThread* thread = start.thread;
    // The code is kept in a local because Delete may destroy the thread object before the return.
    UINT code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    thread->Delete();
    return code;
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}

int CWinThread::Run() {
    // Without an installed loop, Run goes straight to ExitInstance.
    if (vl::mfc::MessageLoop loop = g_messageLoop.load())
        return loop(this);
    return ExitInstance();
}

int CWinThread::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}

void CWinThread::Delete() {
    if (m_bAutoDelete)
        delete this;
}

void vl::mfc::SetMessageLoop(MessageLoop loop) {
    g_messageLoop.store(loop);
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) {
    auto* thread = new CWinThread(pfnThreadProc, pParam);
    if (!thread->CreateThread()) {
        // A thread that never started cannot delete its object, so it is done here.
        delete thread;
        return nullptr;
    }
    return thread;
}
