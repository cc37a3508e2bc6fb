/*
 * Runs UpdateClient against a real update server process on loopback, with a temporary data
 * folder, card tree and package folder for each fixture. A sign-in fetches and parses the list
 * into pendingQueue. The tests then replace that queue with chosen items numbered by row and start
 * the download worker, and sometimes the install worker too. Every message the workers post is
 * collected by a RecordingTarget that stands in for the page. Assertions read back the
 * WM_SERVER_STATUS and WM_ITEM_STATUS sequences, the files in the download folder and on the card,
 * and how long each step took. Server arguments inject faults, slow rates and substitute lists.
 */
#include "online/update_client.h"

#include "core/messages.h"
#include "core/recording_target.h"
#include "online/server_status.h"
#include "platform/ini_file.h"
#include "package_fixtures.h"
#include "support/private_temp_scope.h"
#include "support/random_bytes.h"
#include "support/record_line.h"
#include "support/temp_dir.h"
#include "update_server_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Status = std::pair<std::int64_t, std::int64_t>;

// Most clients get this stall time-out. It is short so that fault cases end quickly, and twice its
// value is the bound a sign-in must beat.
constexpr auto kStall = 2s;
// The upper bound on any wait for a message; it is only reached when something hangs.
constexpr auto kWaitLimit = 30s;

// A loopback port on which nobody listens.
std::string ClosedPortAddress()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system choose a free loopback port, and getsockname reads back
    // which port it chose. The socket never listens.
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Pairs a server status with its sub-code, as a WM_SERVER_STATUS message carries them in wParam
// and lParam.
Status S(ServerStatus status, std::int64_t subCode = 0)
{
    return {static_cast<std::int64_t>(status), subCode};
}

// LoginAccepted and ListRequestSending are posted along the way. Any other server status ends the
// sign-in, so waiting for one of them waits for the worker to finish.
bool IsFinalServerStatus(const Message& message)
{
    return message.id == WM_SERVER_STATUS &&
           message.wParam != static_cast<std::int64_t>(ServerStatus::LoginAccepted) &&
           message.wParam != static_cast<std::int64_t>(ServerStatus::ListRequestSending);
}

class UpdateClientTest : public testing::Test {
protected:
    // InitHttp runs once for the whole suite, before any client is built.
    static void SetUpTestSuite() { InitHttp(); }

    void SetUp() override
    {
        fs::create_directories(packages_);
        // The card already holds a cfg.ini with serial SN0001, the serial that StartSignIn passes.
        test::WriteFile(cardRoot_ + "Brindlemar/cfg.ini", "[SN]\r\nSN=SN0001\r\n");
    }

    void StartServer(const std::vector<std::string>& arguments = {})
    {
        server_ = std::make_unique<test::UpdateServerProcess>(temp_.Path().string(), packages_,
                                                              arguments);
        // The failure message prints the server program's path, so a missing binary is easy to
        // spot.
        ASSERT_TRUE(server_->Started()) << test::UpdateServerProcess::ProgramPath();
    }

    // Settings for the test's server, or for `server` when given ("built-in": none given).
    UpdateClientSettings Settings(const std::string& server = {},
                                  std::chrono::seconds stall = kStall)
    {
        UpdateClientSettings settings;
        settings.dataDir = dataDir_;
        // An empty argument takes the running server's address when there is one. "built-in" is
        // copied first and then cleared, so the client is left with no server and uses its own
        // built-in host.
        settings.server = server.empty() && server_ ? server_->Address() : server;
        if (server == "built-in") {
            settings.server.clear();
        }
        // Every client gets the same 2 s connect time-out and code page 1252; only the stall
        // time-out varies between tests.
        settings.connectTimeout = 2000ms;
        settings.stallTimeout = stall;
        settings.codePage = 1252;
        return settings;
    }

    void AddPackage(const std::string& fileName, const std::string& bytes)
    {
        test::WriteFile(fs::path(packages_) / fileName, bytes);
    }

    // Builds a real package for the make and version with the package builder: a diag.bin and
    // a data file of `dataBytes` incompressible bytes. Returns the data file's bytes.
    std::string AddBuiltPackage(const std::string& name, const std::string& version,
                                const std::string& language, std::size_t dataBytes)
    {
        const std::string data =
            test::RandomBytes(dataBytes, static_cast<unsigned>(dataBytes + name.size()));
        // The tree mirrors the card layout Vehicles/<make>/<version>, and the package is named
        // make_version_language.Zip, the form the list entries are turned into.
        const std::string tree = temp_ / ("trees/" + name + "/");
        const std::string folder = tree + "Vehicles/" + name + "/" + version + "/";
        test::WriteFile(folder + "diag.bin", "diag " + name);
        test::WriteFile(folder + "data.bin", data);
        test::MakePackage(tree, packages_ + "/" + name + "_" + version + "_" + language + ".Zip",
                          language, "[Config]\r\nRegion=EU\r\n");
        return data;
    }

