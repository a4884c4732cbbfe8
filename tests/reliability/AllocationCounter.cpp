/*
 * Replaces the C allocator's entry points with versions that count each call, then forward it to
 * glibc's own implementation. A call is counted only when the calling thread has turned watching
 * on and the return address lies outside the dynamic linker's executable code. The watch flag is
 * per thread, while the count is one process-wide atomic that every watched thread adds to. The
 * linker's code range is worked out once, during static initialisation, by walking the loaded
 * modules.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <link.h>

// glibc's own implementations, which the replacements below forward to.
extern "C"
{
    // Forwarding to these rather than to malloc and its kin keeps the replacements from calling
    // themselves.
    void* __libc_malloc (size_t size);
    void* __libc_calloc (size_t count, size_t size);
    void* __libc_realloc (void* pointer, size_t size);
    void* __libc_memalign (size_t alignment, size_t size);
    void __libc_free (void* pointer);
}

namespace
{
    // Thread-local, so each thread opts in on its own and unwatched threads never touch the
    // counter.
    thread_local bool threadIsWatched = false;
    // Incremented with relaxed ordering; count and reset use the default sequentially consistent
    // load and store.
    std::atomic<std::int64_t> watchedCalls { 0 };

    /** Where the dynamic linker's code lies. It allocates a loaded module's thread-local storage
        when a thread first touches it: once per thread and module, and not the doing of the code
        under test, so those calls are left out. */
    struct CodeRange
    {
        std::uintptr_t start = 0, end = 0;

        bool contains (const void* address) const noexcept
        {
            return (std::uintptr_t) address >= start && (std::uintptr_t) address < end;
        }
    };

    // If no module's name contains "/ld-linux", the range stays 0 to 0, contains is false for
    // every address, and no call is left out.
    const CodeRange dynamicLinker = []
    {
        CodeRange range;

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int
        {
            // Returning 0 lets dl_iterate_phdr go on to the next module; the 1 below stops the
            // walk at the first match.
            if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, "/ld-linux") == nullptr)
                return 0;

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];

                // Executable loadable segments only; the module's load base plus the segment's
                // virtual address gives its run-time start. Where there are several such segments,
                // the last one seen is kept.
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                    *static_cast<CodeRange*> (found) = { info->dlpi_addr + segment.p_vaddr,
                                                         info->dlpi_addr + segment.p_vaddr + segment.p_memsz };
            }

            return 1;
        }, &range);

        return range;
    }();

    void noteHeapCall (const void* caller) noexcept
    {
        if (threadIsWatched && ! dynamicLinker.contains (caller))
            watchedCalls.fetch_add (1, std::memory_order_relaxed);
    }
}

void AllocationCounter::watchThisThread (bool shouldWatch) noexcept  { threadIsWatched = shouldWatch; }
std::int64_t AllocationCounter::count() noexcept                     { return watchedCalls.load(); }
void AllocationCounter::reset() noexcept                             { watchedCalls.store (0); }

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        noteHeapCall (__builtin_return_address (0));
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteHeapCall (__builtin_return_address (0));
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size) noexcept
    {
        noteHeapCall (__builtin_return_address (0));
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        noteHeapCall (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteHeapCall (__builtin_return_address (0));

        // With 8-byte pointers, an alignment of 24 fails the power-of-two test (24 & 23 is 16) and
        // 4 fails the multiple test. The call is counted even when it is refused.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = __libc_memalign (alignment, size);
        // A null result for a zero size is reported as success; otherwise a null result means
        // ENOMEM.
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    void free (void* pointer) noexcept
    {
        // Freeing a null pointer is not counted, so a delete of null on a watched thread adds
        // nothing.
        if (pointer != nullptr)
            noteHeapCall (__builtin_return_address (0));

        __libc_free (pointer);
    }
}
