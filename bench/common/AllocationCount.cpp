// Replaces the global operator new and delete with malloc/free plus a counter.
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> gAllocations{0};

// Kept out of line so the compiler does not pair malloc/free with new/delete itself.
[[gnu::noinline]] void* countedAllocate(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void countedRelease(void* p) noexcept {
    std::free(p);
}

}  // namespace

long heapAllocations() {
    return gAllocations.load(std::memory_order_relaxed);
}

void* operator new(size_t size) {
    return countedAllocate(size);
}
void* operator new[](size_t size) {
    return countedAllocate(size);
}
void operator delete(void* p) noexcept {
    countedRelease(p);
}
void operator delete[](void* p) noexcept {
    countedRelease(p);
}
void operator delete(void* p, size_t) noexcept {
    countedRelease(p);
}
void operator delete[](void* p, size_t) noexcept {
    countedRelease(p);
}
