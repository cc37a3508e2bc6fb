// Measures the online update against its reference server on loopback:
//  1. the download of one large package by UpdateClient (sign-in, list, download, as the program
//     does them) against curl sending the same requests to the same server, alternated A B A B
//     in one run, as time ratios (medians with min-max), whole and for the package's body only;
//  2. how much a pipelined run of several packages overlaps downloading and installing: its wall
//     time against the sum of its download and install times. The ratio cannot fall below the
//     larger of the two sums over both: it nears 0.5 only when downloads and installations take
//     about as long.
// Prints the figures; it asserts nothing.

#include "core/messages.h"
#include "core/recording_target.h"
#include "online/login_body.h"
#include "online/server_keys.h"
#include "online/update_client.h"
#include "online/update_server_process.h"
#include "support/private_temp_scope.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace korvex;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Upper bound on each single wait for a report; a run that stalls longer is treated as failed.
constexpr auto kWaitLimit = 600s;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Takes the vector by value so sorting leaves the caller's order intact. With an even count it
// picks the upper of the two middle values: {1, 2, 3, 4} gives 3. Callers pass at least one value.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A package-like file: the magic, then incompressible bytes.
void WriteLargePackage(const fs::path& path, std::size_t megabytes)
{
    // A fixed seed makes every run write the same bytes. The 1 MiB block is a multiple of 8, so
    // each 8-byte copy stays inside it, and the same block is written `megabytes` times: 500 gives
    // 2 + 500 × 1048576 = 524288002 bytes.
    std::mt19937_64 random(42);
    std::string block(1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(block.data() + i, &value, 8);
    }
    std::ofstream out(path, std::ios::binary);
    out.write("QZ", 2);
    for (std::size_t i = 0; i < megabytes; ++i) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

UpdateClientSettings ClientSettings(const std::string& dataDir, const std::string& server)
{
    UpdateClientSettings settings;
    settings.dataDir = dataDir;
    settings.server = server;
    settings.codePage = 1252;
    return settings;
}

bool SignIn(UpdateClient& client, RecordingTarget& page, const std::string& cardRoot)
{
    // Waits at most kWaitLimit for a server status report whose wParam is zero or below. The
    // serial SN0001 matches the one MeasurePipeline writes into the card's cfg.ini.
    client.StartLogin("tester", "secret99", "SN0001", cardRoot, "EN", &page);
    return page.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
                return m.id == WM_SERVER_STATUS && (m.wParam == 0 || m.wParam < 0);
            });
        },
        kWaitLimit);
}

// How long one download took: from the first request to the package lying complete under its
// name (sign-in, software list and download, as the program does them), and the part of that
// from the download answer's first byte (its headers) to its end. Negative when it failed.
struct DownloadTimes {
    // Both start at -1, so the default-constructed value returned on any failure reads as failed.
    double whole = -1;
    double body = -1;
};

// The program's way: UpdateClient signs in (login and list requests), then its download worker
// fetches the package into its download folder.
DownloadTimes ClientDownload(const std::string& server, const std::string& workFolder,
                             const std::string& fileName)
{
    // The clock starts before the client is constructed, so setup counts toward the whole time, as
    // starting the process does for curl in CurlDownload.
    const auto start = Clock::now();
    RecordingTarget page;
    UpdateClient client(ClientSettings(workFolder + "/client/", server));
    if (!SignIn(client, page, workFolder + "/card/")) {
        return {};
    }
    // Emptied so that the worker fetches only the one item pushed next.
    client.pendingQueue.Clear();
    UpdateItem item;
    item.name = "Big";
    item.version = "1";
    item.language = "EN";
    item.row = 0;
    client.pendingQueue.Push(item);
    client.StartDownloadWorker(&page);
    // The download size report marks the answer's headers; its arrival time is where the body part
    // begins.
    if (!page.WaitFor(WM_DOWNLOAD_SIZE, kWaitLimit)) {
        return {};
    }
    const auto headers = Clock::now();
    // Any item status other than 1 ends the wait; its result is not checked, and the file's
    // presence below decides success.
    page.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
                return m.id == WM_ITEM_STATUS && m.wParam != 1;
            });
        },
        kWaitLimit);
    const auto end = Clock::now();
    const fs::path downloaded = fs::path(workFolder) / "client/DownLoad" / fileName;
    const bool complete = fs::exists(downloaded);
    // Removed so that the next round downloads the package again instead of finding it in place.
    fs::remove(downloaded);
    if (!complete) {
        return {};
    }
    return {Seconds(end - start), Seconds(end - headers)};
}

