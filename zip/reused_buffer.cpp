#include "zip/reused_buffer.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

// AddressSanitizer checks every access to a heap block against the block's size, but cannot
// check mapped memory. Its builds (the tests and the fuzz targets) take the buffers from the
// heap, so that an access past the end of one is found there.
#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_BUFFERS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_BUFFERS_FROM_HEAP 1
#endif
#endif

namespace korvex::zip {
namespace {

unsigned char* Allocate(std::size_t size)
{
#ifdef KORVEX_BUFFERS_FROM_HEAP
    return new unsigned char[size];
#else
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return static_cast<unsigned char*>(mapped);
#endif
}

void Free(unsigned char* bytes, [[maybe_unused]] std::size_t size)
{
#ifdef KORVEX_BUFFERS_FROM_HEAP
    delete[] bytes;
#else
    munmap(bytes, size);
#endif
}

} // namespace

ReusedBuffer::~ReusedBuffer()
{
    Release();
}

unsigned char* ReusedBuffer::Get(std::size_t size)
{
    if (size > capacity_ || bytes_ == nullptr) {
        Release();
        const std::size_t capacity = std::max<std::size_t>(size, 1);
        bytes_ = Allocate(capacity);
        capacity_ = capacity;
    }
    return bytes_;
}

void ReusedBuffer::Release()
{
    if (bytes_ != nullptr) {
        Free(bytes_, capacity_);
        bytes_ = nullptr;
        capacity_ = 0;
    }
}

} // namespace korvex::zip
