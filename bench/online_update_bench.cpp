// Measures the online update against its reference server on loopback:
//  1. download throughput of one large package through UpdateClient against curl fetching the
//     same bytes from the same server in the same run;
//  2. how much a pipelined run of several packages overlaps downloading and installing: its wall
//     time against the sum of its download and install times. The ratio cannot fall below the
//     larger of the two sums over both: it nears 0.5 only when downloads and installations take
//     about as long (each download includes the 300 ms pause before its attempt).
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

constexpr auto kWaitLimit = 600s;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A package-like file: the magic, then incompressible bytes.
void WriteLargePackage(const fs::path& path, std::size_t megabytes)
{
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
    client.StartLogin("tester", "secret99", "SN0001", cardRoot, "EN", &page);
    return page.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
                return m.id == WM_SERVER_STATUS && (m.wParam == 0 || m.wParam < 0);
            });
        },
        kWaitLimit);
}

// Seconds from the answer's headers (WM_DOWNLOAD_SIZE) to the package lying complete under its
// name (WM_ITEM_STATUS 2).
double ClientDownloadSeconds(const std::string& server, const std::string& workFolder,
                             const std::string& fileName)
{
    RecordingTarget page;
    UpdateClient client(ClientSettings(workFolder + "/client/", server));
    if (!SignIn(client, page, workFolder + "/card/")) {
        return -1;
    }
    client.pendingQueue.Clear();
    UpdateItem item;
    item.name = "Big";
    item.version = "1";
    item.language = "EN";
    item.row = 0;
    client.pendingQueue.Push(item);
    client.StartDownloadWorker(&page);
    if (!page.WaitFor(WM_DOWNLOAD_SIZE, kWaitLimit)) {
        return -1;
    }
    const auto start = Clock::now();
    page.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
                return m.id == WM_ITEM_STATUS && m.wParam != 1;
            });
        },
        kWaitLimit);
    const double seconds = Seconds(Clock::now() - start);
    const fs::path downloaded = fs::path(workFolder) / "client/DownLoad" / fileName;
    const bool complete = fs::exists(downloaded);
    fs::remove(downloaded);
    return complete ? seconds : -1;
}

// Seconds curl spends on the same download's body (from its first answer byte to its end),
// after signing in with the same login block.
double CurlDownloadSeconds(const std::string& server, const std::string& workFolder,
                           const std::string& fileName)
{
    const std::string loginFile = workFolder + "/login.bin";
    {
        std::ofstream login(loginFile, std::ios::binary);
        login << kLoginRequestTag
              << BuildLoginBlock({"tester", "secret99", "SN0001"}, CurrentLoginClock(), 1252);
    }
    const std::string url = "http://" + server + std::string(kServerObject);
    const std::string target = workFolder + "/curl-" + fileName;
    const std::vector<std::string> common = {
        "-s", "-A", "http-get-demo", "-H", "Content-Type:", "-H", "Expect:", "-X", "GET"};
    std::vector<std::string> argv = {"curl"};
    argv.insert(argv.end(), common.begin(), common.end());
    argv.insert(argv.end(), {"--data-binary", "@" + loginFile, "-o", "/dev/null", url, "--next"});
    argv.insert(argv.end(), common.begin(), common.end());
    argv.insert(argv.end(), {"--data-binary", kDownloadRequestTag + fileName, "-o", target, "-w",
                             "%{time_starttransfer} %{time_total}\n", url});
    const auto result = test::RunCommand(argv);
    std::istringstream times(result.output);
    double firstByte = 0;
    double total = 0;
    times >> firstByte >> total;
    const bool complete = fs::exists(target) && fs::file_size(target) > 2;
    fs::remove(target);
    return result.exitCode == 0 && complete ? total - firstByte : -1;
}

// A page that notes when each report arrived.
class TimedPage : public MessageTarget {
public:
    struct Report {
        Message message;
        Clock::time_point at;
    };

