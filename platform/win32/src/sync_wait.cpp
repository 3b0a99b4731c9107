// The waits: every waitable object of the process is waited for through WaitMutex().
#include "win32/sync.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks again at objects that change without notice (another process ends).
constexpr auto kPollInterval = std::chrono::milliseconds(20);

using Objects = std::vector<std::shared_ptr<vl::win32::Waitable>>;

// Takes the signalled object a wait may end with (under WaitMutex()); nullopt if none.
std::optional<DWORD> TryAcquire(const Objects& objects, bool waitAll) {
    // For a wait on any object the lowest signalled index wins, and only that object is acquired;
    // later ones keep their signal for another wait.
    if (!waitAll) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i]->IsSignaled())
                continue;
            // Read before Acquire(), because acquiring a mutex clears its abandoned flag. An
            // abandoned mutex at index 1 yields WAIT_ABANDONED_0 + 1.
            bool abandoned = objects[i]->IsAbandoned();
            objects[i]->Acquire();
            return static_cast<DWORD>((abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i);
        }
        return std::nullopt;
    }
    // All objects are tested before one is taken, so a wait for all that cannot finish leaves
    // every object untouched.
    for (const auto& object : objects)
        if (!object->IsSignaled())
            return std::nullopt;
    // Only the first abandoned index is reported, though the loop still acquires every object.
    std::optional<DWORD> abandoned;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!abandoned && objects[i]->IsAbandoned())
            abandoned = static_cast<DWORD>(WAIT_ABANDONED_0 + i);
        objects[i]->Acquire();
    }
    return abandoned.value_or(WAIT_OBJECT_0);
}

DWORD Failed(DWORD code) {
    SetLastError(code);
    return WAIT_FAILED;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles)
        return Failed(ERROR_INVALID_PARAMETER);
    // The shared pointers keep the objects alive for the whole wait, even if a handle is closed
    // meanwhile.
    Objects objects;
    bool polled = false;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = vl::win32::FindHandleOf<vl::win32::Waitable>(lpHandles[i]);
        if (!object)
            return Failed(ERROR_INVALID_HANDLE);
        polled = polled || object->IsPolled();
        objects.push_back(std::move(object));
    }
    if (bWaitAll) {
        // Taking one object twice in one wait has no meaning.
        auto sorted = objects;
        // A copy is sorted, since result indexes refer to the caller's order. Comparing objects
        // also catches two different handles to one object.
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return Failed(ERROR_INVALID_PARAMETER);
    }

    // The deadline is fixed once, so wakeups that bring nothing do not lengthen the wait. With a
    // timeout of 0 the objects are still tried once.
    std::optional<Clock::time_point> deadline;
    if (dwMilliseconds != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    // Held from the test until the condition wait releases it, so a signal set under this mutex
    // cannot slip between the two.
    std::unique_lock lock(vl::win32::WaitMutex());
    for (;;) {
        if (auto result = TryAcquire(objects, bWaitAll))
            return *result;
        Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline)
            return WAIT_TIMEOUT;
        // Polled objects cap each sleep at 20 ms without passing the deadline: a 50 ms wait looks
        // again at about 20, 40 and 50 ms.
        std::optional<Clock::time_point> until = deadline;
        if (polled && (!until || now + kPollInterval < *until))
            until = now + kPollInterval;
        if (until)
            vl::win32::WaitCondition().wait_until(lock, *until);
        else
            vl::win32::WaitCondition().wait(lock);
    }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
