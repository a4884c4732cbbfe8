#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

// The sanitizers' runtimes (gcc's and clang's) export this; gcc installs no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                         void (*onFree) (const volatile void*));

// The sanitizers own the C allocator, so under them the count comes from their allocation hooks,
// which they call for every heap allocation and release in the process.
namespace
{
    thread_local bool threadIsWatched = false;
    std::atomic<std::int64_t> watchedCalls { 0 };

    void noteHeapCall() noexcept
    {
        if (threadIsWatched)
            watchedCalls.fetch_add (1, std::memory_order_relaxed);
    }

    const bool hooksInstalled = []
    {
        return __sanitizer_install_malloc_and_free_hooks ([] (const volatile void*, std::size_t) { noteHeapCall(); },
                                                          [] (const volatile void*) { noteHeapCall(); }) != 0;
    }();
}

void AllocationCounter::watchThisThread (bool shouldWatch) noexcept  { threadIsWatched = shouldWatch && hooksInstalled; }
std::int64_t AllocationCounter::count() noexcept                     { return watchedCalls.load(); }
void AllocationCounter::reset() noexcept                             { watchedCalls.store (0); }