    bool StartSignIn(UpdateClient& client, const std::string& password = "secret99")
    {
        // Signs in as user tester with serial SN0001 and device language EN; replies are posted to
        // page_.
        return client.StartLogin("tester", password, "SN0001", cardRoot_, "EN", &page_);
    }

    // Signs in and waits until the worker posted its last status.
    void SignIn(UpdateClient& client, const std::string& password = "secret99")
    {
        ASSERT_TRUE(StartSignIn(client, password));
        ASSERT_TRUE(page_.WaitUntil(
            [](const auto& messages) {
                return std::any_of(messages.begin(), messages.end(), IsFinalServerStatus);
            },
            kWaitLimit));
    }

    std::vector<Status> ServerStatuses() const
    {
        std::vector<Status> statuses;
        for (const auto& message : page_.Messages()) {
            if (message.id == WM_SERVER_STATUS) {
                // Statuses come in posting order, each as the pair (wParam, lParam).
                statuses.emplace_back(message.wParam, message.lParam);
            }
        }
        return statuses;
    }

    std::vector<std::int64_t> ItemStatuses(std::int32_t row) const
    {
        std::vector<std::int64_t> statuses;
        for (const auto& message : page_.Messages()) {
            // Item messages carry the status in wParam and the row in lParam.
            if (message.id == WM_ITEM_STATUS && message.lParam == row) {
                statuses.push_back(message.wParam);
            }
        }
        return statuses;
    }

    // Queues the items with rows 0, 1, ... in place of the listed ones, as the page does with
    // the rows the user checked.
    static void QueueChosen(UpdateClient& client, const std::vector<UpdateItem>& items)
    {
        // Clear drops whatever the sign-in queued from the list, so only the given items run.
        client.pendingQueue.Clear();
        std::int32_t row = 0;
        for (UpdateItem item : items) {
            // Rows count from 0 in the order given. Each item is a copy, so the caller's vector
            // keeps its rows.
            item.row = row++;
            client.pendingQueue.Push(item);
        }
    }

    // Runs the download worker alone on the items to its end.
    void Download(UpdateClient& client, const std::vector<UpdateItem>& items)
    {
        QueueChosen(client, items);
        // WM_DOWNLOAD_DONE is awaited as the download worker's end. No install worker runs, so
        // downloaded items stay in downloadedQueue.
        ASSERT_TRUE(client.StartDownloadWorker(&page_));
        ASSERT_TRUE(page_.WaitFor(WM_DOWNLOAD_DONE, kWaitLimit));
    }

    // Queues the items and starts both workers on them, as the update button does.
    void StartRun(UpdateClient& client, const std::vector<UpdateItem>& items)
    {
        QueueChosen(client, items);
        ASSERT_TRUE(client.StartDownloadWorker(&page_));
        // Nothing tells the install worker to finish here; callers do that later with
        // FinishInstalls or a stop.
        ASSERT_TRUE(client.StartInstallWorker());
    }

    // Runs an update as the page does: queues the items, starts both workers, lets the install
    // worker finish once the downloads are done, and waits for its end.
    void RunUpdate(UpdateClient& client, const std::vector<UpdateItem>& items)
    {
        StartRun(client, items);
        ASSERT_TRUE(page_.WaitFor(WM_DOWNLOAD_DONE, kWaitLimit));
        // This is called only after WM_DOWNLOAD_DONE, so no download can still be running when the
        // install worker is told to finish.
        client.FinishInstalls();
        ASSERT_TRUE(page_.WaitFor(WM_INSTALL_DONE, kWaitLimit));
    }

    // The position of the first WM_ITEM_STATUS with this code for this row; -1 when none.
    std::ptrdiff_t PositionOf(std::int64_t status, std::int32_t row) const
    {
        // Takes a copy of the messages so far; comparing two positions shows which event was
        // posted first.
        const auto messages = page_.Messages();
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].id == WM_ITEM_STATUS && messages[i].wParam == status &&
                messages[i].lParam == row) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    }

    // Every file in the card's tree, relative to the card root.
    std::vector<std::string> CardFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(cardRoot_)) {
            if (entry.is_regular_file()) {
                names.push_back(fs::relative(entry.path(), cardRoot_).string());
            }
        }
        // Sorting makes comparisons independent of directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every file in the download folder.
    std::vector<std::string> DownloadFolderFiles() const
    {
        std::vector<std::string> names;
        // With the error_code overload, a missing download folder yields an empty list instead of
        // throwing.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dataDir_ + "DownLoad", error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static UpdateItem Item(const std::string& name, const std::string& version,
                           const std::string& language)
    {
        UpdateItem item;
        item.name = name;
        item.version = version;
        item.language = language;
        return item;
    }

    // The paths below are built from temp_, so temp_ must stay declared before them.
    test::TempDir temp_;
    // Packages are unpacked in the test's folder.
    test::PrivateTempScope privateTemp_{temp_ / "cache"};
    // dataDir_ and cardRoot_ end in '/' because callers append names to them directly.
    const std::string dataDir_ = temp_ / "data/";
    const std::string cardRoot_ = temp_ / "card/";
    const std::string packages_ = temp_ / "packages";
    // Stays empty until StartServer runs; without a server, Settings needs an explicit address.
    std::unique_ptr<test::UpdateServerProcess> server_;
    // Records every message the workers post. Tests call Take to start each step with no earlier
    // messages.
    RecordingTarget page_;
};

