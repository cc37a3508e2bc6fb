#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::fuzz {

// Aborts with `what` when `condition` is false: libFuzzer and the corpus replay both report an
// abort as a finding, with the input that caused it.
void Check(bool condition, const char* what);

// The path of a file called `name` in a folder of the process's own, in memory where possible
// (every input is written out, and writing to a disk would slow fuzzing down a hundredfold).
// The folder and everything in it is removed when the process ends.
std::string WorkFile(const std::string& name);

// Writes the bytes to `path`, replacing the file.
void Store(const std::string& path, std::string_view bytes);
void Store(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace korvex::fuzz
