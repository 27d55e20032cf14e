#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int openScopes = 0;

void* allocate (std::size_t size)
{
    if (openScopes > 0)
        ++allocationsOnThisThread;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

// JUCE's containers allocate with malloc and realloc rather than new, so the
// C allocator is counted too (glibc lets a program replace these four).
// AddressSanitizer replaces them itself, and only glibc offers its own entry
// points to forward to; elsewhere only operator new is counted.
#if ! defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__)
extern "C" {
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    if (openScopes > 0)
        ++allocationsOnThisThread;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (openScopes > 0)
        ++allocationsOnThisThread;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    if (openScopes > 0)
        ++allocationsOnThisThread;
    return __libc_realloc (p, size);
}
}
#endif

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocationsOnThisThread)
{
    ++openScopes;
}
ScopedAllocationCounter::~ScopedAllocationCounter() { --openScopes; }
std::size_t ScopedAllocationCounter::count() const noexcept { return allocationsOnThisThread - startCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
