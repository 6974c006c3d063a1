#pragma once

// Linked into a test binary of its own (CountingAllocator.cpp replaces the global
// allocation functions), this counts the allocations each thread makes, so that a
// test can check a piece of code does not touch the allocator.
namespace vantorel::testing {

// The allocations made on the calling thread so far.
long allocationsOnThisThread();

}  // namespace vantorel::testing
