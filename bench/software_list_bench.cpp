// Times reading a server's software list and merging it into the rows of a card, for a list of
// 10,000 and one of 100,000 entries, and prints the median with the fastest and slowest run of
// each and how the time grows: about 10 times for ten times the entries when the handling is
// linear, about 100 times when it is quadratic.

#include "core/item_queue.h"
#include "online/software_list.h"
#include "online/software_list_model.h"
#include "platform/code_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

namespace {

using namespace korvex;

// Makes installed on the card; the list offers a newer version of each and new makes besides.
constexpr int kInstalledMakes = 300;
constexpr int kDefaultRuns = 15;

std::string MakeName(int index)
{
    return "Make" + std::to_string(100000 + index);
}

// A list of `entries` entries in a shuffled-looking order: every seventh one a newer version of
// an installed make, the others makes the card does not have, in two languages.
std::string BuildList(int entries)
{
    std::string list;
    for (int i = 0; i < entries; ++i) {
        const int make = (i * 7919) % entries;
        const bool installed = i % 7 == 0;
        list += MakeName(installed ? make % kInstalledMakes : kInstalledMakes + make) + ",V2." +
                std::to_string(i % 90 + 10) + "," + (i % 2 == 0 ? "EN" : "DE") + ";";
    }
    return list;
}

SoftwareListModel CardRows()
{
    SoftwareListModel model;
    model.AddUpdateShowRow("EN", "V01.00");
    for (int i = 0; i < kInstalledMakes; ++i) {
        model.AddOrMergeRow(MakeName(i), "EN", "V1.00", {}, {});
    }
    return model;
}

// The processor time this thread has used, in seconds. The work is single-threaded, and on a
// shared machine the wall clock would also count the time other programs take.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds to parse the list and merge it into a fresh copy of the card's rows.
double TimeOnce(const std::string& list, const SoftwareListModel& card, std::size_t& rows)
{
    SoftwareListModel model = card;
    ItemQueue queue;
    const double start = ThreadSeconds();
    ParseSoftwareList(list, {"EN", "/card/", platform::kCodePageWestern}, queue);
    model.MergeServerList(queue);
    const double end = ThreadSeconds();
    rows = model.Rows().size();
    return end - start;
}

struct Timing {
    double median = 0;
    double min = 0;
    double max = 0;
};

Timing Measure(int entries, int runs, const SoftwareListModel& card)
{
    const std::string list = BuildList(entries);
    std::vector<double> times;
    std::size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
        times.push_back(TimeOnce(list, card, rows));
    }
    std::sort(times.begin(), times.end());
    const Timing timing{times[times.size() / 2], times.front(), times.back()};
    std::printf("%7d entries (%zu KB, %zu rows): median %.1f ms of processor time (min %.1f, max "
                "%.1f) over %d runs\n",
                entries, list.size() / 1024, rows, timing.median * 1e3, timing.min * 1e3,
                timing.max * 1e3, runs);
    std::fflush(stdout);
    return timing;
}

} // namespace

// Usage: korvex-software-list-bench [RUNS]   (default 15 runs of each size)
int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const SoftwareListModel card = CardRows();
    const Timing small = Measure(10000, runs, card);
    const Timing large = Measure(100000, runs, card);
    std::printf("growth for 10x the entries: %.1fx (median), %.1fx .. %.1fx (min, max)\n",
                large.median / small.median, large.min / small.min, large.max / small.max);
    return 0;
}
