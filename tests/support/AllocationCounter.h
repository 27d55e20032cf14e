#pragma once

#include <cstddef>

/** Counts heap allocations made by the calling thread while a scope is open.
    The test binary replaces the global operator new to make this possible. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
};