// curl sending the same three requests on one connection (login with the same login block, the
// software list, the package) and writing the package to a file.
DownloadTimes CurlDownload(const std::string& server, const std::string& workFolder,
                           const std::string& fileName)
{
    // Written to a file because the login block is binary; the leading @ below makes curl read the
    // request body from it.
    const std::string loginFile = workFolder + "/login.bin";
    {
        std::ofstream login(loginFile, std::ios::binary);
        login << kLoginRequestTag
              << BuildLoginBlock({"tester", "secret99", "SN0001"}, CurrentLoginClock(), 1252);
    }
    const std::string url = "http://" + server + std::string(kServerObject);
    const std::string target = workFolder + "/curl-" + fileName;
    // Empty Content-Type: and Expect: headers make curl drop those headers, and -X GET sends each
    // body with the GET method; with --next the three requests run in one curl process, which can
    // reuse the connection.
    const std::vector<std::string> common = {
        "-s", "-A", "http-get-demo", "-H", "Content-Type:", "-H", "Expect:", "-X", "GET"};
    std::vector<std::string> argv = {"curl"};
    auto request = [&](const std::string& data, const std::string& output) {
        argv.insert(argv.end(), common.begin(), common.end());
        argv.insert(argv.end(), {"--data-binary", data, "-o", output});
    };
    request("@" + loginFile, "/dev/null");
    argv.insert(argv.end(), {url, "--next"});
    request(std::string(kListRequestBody), "/dev/null");
    argv.insert(argv.end(), {url, "--next"});
    request(kDownloadRequestTag + fileName, target);
    // The -w format sits in the last request's part, so it reports that transfer's first-byte and
    // total times: 0.050 and 1.250 give a body time of 1.200 s.
    argv.insert(argv.end(), {"-w", "%{time_starttransfer} %{time_total}\n", url});
    // The whole time includes starting the curl process, the login and the list request.
    const auto start = Clock::now();
    const auto result = test::RunCommand(argv);
    const double whole = Seconds(Clock::now() - start);
    std::istringstream times(result.output);
    double firstByte = 0;
    double total = 0;
    times >> firstByte >> total;
    // More than two bytes means that more than the magic arrived.
    const bool complete = fs::exists(target) && fs::file_size(target) > 2;
    fs::remove(target);
    if (result.exitCode != 0 || !complete) {
        return {};
    }
    return {whole, total - firstByte};
}

// A page that notes when each report arrived.
class TimedPage : public MessageTarget {
public:
    struct Report {
        Message message;
        Clock::time_point at;
    };

    using MessageTarget::Post;
    // Notifies after the lock is released, so a woken waiter can take it at once.
    void Post(Message message) override
    {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back({std::move(message), Clock::now()});
        }
        posted_.notify_all();
    }

    // Returns false when no report with this id arrived within kWaitLimit; a report already in the
    // list satisfies it at once.
    bool WaitFor(std::uint32_t id)
    {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, kWaitLimit, [&] {
            return std::any_of(reports_.begin(), reports_.end(),
                               [id](const Report& r) { return r.message.id == id; });
        });
    }

    // When the first report with this status for this row arrived.
    std::optional<Clock::time_point> When(std::int64_t status, std::int32_t row) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& report : reports_) {
            if (report.message.id == WM_ITEM_STATUS && report.message.wParam == status &&
                report.message.lParam == row) {
                return report.at;
            }
        }
        return std::nullopt;
    }

    // The first report with this id, whatever its status and row.
    std::optional<Clock::time_point> When(std::uint32_t id) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& report : reports_) {
            if (report.message.id == id) {
                return report.at;
            }
        }
        return std::nullopt;
    }

private:
    // Mutable so that the const When overloads can lock it.
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<Report> reports_;
};

// Builds a package of one make with `megabytes` of incompressible data with the package builder.
bool BuildPackage(const fs::path& workFolder, const fs::path& packages, const std::string& name,
                  std::size_t megabytes)
{
    // The tree follows the card layout Vehicles/<make>/<version>; the output name make_1_EN.Zip
    // follows the pattern ClientDownload uses for an item's file, name_version_language, for
    // version 1 and language EN.
    const fs::path tree = workFolder / "trees" / name;
    const fs::path version = tree / "Vehicles" / name / "1";
    fs::create_directories(version);
    WriteLargePackage(version / "data.bin", megabytes);
    std::ofstream(version / "diag.bin") << "diag";
    const auto result =
        test::RunCommand({std::string(KORVEX_BIN_DIR) + "/tools/make_package/korvex-make-package",
                          "--tree", tree.string(), "--code", "en", "--level", "1", "-o",
                          (packages / (name + "_1_EN.Zip")).string()});
    // The builder's output is shown only when it fails.
    if (result.exitCode != 0) {
        std::fprintf(stderr, "%s", result.output.c_str());
    }
    return result.exitCode == 0;
}

