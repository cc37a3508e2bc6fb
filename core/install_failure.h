#pragma once

#include <string>

namespace korvex {

// A package of a run that could not be installed, named as the page shows it, and why.
struct InstallFailure {
    std::string package;
    std::string reason;

    bool operator==(const InstallFailure&) const = default;
};

} // namespace korvex
