/*
 * Counts heap allocations and mutex locks, but only on a thread that has a Counting alive. The
 * allocator and pthread mutex functions are defined here under their C library names, and each one
 * counts the call and then forwards it to glibc's own implementation. A thread-local pointer, set
 * by Counting's constructor and cleared by its destructor, decides whether a call is counted. C++
 * new and delete go through the replaced malloc and free.
 */
#include "support/CountingHooks.h"

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <new>

using quilven::test::Counts;

namespace
{
// A nullptr here means no counting. Counting objects do not stack on one thread: the inner one's
// destructor stops counting for both.
thread_local Counts* counting = nullptr;
} // namespace

quilven::test::Counting::Counting (Counts& c) { counting = &c; }
quilven::test::Counting::~Counting() { counting = nullptr; }

//==============================================================================
// The counting hooks. They replace the allocator's and the mutex's entry points for the whole
// process, the dlopen()ed bundle included, and forward to the C library's own implementations.

extern "C"
{
// These are glibc's own entry points, called directly so that the replacements below do not call
// themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
// These names are local to this file and are bound by the .symver directives below.
int realPthreadMutexLock (pthread_mutex_t*);
int realPthreadMutexTrylock (pthread_mutex_t*);
}

// The C library keeps these under a compatibility version only; bind to exactly that one.
__asm__ (".symver realPthreadMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver realPthreadMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");

namespace
{
void countAllocation()
{
    if (counting != nullptr)
        ++counting->allocations;
}

// Every lock is counted, including repeated locks of the same mutex; lockTaken also keeps the
// first 16 distinct mutexes.
void countLock (const void* mutex)
{
    if (counting != nullptr)
        counting->lockTaken (mutex);
}
} // namespace

extern "C"
{
// Each allocating call counts once before it forwards; free forwards uncounted, and aligned_alloc
// shares memalign's path.
void* malloc (size_t size) { countAllocation(); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { countAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { countAllocation(); return __libc_realloc (p, size); }
void* memalign (size_t alignment, size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
void free (void* p) { __libc_free (p); }

// A null result with a nonzero size becomes ENOMEM; a size of zero reports success whatever
// pointer comes back.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* mutex) { countLock (mutex); return realPthreadMutexLock (mutex); }
int pthread_mutex_trylock (pthread_mutex_t* mutex) { countLock (mutex); return realPthreadMutexTrylock (mutex); }
}

// This calls the replaced malloc, so C++ allocations are counted; a size of 0 is raised to 1, so
// new of an empty object still returns a pointer and counts once.
void* operator new (size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
// The nothrow forms return nullptr instead of throwing.
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
// Every delete, sized or not, ends in the replaced free, uncounted.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

