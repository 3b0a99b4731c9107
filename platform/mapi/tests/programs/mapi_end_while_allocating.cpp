// A program the messaging tests start: it returns from main while another of its threads goes on
// allocating and freeing messaging buffers, as a service's thread may while its process ends.
#include "mapi/memory.h"

#include <atomic>
#include <thread>

int main() {
    static std::atomic<int> rounds{0};
    std::thread([] {
        for (;;) {
            void* buffer = nullptr;
            if (MAPIAllocateBuffer(32, &buffer) == S_OK) {
                void* more = nullptr;
                MAPIAllocateMore(16, buffer, &more);
                MAPIFreeBuffer(buffer);
            }
            ++rounds;
        }
    }).detach();
    while (rounds < 1000)
        std::this_thread::yield();
    return 0;
}
