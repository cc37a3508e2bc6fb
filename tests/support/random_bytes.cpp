/*
 * Fills a string with the low byte of each mt19937 output from the seed, so one seed always gives
 * the same bytes.
 */
#include "random_bytes.h"

#include <random>

namespace korvex::test {

std::string RandomBytes(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

} // namespace korvex::test
