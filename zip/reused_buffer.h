#pragma once

#include <cstddef>
#include <memory>

namespace korvex::zip {

// A byte buffer kept from one entry to the next, so that extracting many entries allocates
// (and the kernel maps) its memory once. It only grows, to the largest size asked for; its
// contents are not kept when it grows and not cleared when it is handed out.
class ReusedBuffer {
public:
    // A buffer of at least `size` bytes.
    unsigned char* Get(std::size_t size)
    {
        if (size > capacity_) {
            bytes_.reset(); // give the old block back before taking the larger one
            bytes_.reset(new unsigned char[size]);
            capacity_ = size;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t capacity_ = 0;
};

} // namespace korvex::zip
