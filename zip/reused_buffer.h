#pragma once

#include <cstddef>

namespace korvex::zip {

// A byte buffer kept from one entry to the next, so that extracting many entries allocates
// (and the kernel maps) its memory once. It only grows, to the largest size asked for; its
// contents are not kept when it grows and not cleared when it is handed out.
//
// The memory is mapped from the system directly rather than taken from the heap: a heap hands
// a freed block of a few megabytes to no one when the next request is larger, so growing step
// by step left every smaller block resident. A mapping is given back whole when it is replaced,
// and only the pages written count towards the process's memory.
class ReusedBuffer {
public:
    ReusedBuffer() = default;
    ~ReusedBuffer();
    ReusedBuffer(const ReusedBuffer&) = delete;
    ReusedBuffer& operator=(const ReusedBuffer&) = delete;

    // A buffer of at least `size` bytes (at least one). Throws std::bad_alloc when the memory
    // cannot be had.
    unsigned char* Get(std::size_t size);

private:
    void Release();

    unsigned char* bytes_ = nullptr;
    std::size_t capacity_ = 0;
};

} // namespace korvex::zip