struct ServerStatusCase {
    const char* what;
    std::vector<std::string> serverArguments; // empty with `address` set: no server at all
    std::string address;                      // "": the server; otherwise used as given
    // Runs on the data folder before the sign-in to break it.
    std::function<void(const std::string& dataDir)> prepare;
    std::string password;
    std::vector<Status> expected;
};

TEST_F(UpdateClientTest, SignInEndsWithTheStatusOfWhatHappened)
{
    // A five-megabyte list for the too-large case.
    const std::string fiveMegabytes(5 * 1024 * 1024, 'x');
    test::WriteFile(temp_ / "big-list.txt", fiveMegabytes);
    const std::vector<Status> listed = {S(ServerStatus::LoginAccepted),
                                        S(ServerStatus::ListRequestSending)};
    // Gives the statuses of a sign-in that got through the login and the list request, ending with
    // last.
    auto after = [&](ServerStatus last) {
        auto statuses = listed;
        statuses.push_back(S(last));
        return statuses;
    };
    // A login failure posts a single status with a LoginFailure sub-code, while failures after the
    // login keep the two earlier statuses. A closed port and an unresolved built-in host both end
    // as NotSent. A malformed address gets BadServerAddress alone.
    const ServerStatusCase cases[] = {
        {"accepted with ok", {}, "", {}, "secret99", after(ServerStatus::ListComplete)},
        {"accepted with Ok and more",
         {"--accept-answer", "Ok, welcome"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListComplete)},
        {"refused",
         {},
         "",
         {},
         "wrong-password",
         {S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::Refused))}},
        {"nobody listens",
         {},
         ClosedPortAddress(),
         {},
         "secret99",
         {S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::NotSent))}},
        {"built-in host never resolves",
         {},
         "built-in",
         {},
         "secret99",
         {S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::NotSent))}},
        {"unusable address",
         {},
         "http://[::1",
         {},
         "secret99",
         {S(ServerStatus::BadServerAddress)}},
        {"login answer stalls",
         {"--fault", "login=stall"},
         "",
         {},
         "secret99",
         {S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::AnswerUnread))}},
        {"login answer reset",
         {"--fault", "login=reset"},
         "",
         {},
         "secret99",
         {S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::AnswerUnread))}},
        {"list is a web page",
         {"--fault", "list=html"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListIsWebPage)},
        {"list without length",
         {"--fault", "list=no-length"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListWithoutLength)},
        {"list cut short",
         {"--fault", "list=cut-short"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListNotReceived)},
        {"list stalls",
         {"--fault", "list=stall"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListNotReceived)},
        {"list too large",
         {"--list-file", temp_ / "big-list.txt"},
         "",
         {},
         "secret99",
         after(ServerStatus::ListTooLarge)},
        {"download folder cannot be made",
         {},
         "",
         [](const std::string& dataDir) {
             // A plain file where the data folder should be keeps the download folder from being
             // created inside it.
             test::WriteFile(dataDir.substr(0, dataDir.size() - 1), "a file");
         },
         "secret99",
         after(ServerStatus::FolderNotCreated)},
        {"list file cannot be written",
         {},
         "",
         [](const std::string& dataDir) {
             // A folder under the list file's name keeps the list file from being written.
             fs::create_directories(dataDir + "DownLoad/SoftInfo.txt");
         },
         "secret99",
         after(ServerStatus::ListFileNotCreated)},
    };
    AddPackage("A_1_EN.Zip", "QZ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with a fresh data folder, which prepare may then break.
        fs::remove_all(temp_ / "data");
        if (c.prepare) {
            c.prepare(dataDir_);
        }
        // The previous case's server goes away. Cases that give an address start no server, so the
        // client talks to that address.
        server_.reset();
        if (c.address.empty()) {
            StartServer(c.serverArguments);
        }
        page_.Take();
        UpdateClient client(Settings(c.address));
        const auto start = std::chrono::steady_clock::now();
        SignIn(client, c.password);
        // Every case, stalls included, must end within twice the stall time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kStall);
        EXPECT_EQ(ServerStatuses(), c.expected);
    }
}

