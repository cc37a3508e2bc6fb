#include "online/transfer_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Verdict = TransferPace::Verdict;

struct PaceCase {
    const char* what;
    TransferPace::Limits limits;
    // The running total of bytes moved after this much time.
    std::function<std::uint64_t(std::chrono::milliseconds)> bytesAt;
    Verdict expected;                     // the first verdict other than Moving, or Moving
    std::chrono::milliseconds earliest{}; // when it may come at the earliest
    std::chrono::milliseconds latest{};   // and at the latest
};

// Feeds the pace a total every 100 ms for ten minutes; the first verdict other than Moving and
// when it came.
std::pair<Verdict, std::chrono::milliseconds> Judge(const PaceCase& c)
{
    const auto start = TransferPace::Clock::now();
    TransferPace pace(c.limits, start);
    for (auto elapsed = 100ms; elapsed <= 600s; elapsed += 100ms) {
        const Verdict verdict = pace.Update(c.bytesAt(elapsed), start + elapsed);
        if (verdict != Verdict::Moving) {
            return {verdict, elapsed};
        }
    }
    return {Verdict::Moving, 600s};
}

TEST(TransferPaceTest, TransfersEndOnlyWhenStalledOrSlowOverAWholeWindow)
{
    const TransferPace::Limits product{};
    const auto perSecond = [](std::uint64_t rate) {
        return [rate](std::chrono::milliseconds t) {
            return rate * static_cast<std::uint64_t>(t.count()) / 1000;
        };
    };
    const PaceCase cases[] = {
        {"steady above the limit", product, perSecond(1100), Verdict::Moving, 600s, 600s},
        {"nothing at all", product, perSecond(0), Verdict::Stalled, 30s, 30s},
        {"one byte every 100 ms", product, perSecond(10), Verdict::TooSlow, 60s, 62100ms},
        {"just below the limit", product, perSecond(1000), Verdict::TooSlow, 60s, 62100ms},
        // A burst keeps the average up only while it lies within the window.
        {"a burst, then a trickle", product,
         [](std::chrono::milliseconds t) -> std::uint64_t {
             return (t >= 1s ? 200000 : 0) + static_cast<std::uint64_t>(t.count()) / 100;
         },
         Verdict::TooSlow, 61s, 63100ms},
        {"no lower limit", {30s, 0, 60s}, perSecond(1), Verdict::Moving, 600s, 600s},
        {"scaled down for tests", {2s, 1000, 1s}, perSecond(10), Verdict::TooSlow, 1s, 1100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [verdict, when] = Judge(c);
        EXPECT_EQ(verdict, c.expected);
        EXPECT_GE(when, c.earliest);
        EXPECT_LE(when, c.latest);
    }
}

} // namespace
} // namespace korvex