void MeasurePipeline(int packageCount, std::size_t megabytes, std::uint64_t linkRate)
{
    test::TempDir temp;
    const fs::path packages = temp.Path() / "packages";
    fs::create_directories(packages);
    const test::PrivateTempScope privateTemp((temp.Path() / "cache").string());
    const std::string cardRoot = (temp.Path() / "card").string() + "/";
    // A card root holding Brindlemar/cfg.ini with the serial that the sign-in sends.
    fs::create_directories(cardRoot + "Brindlemar");
    std::ofstream(cardRoot + "Brindlemar/cfg.ini") << "[SN]\r\nSN=SN0001\r\n";

    std::vector<std::string> serverArguments;
    std::vector<UpdateItem> items;
    for (int i = 0; i < packageCount; ++i) {
        const std::string name = "Make" + std::to_string(i);
        if (!BuildPackage(temp.Path(), packages, name, megabytes)) {
            std::exit(1);
        }
        UpdateItem item;
        item.name = name;
        item.version = "1";
        item.language = "EN";
        item.row = i;
        items.push_back(item);
        // Each package gets the server's slow fault, and the single --slow-rate added below
        // applies the link rate to all of them.
        if (linkRate > 0) {
            serverArguments.insert(serverArguments.end(), {"--fault", name + "_1_EN.Zip=slow"});
        }
    }
    if (linkRate > 0) {
        serverArguments.insert(serverArguments.end(), {"--slow-rate", std::to_string(linkRate)});
    }
    test::UpdateServerProcess server(temp.Path().string(), packages.string(), serverArguments);
    if (!server.Started()) {
        std::fprintf(stderr, "the update server did not start\n");
        std::exit(1);
    }

    // Sign-in reports go to a separate page, so TimedPage records only the pipelined run and its
    // times start after sign-in.
    RecordingTarget signInPage;
    UpdateClient client(ClientSettings(temp.Path().string() + "/client/", server.Address()));
    if (!SignIn(client, signInPage, cardRoot)) {
        std::exit(1);
    }
    TimedPage page;
    client.pendingQueue.Clear();
    for (const auto& item : items) {
        client.pendingQueue.Push(item);
    }
    // Both workers run at once, so installations proceed while later packages still download.
    // FinishInstalls is called only after every download is done, and the run ends at the
    // install-done report.
    const auto start = Clock::now();
    client.StartDownloadWorker(&page);
    client.StartInstallWorker();
    page.WaitFor(WM_DOWNLOAD_DONE);
    client.FinishInstalls();
    page.WaitFor(WM_INSTALL_DONE);
    // Uses the report's arrival time, not the time this line runs.
    const double wall = Seconds(*page.When(WM_INSTALL_DONE) - start);

    double downloading = 0;
    double installing = 0;
    // Statuses 1 to 4 for each row bound its download (1 to 2) and its installation (3 to 4); any
    // missing one aborts the run.
    for (int row = 0; row < packageCount; ++row) {
        const auto started = page.When(1, row);
        const auto downloaded = page.When(2, row);
        const auto installStarted = page.When(3, row);
        const auto installed = page.When(4, row);
        if (!started || !downloaded || !installStarted || !installed) {
            std::fprintf(stderr, "package %d was not installed\n", row);
            std::exit(1);
        }
        downloading += Seconds(*downloaded - *started);
        installing += Seconds(*installed - *installStarted);
    }
    std::printf("%d packages of %zu MB, %s:\n", packageCount, megabytes,
                linkRate > 0 ? ("link of " + std::to_string(linkRate / 1000) + " kB/s").c_str()
                             : "loopback at full speed");
    std::printf("  downloads %.2f s + installations %.2f s = %.2f s; wall time %.2f s\n",
                downloading, installing, downloading + installing, wall);
    // Fully serial work gives about 1.0. With downloads of 8 s and installations of 2 s the wall
    // time is at least 8 s, so the ratio cannot drop below 0.8.
    std::printf("  wall / (downloads + installations): %.2f\n", wall / (downloading + installing));
}