TEST_F(UpdateClientTest, BuiltInHostsLieUnderTheReservedInvalidDomain)
{
    // Returns the address a client would use for this language id and server setting.
    auto forLanguage = [&](std::uint16_t languageId, const std::string& server) {
        UpdateClientSettings settings = Settings(server);
        settings.resourceLangId = languageId;
        return UpdateClient(settings).ServerAddress();
    };
    EXPECT_EQ(forLanguage(0x0804, "built-in"), "update-cn.korvex.invalid:80");
    EXPECT_EQ(forLanguage(0x0409, "built-in"), "update.korvex.invalid:80");
    // An explicit address is used as given, whatever the language id.
    EXPECT_EQ(forLanguage(0x0804, "127.0.0.1:9"), "127.0.0.1:9");
}

TEST_F(UpdateClientTest, LoginBodyIsMadeFromTheLoginTextsWithTheClientsClock)
{
    UpdateClientSettings settings = Settings("127.0.0.1:9");
    // A fixed clock makes the login body reproducible.
    settings.clock = [] { return LoginClock{17, 250}; };
    UpdateClient client(settings);
    // StartLogin returns false here. The login texts are still kept, so BuildLoginBody equals the
    // block built from the same texts, clock and code page.
    EXPECT_FALSE(client.StartLogin("ab", "secret", "SN1", cardRoot_, "EN", nullptr));
    EXPECT_EQ(client.BuildLoginBody(), BuildLoginBlock({"ab", "secret", "SN1"}, {17, 250}, 1252));
}

TEST_F(UpdateClientTest, ListedPackagesLandInPendingQueueAndTheListIsSaved)
{
    for (const char* name : {"Audi_V1.0_EN.Zip", "Benz_V2.0_CN.Zip", "ViriruRira_V3_PL.Zip",
                             "TolvaDisplay_V1_EN.Zip", "readme.txt"}) {
        // readme.txt is not of the form make_version_language.Zip, and the saved list leaves it
        // out.
        AddPackage(name, "QZ");
    }
    StartServer();
    UpdateClient client(Settings());
    SignIn(client);
    ASSERT_EQ(ServerStatuses().back(), S(ServerStatus::ListComplete));

    // The saved list holds entries the parser later drops, such as TolvaDisplay and the PL build.
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/SoftInfo.txt"),
              "Audi,V1.0,EN;Benz,V2.0,CN;TolvaDisplay,V1,EN;ViriruRira,V3,PL;");
    UpdateItem item;
    // Only Audi and Benz are queued: TolvaDisplay is never offered, and the PL build is refused to
    // an EN device.
    ASSERT_TRUE(client.pendingQueue.Pop(item));
    EXPECT_EQ(item.fileName, "Audi_V1.0_EN.Zip");
    EXPECT_EQ(item.targetDir, cardRoot_ + "Brindlemar/Vehicles/Audi/V1.0");
    EXPECT_EQ(item.row, -1);
    ASSERT_TRUE(client.pendingQueue.Pop(item));
    EXPECT_EQ(item.fileName, "Benz_V2.0_CN.Zip");
    EXPECT_TRUE(client.pendingQueue.IsEmpty());
}

TEST_F(UpdateClientTest, EmptyListWithLengthZeroCompletesWithAnEmptyListFile)
{
    test::WriteFile(temp_ / "empty.txt", "");
    StartServer({"--list-file", temp_ / "empty.txt"});
    UpdateClient client(Settings());
    // The stale item shows that a completed sign-in replaces the queue, even when the list is
    // empty.
    client.pendingQueue.Push(Item("Stale", "1", "EN"));
    SignIn(client);
    EXPECT_EQ(ServerStatuses().back(), S(ServerStatus::ListComplete));
    EXPECT_TRUE(client.pendingQueue.IsEmpty());
    EXPECT_TRUE(fs::exists(dataDir_ + "DownLoad/SoftInfo.txt"));
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/SoftInfo.txt"), "");
}

