#pragma once

#include <cstddef>
#include <string>

namespace korvex::test {

// `length` bytes that deflate cannot shrink, the same for the same seed.
std::string RandomBytes(std::size_t length, unsigned seed);

} // namespace korvex::test