std::string MedianWithRange(const std::vector<double>& values)
{
    // snprintf cuts the text to 95 characters if it is longer.
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (min %.3f, max %.3f)", Median(values),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

void PrintRatio(const char* what, const std::vector<double>& client,
                const std::vector<double>& curl)
{
    // Rounds are paired by index. The ratio of medians and the median of ratios can differ: client
    // {2, 4} and curl {1, 4} give 4 / 4 = 1.000, but the ratios {2, 1} have median 2.000.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < client.size(); ++i) {
        ratios.push_back(client[i] / curl[i]);
    }
    std::printf("  %s: UpdateClient %s, curl %s\n", what, MedianWithRange(client).c_str(),
                MedianWithRange(curl).c_str());
    std::printf("    time ratio client/curl: %.3f of the medians; per round median %.3f "
                "(min %.3f, max %.3f)\n",
                Median(client) / Median(curl), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

void MeasureThroughput(std::size_t megabytes, int rounds)
{
    test::TempDir temp;
    const fs::path packages = temp.Path() / "packages";
    fs::create_directories(packages);
    const std::string fileName = "Big_1_EN.Zip";
    // A bare file with the magic, not a built package: only the download is timed, and no install
    // worker runs.
    WriteLargePackage(packages / fileName, megabytes);
    test::UpdateServerProcess server(temp.Path().string(), packages.string());
    if (!server.Started()) {
        std::fprintf(stderr, "the update server did not start\n");
        std::exit(1);
    }
    const std::string work = temp.Path().string();
    // One untimed round first, then client and curl alternately: A B A B.
    ClientDownload(server.Address(), work, fileName);
    CurlDownload(server.Address(), work, fileName);
    std::vector<double> clientWhole, clientBody, curlWhole, curlBody;
    for (int round = 0; round < rounds; ++round) {
        const DownloadTimes client = ClientDownload(server.Address(), work, fileName);
        const DownloadTimes curl = CurlDownload(server.Address(), work, fileName);
        if (client.whole < 0 || curl.whole < 0) {
            std::fprintf(stderr, "a download failed\n");
            std::exit(1);
        }
        clientWhole.push_back(client.whole);
        clientBody.push_back(client.body);
        curlWhole.push_back(curl.whole);
        curlBody.push_back(curl.body);
        std::printf("  round %d: client %.3f s (body %.3f s), curl %.3f s (body %.3f s)\n",
                    round + 1, client.whole, client.body, curl.whole, curl.body);
    }
    std::printf("download of %zu MB, %d rounds alternated, medians (min-max):\n", megabytes,
                rounds);
    PrintRatio("sign-in, list and download", clientWhole, curlWhole);
    PrintRatio("download answer's body only", clientBody, curlBody);
    // Megabytes over the median whole time: 500 MB in 2.5 s reads as 200 MB/s.
    std::printf("  throughput of the whole: UpdateClient %.0f MB/s, curl %.0f MB/s\n",
                static_cast<double>(megabytes) / Median(clientWhole),
                static_cast<double>(megabytes) / Median(curlWhole));
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t megabytes = 500;
    int rounds = 7;
    int packageCount = 10;
    std::size_t packageMegabytes = 50;
    std::uint64_t linkRate = 0;
    CLI::App app{"Online update benchmark against the reference update server"};
    app.add_option("--megabytes", megabytes, "size of the large package")->capture_default_str();
    app.add_option("--rounds", rounds, "alternated rounds of the download comparison")
        ->capture_default_str();
    app.add_option("--packages", packageCount, "packages of the pipelined run")
        ->capture_default_str();
    app.add_option("--package-megabytes", packageMegabytes, "data of each package")
        ->capture_default_str();
    app.add_option("--link-rate", linkRate,
                   "bytes per second the server sends each package at in the pipelined run; "
                   "0 sends at loopback speed")
        ->capture_default_str();
    // Returns from main on --help or on a bad option.
    CLI11_PARSE(app, argc, argv);

    // The overwrite flag 0 keeps a value already set in the environment.
    setenv("KORVEX_TEST_BIN_DIR", KORVEX_BIN_DIR, 0);
    InitHttp();
    MeasureThroughput(megabytes, rounds);
    // --packages 0 skips the pipelined run.
    if (packageCount > 0) {
        MeasurePipeline(packageCount, packageMegabytes, linkRate);
    }
    return 0;
}
