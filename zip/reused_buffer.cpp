#include "zip/reused_buffer.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace korvex::zip {

ReusedBuffer::~ReusedBuffer()
{
    Release();
}

unsigned char* ReusedBuffer::Get(std::size_t size)
{
    if (size > capacity_ || bytes_ == nullptr) {
        Release();
        const std::size_t capacity = std::max<std::size_t>(size, 1);
        void* mapped =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        bytes_ = static_cast<unsigned char*>(mapped);
        capacity_ = capacity;
    }
    return bytes_;
}

void ReusedBuffer::Release()
{
    if (bytes_ != nullptr) {
        munmap(bytes_, capacity_);
        bytes_ = nullptr;
        capacity_ = 0;
    }
}

} // namespace korvex::zip