    using MessageTarget::Post;
    void Post(Message message) override
    {
        {
            std::lock_guard lock(mutex_);
            reports_.push_back({std::move(message), Clock::now()});
        }
        posted_.notify_all();
    }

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
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<Report> reports_;
};

// Builds a package of one make with `megabytes` of incompressible data with the package builder.
bool BuildPackage(const fs::path& workFolder, const fs::path& packages, const std::string& name,
                  std::size_t megabytes)
{
    const fs::path tree = workFolder / "trees" / name;
    const fs::path version = tree / "Vehicles" / name / "1";
    fs::create_directories(version);
    WriteLargePackage(version / "data.bin", megabytes);
    std::ofstream(version / "diag.bin") << "diag";
    const auto result =
        test::RunCommand({std::string(KORVEX_BIN_DIR) + "/tools/make_package/korvex-make-package",
                          "--tree", tree.string(), "--code", "en", "--level", "1", "-o",
                          (packages / (name + "_1_EN.Zip")).string()});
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
    const auto start = Clock::now();
    client.StartDownloadWorker(&page);
    client.StartInstallWorker();
    page.WaitFor(WM_DOWNLOAD_DONE);
    client.FinishInstalls();
    page.WaitFor(WM_INSTALL_DONE);
    const double wall = Seconds(*page.When(WM_INSTALL_DONE) - start);

    double downloading = 0;
    double installing = 0;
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
    std::printf("  wall / (downloads + installations): %.2f\n", wall / (downloading + installing));
}

void MeasureThroughput(std::size_t megabytes, int rounds)
{
    test::TempDir temp;
    const fs::path packages = temp.Path() / "packages";
    fs::create_directories(packages);
    const std::string fileName = "Big_1_EN.Zip";
    WriteLargePackage(packages / fileName, megabytes);
    test::UpdateServerProcess server(temp.Path().string(), packages.string());
    if (!server.Started()) {
        std::fprintf(stderr, "the update server did not start\n");
        std::exit(1);
    }
    std::vector<double> client;
    std::vector<double> curl;
    for (int round = 0; round < rounds; ++round) {
        // Each goes first in every other round, so that neither always meets the page cache
        // the other left.
        const std::string work = temp.Path().string();
        if (round % 2 == 0) {
            client.push_back(ClientDownloadSeconds(server.Address(), work, fileName));
            curl.push_back(CurlDownloadSeconds(server.Address(), work, fileName));
        } else {
            curl.push_back(CurlDownloadSeconds(server.Address(), work, fileName));
            client.push_back(ClientDownloadSeconds(server.Address(), work, fileName));
        }
        std::printf("  round %d: client %.3f s, curl %.3f s\n", round + 1, client.back(),
                    curl.back());
    }
    const double clientSeconds = Median(client);
    const double curlSeconds = Median(curl);
    const double size = static_cast<double>(megabytes);
    std::printf("download of %zu MB, median of %d rounds:\n", megabytes, rounds);
    std::printf("  UpdateClient %.3f s (%.0f MB/s, written and renamed)\n", clientSeconds,
                size / clientSeconds);
    std::printf("  curl         %.3f s (%.0f MB/s, written)\n", curlSeconds, size / curlSeconds);
    std::printf("  throughput ratio client/curl: %.2f\n", curlSeconds / clientSeconds);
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
    app.add_option("--rounds", rounds, "rounds of the throughput comparison")
        ->capture_default_str();
    app.add_option("--packages", packageCount, "packages of the pipelined run")
        ->capture_default_str();
    app.add_option("--package-megabytes", packageMegabytes, "data of each package")
        ->capture_default_str();
    app.add_option("--link-rate", linkRate,
                   "bytes per second the server sends each package at in the pipelined run; "
                   "0 sends at loopback speed")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    setenv("KORVEX_TEST_BIN_DIR", KORVEX_BIN_DIR, 0);
    InitHttp();
    MeasureThroughput(megabytes, rounds);
    MeasurePipeline(packageCount, packageMegabytes, linkRate);
    return 0;
}
