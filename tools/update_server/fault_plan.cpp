#include "fault_plan.h"

#include <array>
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
    const std::size_t equals = targetAndMode.rfind('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    const auto fault = FaultNamed(targetAndMode.substr(equals + 1));
    if (!fault) {
        return false;
    }
    faults_[std::string(targetAndMode.substr(0, equals))] = *fault;
    return true;
}

Fault FaultPlan::For(const std::string& target) const
{
    const auto found = faults_.find(target);
    return found == faults_.end() ? Fault::None : found->second;
}

} // namespace korvex::server