TEST_F(UpdateClientTest, StopLoginEndsAWaitingWorkerPromptlyAndSilently)
{
    StartServer({"--fault", "login=stall"});
    // With a 60 s stall time-out, the worker is still waiting when it is stopped.
    UpdateClient client(Settings({}, 60s));
    ASSERT_TRUE(StartSignIn(client));
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    // The stop must end the stalled wait within 2 s and post nothing afterwards, not even a
    // failure status.
    EXPECT_EQ(client.StopLogin(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(page_.Messages().empty());
}

TEST_F(UpdateClientTest, PackageWithoutMagicIsTriedThreeTimesThenGivenUp)
{
    AddPackage("A_1_EN.Zip", "PK not a package");
    StartServer();
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    const auto start = std::chrono::steady_clock::now();
    Download(client, {Item("A", "1", "EN")});

    // The test name's three tries appear as three 1,5 pairs; the trailing 5 follows the last of
    // them.
    EXPECT_EQ(ItemStatuses(0), (std::vector<std::int64_t>{1, 5, 1, 5, 1, 5, 5}));
    // The server gets a moment before each of the two retries.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * 300ms);
    UpdateItem failed;
    ASSERT_TRUE(client.failedQueue.Pop(failed));
    EXPECT_EQ(failed.fileName, "A_1_EN.Zip");
    EXPECT_TRUE(client.downloadedQueue.IsEmpty());
    // The failed downloads leave no package file behind, only the saved list.
    EXPECT_TRUE(DownloadFolderFiles() == std::vector<std::string>{"SoftInfo.txt"});
}

TEST_F(UpdateClientTest, TolvaDisplayIsDroppedWithoutAWord)
{
    // The server does have the package, so its absence afterwards comes from the client dropping
    // the item.
    AddPackage("TolvaDisplay_1_EN.Zip", "QZ");
    StartServer();
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    Download(client, {Item("TolvaDisplay", "1", "EN")});
    const auto messages = page_.Messages();
    // The only message is WM_DOWNLOAD_DONE: no item status is posted for the dropped item.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, WM_DOWNLOAD_DONE);
    EXPECT_TRUE(DownloadFolderFiles() == std::vector<std::string>{"SoftInfo.txt"});
}

TEST_F(UpdateClientTest, AnItemWhoseFileNameLeadsOutOfTheDownloadFolderFailsUntried)
{
    // The list never queues such a name; a queue filled another way still writes nothing.
    const std::string escaped = temp_ / "escaped";
    fs::create_directories(escaped);
    AddPackage("x_1_EN.Zip", "QZ");
    StartServer();
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    // The make holds ../ parts, so the file name built from it points outside the download folder.
    Download(client, {Item("../../escaped/x", "1", "EN")});
    EXPECT_EQ(ItemStatuses(0), (std::vector<std::int64_t>{1, 5})) << "no request was made";
    EXPECT_TRUE(fs::is_empty(escaped));
    EXPECT_FALSE(client.failedQueue.IsEmpty());
    EXPECT_TRUE(DownloadFolderFiles() == std::vector<std::string>{"SoftInfo.txt"});
}

TEST_F(UpdateClientTest, MisbehavingDownloadsFailWithinTheirTimeoutAndNeverReachTheCard)
{
    struct FaultCase {
        const char* mode;
        std::vector<std::int64_t> statuses;
    };
    // Each fault ends the way a package without its magic does, with three failed tries. The
    // no-length case posts a different sequence.
    const FaultCase cases[] = {
        {"wrong-magic", {1, 5, 1, 5, 1, 5, 5}},
        {"cut-short", {1, 5, 1, 5, 1, 5, 5}},
        {"stall", {1, 5, 1, 5, 1, 5, 5}},
        {"reset", {1, 5, 1, 5, 1, 5, 5}},
        {"html", {1, 5, 1, 5, 1, 5, 5}},
        // An answer without a size is no package answer: the attempt ends unreported.
        {"no-length", {1, 1, 1, 5}},
    };
    AddBuiltPackage("A", "1", "EN", 300000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        server_.reset();
        // The fault applies only to this package file; the login and the list are served normally.
        StartServer({"--fault", std::string("A_1_EN.Zip=") + c.mode});
        page_.Take();
        UpdateClient client(Settings());
        SignIn(client);
        page_.Take();
        const auto start = std::chrono::steady_clock::now();
        RunUpdate(client, {Item("A", "1", "EN")});
        // Three attempts, each ended at the latest by twice the stall time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * 2 * kStall);
        EXPECT_EQ(ItemStatuses(0), c.statuses);
        EXPECT_FALSE(client.failedQueue.IsEmpty());
        // UpdateInfo.txt is present after the run even though nothing was installed, and no
        // package file is left.
        EXPECT_EQ(DownloadFolderFiles(),
                  (std::vector<std::string>{"SoftInfo.txt", "UpdateInfo.txt"}));
        // The card keeps only its cfg.ini.
        EXPECT_EQ(CardFiles(), std::vector<std::string>{"Brindlemar/cfg.ini"});
    }
}

TEST_F(UpdateClientTest, TricklingServerEndsEachAttemptWithinTheLowSpeedWindowOrTheDeadline)
{
    // Bounds scaled down from minutes to seconds: 1000 bytes a second over one second, and a
    // deadline for the sign-in and the list request. A rate of 10 sends a byte every 100 ms.
    const std::string longList = [] {
        std::string list;
        // The list passes 100000 bytes. At 20000 bytes a second it needs at least 5 s, which is
        // past the 2 s deadline.
        for (int i = 0; list.size() < 100000; ++i) {
            list += "Make" + std::to_string(i) + ",V1.0,EN;";
        }
        return list;
    }();
    test::WriteFile(temp_ / "long-list.txt", longList);
    AddBuiltPackage("A", "1", "EN", 300000);
    const auto loginUnread =
        S(ServerStatus::LoginFailed, static_cast<std::int64_t>(LoginFailure::AnswerUnread));
    const auto listEndingWith = [](ServerStatus last) {
        return std::vector<Status>{S(ServerStatus::LoginAccepted),
                                   S(ServerStatus::ListRequestSending), S(last)};
    };
    const std::vector<Status> listUnread = listEndingWith(ServerStatus::ListNotReceived);
    struct TrickleCase {
        const char* what;
        std::vector<std::string> serverArguments;
        std::vector<Status> signIn;     // the sign-in's statuses
        std::vector<std::int64_t> item; // the package's statuses when the sign-in succeeds
        std::chrono::milliseconds deadline;
        std::chrono::milliseconds bound; // of the sign-in, or of the run when there is one
    };
    // At 10 bytes a second, each attempt stays far below 1000 bytes a second, so it ends once the
    // one-second window has passed. At 20000 bytes a second, the rate check passes, but only the
    // deadline can end the list. The package case allows three attempts of 2.5 s each.
    const TrickleCase cases[] = {
        {"login answer trickles",
         {"--accept-answer", "ok" + std::string(5000, '.'), "--fault", "login=slow", "--slow-rate",
          "10"},
         {loginUnread},
         {},
         10s,
         2500ms},
        {"list trickles",
         {"--list-file", temp_ / "long-list.txt", "--fault", "list=slow", "--slow-rate", "10"},
         listUnread,
         {},
         10s,
         2500ms},
        {"list is fast enough but not done by the deadline",
         {"--list-file", temp_ / "long-list.txt", "--fault", "list=slow", "--slow-rate", "20000"},
         listUnread,
         {},
         2s,
         3000ms},
        {"package trickles",
         {"--fault", "A_1_EN.Zip=slow", "--slow-rate", "10"},
         listEndingWith(ServerStatus::ListComplete),
         {1, 5, 1, 5, 1, 5, 5},
         10s,
         3 * 2500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.reset();
        StartServer(c.serverArguments);
        page_.Take();
        // A 60 s stall time-out keeps stalls out of the picture; the low-speed limit and the
        // deadline are what end each attempt.
        UpdateClientSettings settings = Settings({}, 60s);
        settings.lowSpeedLimit = 1000;
        settings.lowSpeedWindow = 1000ms;
        settings.signInDeadline = c.deadline;
        UpdateClient client(settings);
        auto start = std::chrono::steady_clock::now();
        SignIn(client);
        EXPECT_EQ(ServerStatuses(), c.signIn);
        if (!c.item.empty()) {
            page_.Take();
            // For the package case, the bound covers only the run, so the clock restarts here.
            start = std::chrono::steady_clock::now();
            RunUpdate(client, {Item("A", "1", "EN")});
            EXPECT_EQ(ItemStatuses(0), c.item);
            EXPECT_EQ(CardFiles(), std::vector<std::string>{"Brindlemar/cfg.ini"});
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound);
    }
}

TEST_F(UpdateClientTest, SlowDownloadArrivesWholeWithProgressReports)
{
    // 300 KiB after QZ, sent at 100000 bytes a second, takes about three seconds.
    const std::string package = "QZ" + std::string(300 * 1024, 'p');
    AddPackage("A_1_EN.Zip", package);
    StartServer({"--fault", "A_1_EN.Zip=slow", "--slow-rate", "100000"});
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    Download(client, {Item("A", "1", "EN")});

    // Only the download worker runs, so no install status follows the two download statuses.
    EXPECT_EQ(ItemStatuses(0), (std::vector<std::int64_t>{1, 2}));
    std::vector<std::int64_t> progress;
    std::int64_t announced = -1;
    for (const auto& message : page_.Messages()) {
        if (message.id == WM_DOWNLOAD_PROGRESS) {
            EXPECT_EQ(message.wParam, 0);
            progress.push_back(message.lParam);
        } else if (message.id == WM_DOWNLOAD_SIZE) {
            announced = message.wParam;
        }
    }
    EXPECT_EQ(announced, static_cast<std::int64_t>(package.size()));
    // About three seconds of transfer, reported every two seconds or more: once or twice.
    EXPECT_GE(progress.size(), 1u);
    EXPECT_LE(progress.size(), 2u);
    // The lParam values of the progress reports never decrease.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/A_1_EN.Zip"), package);
    UpdateItem downloaded;
    EXPECT_TRUE(client.downloadedQueue.Pop(downloaded));
}

TEST_F(UpdateClientTest, StopDownloadsAbortsATransferPromptlyAndSilently)
{
    // 1 MiB at 50000 bytes a second takes about 20 s, so the transfer is well under way when it is
    // stopped.
    AddPackage("A_1_EN.Zip", "QZ" + std::string(1024 * 1024, 'p'));
    StartServer({"--fault", "A_1_EN.Zip=slow", "--slow-rate", "50000"});
    UpdateClient client(Settings({}, 60s));
    SignIn(client);
    page_.Take();
    QueueChosen(client, {Item("A", "1", "EN")});
    ASSERT_TRUE(client.StartDownloadWorker(&page_));
    // WM_DOWNLOAD_SIZE shows that the answer has begun; the sleep lets some bytes arrive.
    ASSERT_TRUE(page_.WaitFor(WM_DOWNLOAD_SIZE, kWaitLimit));
    std::this_thread::sleep_for(500ms);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.StopDownloads(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const auto seen = page_.Messages().size();
    std::this_thread::sleep_for(500ms);
    // The count of messages stays the same half a second later, so the stopped worker posts
    // nothing more.
    EXPECT_EQ(page_.Messages().size(), seen);
    // The partly written package does not remain in the download folder.
    EXPECT_TRUE(DownloadFolderFiles() == std::vector<std::string>{"SoftInfo.txt"});
}

// Joins the record lines UpdateInfo.txt must hold, one for each installed package, in order.
std::string Utf16LeRecord(const std::vector<std::string>& fileNames)
{
    std::string record;
    for (const auto& name : fileNames) {
        record += test::RecordLine(name);
    }
    return record;
}

TEST_F(UpdateClientTest, PackagesAreInstalledWhileTheNextOnesDownload)
{
    // Two 3 MiB packages make A's installation long enough to overlap B's download; C is small.
    const std::string dataA = AddBuiltPackage("A", "1", "EN", 3 * 1024 * 1024);
    const std::string dataB = AddBuiltPackage("B", "2", "DE", 3 * 1024 * 1024);
    const std::string dataC = AddBuiltPackage("C", "3", "EN", 1024);
    StartServer();
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    RunUpdate(client, {Item("A", "1", "EN"), Item("B", "2", "DE"), Item("C", "3", "EN")});

    for (std::int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(ItemStatuses(row), (std::vector<std::int64_t>{1, 2, 3, 4})) << row;
    }
    // The first package's installation and the second one's download overlap.
    EXPECT_LT(PositionOf(3, 0), PositionOf(2, 1));
    // B's first status comes before A's last one, so B had started while A was still being
    // handled.
    EXPECT_LT(PositionOf(1, 1), PositionOf(4, 0));
    EXPECT_EQ(test::ReadFile(cardRoot_ + "Brindlemar/Vehicles/A/1/data.bin"), dataA);
    EXPECT_EQ(test::ReadFile(cardRoot_ + "Brindlemar/Vehicles/B/2/data.bin"), dataB);
    EXPECT_EQ(test::ReadFile(cardRoot_ + "Brindlemar/Vehicles/C/3/data.bin"), dataC);
    // UpdateInfo.txt lists the installed packages in run order. Installed packages no longer
    // remain in the download folder.
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/UpdateInfo.txt"),
              Utf16LeRecord({"A_1_EN.Zip", "B_2_DE.Zip", "C_3_EN.Zip"}));
    EXPECT_EQ(DownloadFolderFiles(), (std::vector<std::string>{"SoftInfo.txt", "UpdateInfo.txt"}));
    const auto messages = page_.Messages();
    // At least one copy progress report reaches kCopyTotal.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const Message& m) {
        return m.id == WM_COPY_PROGRESS && m.wParam == kCopyTotal;
    }));
}

