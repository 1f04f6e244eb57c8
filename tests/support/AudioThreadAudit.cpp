// Counts heap and lock calls of an audited thread by standing in for malloc, free and the blocking calls in the whole process.
#include "AudioThreadAudit.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIRL_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIRL_SANITIZED_HEAP 1
#endif
#endif

#if VIRL_SANITIZED_HEAP
// From the sanitizers' allocator interface (GCC ships the runtime but not this header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*malloc_hook) (const volatile void*, size_t),
                                                          void (*free_hook) (const volatile void*));
#else
extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}
#endif

namespace
{
thread_local int auditDepth = 0;
std::atomic<int> allocationCount { 0 };
std::atomic<int> freeCount { 0 };
std::atomic<int> lockCount { 0 };
std::atomic<int> resizeCount { 0 };

void noteAllocation()
{
    if (auditDepth > 0)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

void noteFree (void* p)
{
    if (auditDepth > 0 && p != nullptr)
        freeCount.fetch_add (1, std::memory_order_relaxed);
}

void noteLock()
{
    if (auditDepth > 0)
        lockCount.fetch_add (1, std::memory_order_relaxed);
}

template <typename Fn>
Fn next (const char* name)
{
    static_assert (sizeof (Fn) == sizeof (void*));
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

} // namespace

#if VIRL_SANITIZED_HEAP
// The sanitizers own malloc and free; replacing them would hand their allocator foreign pointers.
// Their hooks see every allocation and release instead, JUCE's HeapBlock included.
namespace
{
void onMalloc (const volatile void*, size_t) { noteAllocation(); }
void onFree (const volatile void* p) { noteFree (const_cast<void*> (p)); }
[[maybe_unused]] const int hooks = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

extern "C" {
#else
// Everything the process allocates goes through here, JUCE's HeapBlock (plain malloc) included.
extern "C" {
void* malloc (size_t n)
{
    noteAllocation();
    return __libc_malloc (n);
}
void* calloc (size_t count, size_t n)
{
    noteAllocation();
    return __libc_calloc (count, n);
}
void* realloc (void* p, size_t n)
{
    noteAllocation();
    if (p != nullptr && auditDepth > 0)
        resizeCount.fetch_add (1, std::memory_order_relaxed);
    return __libc_realloc (p, n);
}
void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}
int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation();
    *out = __libc_memalign (alignment, n);
    return *out != nullptr ? 0 : 12;
}
void* aligned_alloc (size_t alignment, size_t n)
{
    noteAllocation();
    return __libc_memalign (alignment, n);
}
#endif

int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return real (m);
}
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    noteLock();
    static const auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    return real (c, m);
}
int sched_yield()
{
    noteLock(); // a contended spin lock yields: the audio thread must never get there
    static const auto real = next<int (*)()> ("sched_yield");
    return real();
}
}

namespace virltest
{

AudioThreadAudit::AudioThreadAudit()
    : startAllocations (allocationCount.load()),
      startFrees (freeCount.load()),
      startLocks (lockCount.load()),
      startResizes (resizeCount.load())
{
    ++auditDepth;
}

AudioThreadAudit::~AudioThreadAudit() { --auditDepth; }

int AudioThreadAudit::allocations() const { return allocationCount.load() - startAllocations; }
int AudioThreadAudit::frees() const { return freeCount.load() - startFrees; }
int AudioThreadAudit::locks() const { return lockCount.load() - startLocks; }
int AudioThreadAudit::resizes() const { return resizeCount.load() - startResizes; }

} // namespace virltest
