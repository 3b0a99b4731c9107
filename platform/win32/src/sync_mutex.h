// The mutexes a thread owns are abandoned when it ends.
#pragma once

namespace vl::win32 {

// Abandons the mutexes the calling thread still owns. Runs by itself when any thread ends;
// threads of CreateThread call it before their handle is signalled, so a wait for the thread
// and then for the mutex finds the mutex abandoned.
void AbandonOwnedMutexes();

}  // namespace vl::win32
