/*
 * Records which failure to simulate for which target and hands it out on each request. Add parses
 * "target=mode" or "target=mode*N" into faults_, keyed by the lower-cased target. Take looks a
 * target up the same way and counts down limited entries.
 */
#include "fault_plan.h"

#include "platform/code_page.h"

#include <array>
#include <charconv>
#include <utility>

namespace korvex::server {

namespace {

std::optional<Fault> FaultNamed(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, Fault>, 7> kModes = {{
        {"wrong-magic", Fault::WrongMagic},
        {"cut-short", Fault::CutShort},
        {"stall", Fault::Stall},
        {"reset", Fault::Reset},
        {"html", Fault::HtmlPage},
        {"slow", Fault::SlowRate},
        {"no-length", Fault::NoLength},
    }};
    for (const auto& [modeName, fault] : kModes) {
        if (modeName == name) {
            return fault;
        }
    }
    return std::nullopt;
}

} // namespace

bool FaultPlan::Add(std::string_view targetAndMode)
{
    // The split is at the last '=', so a target may itself contain '='; an empty target is
    // rejected.
    const std::size_t equals = targetAndMode.rfind('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    std::string_view mode = targetAndMode.substr(equals + 1);
    // A value of -1 means the fault has no limit on answers.
    int answers = -1;
    if (const std::size_t star = mode.find('*'); star != std::string_view::npos) {
        const std::string_view count = mode.substr(star + 1);
        const auto parsed = std::from_chars(count.data(), count.data() + count.size(), answers);
        // The count must be a whole positive decimal, so "stall*" and "stall*0" are rejected.
        if (parsed.ec != std::errc() || parsed.ptr != count.data() + count.size() || answers < 1) {
            return false;
        }
        mode = mode.substr(0, star);
    }
    const auto fault = FaultNamed(mode);
    if (!fault) {
        return false;
    }
    // Adding the same target again replaces its mode and count.
    faults_[platform::AsciiLower(targetAndMode.substr(0, equals))] = {*fault, answers};
    return true;
}

Fault FaultPlan::Take(const std::string& target)
{
    const auto found = faults_.find(platform::AsciiLower(target));
    // An exhausted entry behaves like an unknown target.
    if (found == faults_.end() || found->second.answersLeft == 0) {
        return Fault::None;
    }
    // Unlimited entries are never counted down.
    if (found->second.answersLeft > 0) {
        --found->second.answersLeft;
    }
    return found->second.fault;
}

} // namespace korvex::server