TEST_F(UpdateClientTest, RefusedPackagesAreReportedAndStayInTheDownloadFolder)
{
    AddBuiltPackage("A", "1", "EN", 1000);
    std::string damaged = test::ReadFile(packages_ + "/A_1_EN.Zip");
    damaged[10] ^= 0x01; // inside the info text: the header checksum no longer matches
    AddPackage("A_1_EN.Zip", damaged);
    AddPackage("Empty_1_EN.Zip", ""); // an empty answer counts as downloaded
    // C installs after the two refusals, so the install worker carries on past a refused package.
    AddBuiltPackage("C", "1", "EN", 1000);
    StartServer();
    UpdateClientSettings settings = Settings();
    // The reasons come in the language of the texts the page hands over.
    settings.texts = [](std::uint32_t id) { return "text " + std::to_string(id); };
    UpdateClient client(settings);
    SignIn(client);
    page_.Take();
    RunUpdate(client, {Item("A", "1", "EN"), Item("Empty", "1", "EN"), Item("C", "1", "EN")});

    std::vector<std::string> reasons;
    for (const Message& message : page_.Messages()) {
        if (message.id == WM_ITEM_STATUS &&
            message.wParam == static_cast<std::int64_t>(ItemStatus::InstallFailed)) {
            reasons.push_back(message.text);
        }
    }
    // Both reasons come from settings.texts with the same id.
    EXPECT_EQ(reasons, (std::vector<std::string>{"text 1150", "text 1150"}));
    EXPECT_EQ(ItemStatuses(0), (std::vector<std::int64_t>{1, 2, 3, 6}));
    EXPECT_EQ(ItemStatuses(1), (std::vector<std::int64_t>{1, 2, 3, 6}));
    EXPECT_EQ(ItemStatuses(2), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // A refused package stays in the download folder byte for byte, and only C is recorded in
    // UpdateInfo.txt.
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/A_1_EN.Zip"), damaged);
    EXPECT_TRUE(fs::exists(dataDir_ + "DownLoad/Empty_1_EN.Zip"));
    EXPECT_EQ(test::ReadFile(dataDir_ + "DownLoad/UpdateInfo.txt"), Utf16LeRecord({"C_1_EN.Zip"}));
    EXPECT_FALSE(fs::exists(cardRoot_ + "Brindlemar/Vehicles/A"));
}

TEST_F(UpdateClientTest, StopDownloadsLetsTheInstallWorkerFinishWhatItHas)
{
    const std::string dataA = AddBuiltPackage("A", "1", "EN", 2 * 1024 * 1024);
    AddBuiltPackage("B", "1", "EN", 1024 * 1024);
    // Only B is slowed, so A finishes downloading while B is still in transfer.
    StartServer({"--fault", "B_1_EN.Zip=slow", "--slow-rate", "50000"});
    UpdateClient client(Settings({}, 60s));
    SignIn(client);
    page_.Take();
    StartRun(client, {Item("A", "1", "EN"), Item("B", "1", "EN")});
    // Two announced sizes mean A's download has finished and B's has begun.
    ASSERT_TRUE(page_.WaitUntil(
        [](const auto& messages) {
            return std::count_if(messages.begin(), messages.end(),
                                 [](const Message& m) { return m.id == WM_DOWNLOAD_SIZE; }) == 2;
        },
        kWaitLimit));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.StopDownloads(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // B's statuses at the moment of the stop, compared again after the install worker ends.
    const auto statusesOfB = ItemStatuses(1);
    ASSERT_TRUE(page_.WaitFor(WM_INSTALL_DONE, kWaitLimit));

    // A still installs completely after the stop.
    EXPECT_EQ(ItemStatuses(0), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ItemStatuses(1), statusesOfB) << "nothing more from the stopped download";
    EXPECT_EQ(test::ReadFile(cardRoot_ + "Brindlemar/Vehicles/A/1/data.bin"), dataA);
    EXPECT_FALSE(fs::exists(cardRoot_ + "Brindlemar/Vehicles/B"));
    EXPECT_EQ(DownloadFolderFiles(), (std::vector<std::string>{"SoftInfo.txt", "UpdateInfo.txt"}));
}

TEST_F(UpdateClientTest, ACardChangeEndsTheRunSoThatNothingOfItReachesTheNextCard)
{
    // A is large, so its installation is still running when the run is stopped.
    AddBuiltPackage("A", "1", "EN", 6 * 1024 * 1024);
    const std::string dataB = AddBuiltPackage("B", "1", "EN", 1024 * 1024);
    StartServer();
    const std::string otherCard = temp_ / "other-card/";
    // The other card carries serial SN0002, which the second sign-in passes.
    test::WriteFile(otherCard + "Brindlemar/cfg.ini", "[SN]\r\nSN=SN0002\r\n");
    UpdateClient client(Settings());
    SignIn(client);
    page_.Take();
    StartRun(client, {Item("A", "1", "EN"), Item("B", "1", "EN")});
    ASSERT_TRUE(page_.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
                return m.id == WM_ITEM_STATUS &&
                       m.wParam == static_cast<std::int64_t>(ItemStatus::InstallStarted);
            });
        },
        kWaitLimit));

    // The first card goes; the user signs in for the other one while A is being installed.
    client.StopRun();
    // Messages from before the stop are dropped. Any item status of the ended run that arrives
    // after this point fails the loop below.
    page_.Take();
    ASSERT_TRUE(client.StartLogin("tester", "secret99", "SN0002", otherCard, "EN", &page_));
    ASSERT_TRUE(page_.WaitUntil(
        [](const auto& messages) {
            return std::any_of(messages.begin(), messages.end(), IsFinalServerStatus);
        },
        kWaitLimit));
    for (const Message& message : page_.Messages()) {
        EXPECT_NE(message.id, WM_ITEM_STATUS) << "no report of the ended run after its stop";
    }
    // Neither card gets anything from the stopped run: the new card has no Vehicles folder, and B
    // never reaches the old card.
    EXPECT_FALSE(fs::exists(otherCard + "Brindlemar/Vehicles"));
    EXPECT_FALSE(fs::exists(cardRoot_ + "Brindlemar/Vehicles/B"));

    // The next run goes to the other card only.
    page_.Take();
    // The queue now holds only B, and its target comes from the second sign-in's card root.
    RunUpdate(client, {Item("B", "1", "EN")});
    EXPECT_EQ(test::ReadFile(otherCard + "Brindlemar/Vehicles/B/1/data.bin"), dataB);
    EXPECT_FALSE(fs::exists(cardRoot_ + "Brindlemar/Vehicles/B"));
    // The other card's serial is still SN0002 after the install.
    EXPECT_EQ(platform::ReadProfileString(otherCard + "Brindlemar/cfg.ini", "SN", "SN", ""),
              "SN0002");
}

} // namespace
} // namespace korvex
