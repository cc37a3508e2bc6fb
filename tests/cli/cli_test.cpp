/*
 * Runs korvex-cli through the CliTest fixture against update server processes, local package
 * folders and small mounted volumes, and checks exit status, printed text and the files left on
 * the card. The cases assert these statuses: 0 when everything is done, 1 when a package or the
 * card is refused, 2 for usage errors or missing consent, and 3 when sign-in is refused or the
 * server cannot be reached or verified. Each test starts from the fixture's card holding Arvena
 * V10.02 EN and adds packages to the server's catalog with AddPackage. Within a test, commands run
 * in order, and each sees the card the one before left.
 */
#include "cli_fixture.h"
#include "package_fixtures.h"
#include "platform/card_volume.h"
#include "support/random_bytes.h"
#include "support/record_line.h"
#include "support/listening_process.h"
#include "support/test_certificates.h"
#include "update_server_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <gmock/gmock.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The record of installed packages: each file name in UTF-16 little-endian and CR LF.
TEST_F(CliTest, UpdateInstallsWhatIsNewerAndThenFindsTheCardUpToDate)
{
    // Both offers are newer than the card: Arvena V10.10 beats the card's V10.02, and Calderon is
    // not on the card at all.
    AddPackage("Arvena", "V10.10", "EN");
    AddPackage("Calderon", "V3.00", "EN");
    AddPackage("Arvena", "V10.01", "EN"); // older than the card's: not offered
    UpdateServerProcess server(dir / "server", catalog);
    ASSERT_TRUE(server.Started());

    const CommandResult result = Cli(Update(server.Address()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The output names the version installed on the card, while the older catalog entry is never
    // mentioned.
    EXPECT_THAT(result.output, HasSubstr("V10.02"));
    EXPECT_THAT(result.output, Not(HasSubstr("V10.01")));
    // Cli captures output without a terminal, so progress must come as whole lines, never lines
    // redrawn with a carriage return.
    EXPECT_THAT(result.output, Not(HasSubstr("\r"))) << "no redrawn line without a terminal";
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Arvena/V10.10/diag.bin"));
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Calderon/V3.00/EN.DAT"));
    // One record per installed package, arvena then calderon. RecordLine builds each record in the
    // encoding the file uses.
    EXPECT_EQ(ReadFile(data + "/DownLoad/UpdateInfo.txt"),
              RecordLine("arvena_V10.10_EN.Zip") + RecordLine("calderon_V3.00_EN.Zip"));

    // The second run finds nothing newer than what the first installed, so it ends with status 0
    // and "up to date".
    const CommandResult again = Cli(Update(server.Address()));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("up to date"));

    // The inventory now reports the new Arvena version and the added Calderon.
    const CommandResult inventory = Cli({"inventory"});
    EXPECT_EQ(inventory.exitCode, 0) << inventory.output;
    EXPECT_THAT(inventory.output, HasSubstr("V10.10"));
    EXPECT_THAT(inventory.output, HasSubstr("calderon"));
}

TEST_F(CliTest, UpdateOfNamedMakesLeavesTheOthers)
{
    AddPackage("Arvena", "V10.10", "EN");
    AddPackage("Calderon", "V3.00", "EN");
    UpdateServerProcess server(dir / "server", catalog);
    ASSERT_TRUE(server.Started());

    std::vector<std::string> arguments = Update(server.Address());
    // `--make` limits the update to the named make, so Arvena's newer version must stay
    // uninstalled.
    arguments.insert(arguments.end(), {"--make", "calderon"});
    const CommandResult result = Cli(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Calderon/V3.00/diag.bin"));
    EXPECT_FALSE(fs::exists(product + "/Vehicles/Arvena/V10.10"));
}

TEST_F(CliTest, FailedSignInEndsWithStatusThreeAndSaysWhy)
{
    AddPackage("Arvena", "V10.10", "EN");
    UpdateServerProcess server(dir / "server", catalog);
    ASSERT_TRUE(server.Started());
    struct Case {
        std::string name;
        std::string server;
        std::string password;
        std::string message;
    };
    // Port 1 on loopback: nothing listens there.
    const Case cases[] = {
        {"wrong password", server.Address(), "wrong-password", "refused"},
        {"server down", "127.0.0.1:1", "secret99", "Cannot reach"},
    };
    // Each case leaves a trace naming it, and both must leave the card without Arvena V10.10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = Cli(Update(c.server, c.password));
        // The same status, 3, covers a refused sign-in and a server that cannot be reached; only
        // the message tells them apart.
        EXPECT_EQ(result.exitCode, 3) << result.output;
        EXPECT_THAT(result.output, HasSubstr(c.message));
        EXPECT_FALSE(fs::exists(product + "/Vehicles/Arvena/V10.10"));
    }
}

TEST_F(CliTest, UpdateGoesThroughTheProxyOfTheEnvironmentUnlessNoProxyCoversTheServer)
{
    TestCertificates certificates;
    std::string error;
    // On failure, `error` says why the certificates could not be made.
    ASSERT_TRUE(MakeTestCertificates(dir / "tls", certificates, error)) << error;
    AddPackage("Calderon", "V3.00", "EN");
    UpdateServerProcess server(dir / "server", catalog);
    UpdateServerProcess tlsServer(
        dir / "tls", catalog,
        {"--tls-cert", certificates.serverCertificate, "--tls-key", certificates.serverKey});
    const std::string log = dir / "proxy.log";
    // The Python forwarding proxy writes each request line it receives to `log`, which every case
    // compares exactly.
    ListeningProcess proxy({"python3", KORVEX_FORWARDING_PROXY, log});
    ASSERT_TRUE(server.Started() && tlsServer.Started() && proxy.Started());
    const std::string proxyUrl = "http://" + proxy.Address();
    // Sign-in, list and download each pass the proxy; over TLS it sees one tunnel only.
    const std::string forwarded = "GET http://" + server.Address() + "/WifiServer.aspx HTTP/1.1\n";
    struct Case {
        std::string name;
        std::string server;
        std::vector<std::string> environment;
        std::string proxyLog;
    };
    const Case cases[] = {
        {"http_proxy",
         server.Address(),
         {"http_proxy=" + proxyUrl, "no_proxy="},
         forwarded + forwarded + forwarded},
        {"all_proxy",
         server.Address(),
         {"http_proxy=", "all_proxy=" + proxyUrl, "no_proxy="},
         forwarded + forwarded + forwarded},
        {"https_proxy",
         "https://" + tlsServer.Address(),
         {"https_proxy=" + proxyUrl, "no_proxy="},
         "CONNECT " + tlsServer.Address() + " HTTP/1.1\n"},
        {"no_proxy names the server",
         server.Address(),
         {"http_proxy=" + proxyUrl, "no_proxy=example.org,127.0.0.1"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's install so each case must install Calderon again. Emptying
        // the log makes it hold only this run's requests.
        fs::remove_all(product + "/Vehicles/Calderon");
        WriteFile(log, "");
        std::vector<std::string> arguments;
        if (c.server.starts_with("https://")) {
            // `--cacert` goes before the update arguments, and only for https servers.
            arguments = {"--cacert", certificates.authority};
        }
        const std::vector<std::string> update = Update(c.server);
        arguments.insert(arguments.end(), update.begin(), update.end());
        const CommandResult result = Cli(arguments, c.environment);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_TRUE(fs::exists(product + "/Vehicles/Calderon/V3.00/diag.bin"));
        // The expected log has three forwarded GETs for plain HTTP, one CONNECT for TLS, and
        // nothing when no_proxy covers the server.
        EXPECT_EQ(ReadFile(log), c.proxyLog);
    }
}

TEST_F(CliTest, UpdateOverTlsTrustsOnlyAVerifiedServerAndNeverFallsBackToHttp)
{
    TestCertificates certificates;
    std::string error;
    ASSERT_TRUE(MakeTestCertificates(dir / "tls", certificates, error)) << error;
    AddPackage("Calderon", "V3.00", "EN");
    UpdateServerProcess tlsServer(
        dir / "tls", catalog,
        {"--tls-cert", certificates.serverCertificate, "--tls-key", certificates.serverKey});
    // This server presents a certificate made for another host, so the host name check must fail
    // even with the test authority.
    UpdateServerProcess otherHostServer(
        dir / "tls", catalog,
        {"--tls-cert", certificates.otherHostCertificate, "--tls-key", certificates.otherHostKey});
    UpdateServerProcess plainServer(dir / "server", catalog);
    ASSERT_TRUE(tlsServer.Started() && otherHostServer.Started() && plainServer.Started());
    const std::string notTrusted = "certificate could not be verified";
    struct Case {
        std::string name;
        std::string server;
        std::string authority; // --cacert; empty: the system's authorities
        int exitCode;
        std::string message;
    };
    // Only the first case succeeds. A plain server addressed with https, or a plain address given
    // with `--cacert`, ends with status 3 and "Cannot reach", never in a plain HTTP install.
    const Case cases[] = {
        {"the test authority", "https://" + tlsServer.Address(), certificates.authority, 0,
         "installed"},
        {"the system's authorities", "https://" + tlsServer.Address(), "", 3, notTrusted},
        {"another authority", "https://" + tlsServer.Address(), certificates.otherAuthority, 3,
         notTrusted},
        {"a certificate for another host", "https://" + otherHostServer.Address(),
         certificates.authority, 3, notTrusted},
        {"a server without TLS", "https://" + plainServer.Address(), certificates.authority, 3,
         "Cannot reach"},
        {"an authority for a plain HTTP server", plainServer.Address(), certificates.authority, 3,
         "Cannot reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(product + "/Vehicles/Calderon");
        std::vector<std::string> arguments;
        // An empty authority means no `--cacert` at all, leaving the system's authorities.
        if (!c.authority.empty()) {
            arguments = {"--cacert", c.authority};
        }
        const std::vector<std::string> update = Update(c.server);
        arguments.insert(arguments.end(), update.begin(), update.end());
        const CommandResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_THAT(result.output, HasSubstr(c.message));
        // diag.bin must exist exactly when the case expects status 0.
        EXPECT_EQ(fs::exists(product + "/Vehicles/Calderon/V3.00/diag.bin"), c.exitCode == 0);
    }
}

TEST_F(CliTest, RefusedPackageEndsWithStatusOneNamingItWhileTheOthersInstall)
{
    // Damages the package file's bytes after it was built; the magic stays, so that the
    // download passes.
    using Damage = std::function<void(std::string&)>;
    struct Case {
        std::string name;
        std::vector<std::string> serverArguments;
        Damage damage;
        std::string reason;
    };
    // In the first case, the server itself sends wrong magic and the file is untouched. The second
    // XORs byte 10 with 0x5A, which always changes it because 0x5A is nonzero. The third cuts the
    // last 30 bytes.
    const Case cases[] = {
        {"server sends no package",
         {"--fault", "arvena_V10.10_EN.Zip=wrong-magic"},
         {},
         "It could not be downloaded."},
        {"package header broken",
         {},
         [](std::string& bytes) { bytes[10] = static_cast<char>(bytes[10] ^ 0x5A); },
         "The package header is missing or damaged."},
        {"zip archive cut short",
         {},
         [](std::string& bytes) { bytes.resize(bytes.size() - 30); },
         "The package is not a readable zip archive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Catalog, installs and data folder are rebuilt for each case. Otherwise the previous
        // case's Calderon install would mean Calderon is no longer offered, and the case could not
        // check that it still installs.
        fs::remove_all(catalog);
        fs::remove_all(product + "/Vehicles/Calderon");
        fs::remove_all(product + "/Vehicles/Arvena/V10.10");
        fs::remove_all(data);
        AddPackage("Arvena", "V10.10", "EN");
        AddPackage("Calderon", "V3.00", "EN");
        // The damage is written to the catalog file before the server starts, so the server serves
        // the changed bytes.
        if (c.damage) {
            const std::string path = catalog + "/Arvena_V10.10_EN.Zip";
            std::string bytes = ReadFile(path);
            c.damage(bytes);
            WriteFile(path, bytes);
        }
        UpdateServerProcess server(dir / "server", catalog, c.serverArguments);
        ASSERT_TRUE(server.Started());

        const CommandResult result = Cli(Update(server.Address()));
        EXPECT_EQ(result.exitCode, 1) << result.output;
        // The message names the package as make, version and language, followed by the case's
        // reason.
        EXPECT_THAT(result.output, HasSubstr("arvena V10.10 EN was not installed: " + c.reason));
        EXPECT_FALSE(fs::exists(product + "/Vehicles/Arvena/V10.10"));
        // Calderon still installs: one refused package does not stop the others.
        EXPECT_TRUE(fs::exists(product + "/Vehicles/Calderon/V3.00/diag.bin"));
    }
}

TEST_F(CliTest, ReadOnlyCardIsRefusedBeforeAnythingIsWritten)
{
    // Mounts a volume of size 1m at the folder. Without the right to mount, the test is skipped
    // rather than failed.
    SmallVolume volume(dir / "ro-card", "1m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    const std::string roProduct = dir / "ro-card/Brindlemar";
    WriteFile(roProduct + "/cfg.ini", "[VERSION]\r\nSW=V01.00\r\nSN=KXREADONLY01\r\n");
    WriteVehicle(roProduct, "Arvena", "V10.02", {"EN"});
    // The card is filled in before being made read-only, so the CLI finds a valid card it cannot
    // write to.
    ASSERT_TRUE(volume.MakeReadOnly());
    AddPackage("Arvena", "V10.10", "EN");
    fs::create_directories(dir / "local");
    AddPackage("Calderon", "V3.00", "EN", dir / "local");
    UpdateServerProcess server(dir / "server", catalog);
    ASSERT_TRUE(server.Started());

    // Both an online update and a local install must be refused. The update passes its user and
    // password on the command line.
    const std::vector<std::vector<std::string>> commands = {
        {"--server", server.Address(), "update", "--serial", "KXREADONLY01", "--user", "tester",
         "--password", "secret99", "--yes"},
        {"install-local", dir / "local", "--serial", "KXREADONLY01", "--yes"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        // `--card` is prepended so the read-only volume is among the cards, and `--serial` picks
        // it.
        std::vector<std::string> arguments = {"--card", dir / "ro-card"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const CommandResult result = Cli(arguments);
        // Status 1, and neither package may reach the card.
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_THAT(result.output, HasSubstr("read-only"));
        EXPECT_FALSE(fs::exists(roProduct + "/Vehicles/Arvena/V10.10"));
        EXPECT_FALSE(fs::exists(roProduct + "/Vehicles/Calderon"));
    }
}

TEST_F(CliTest, LocalUpdateInstallsThePackagesOfAFolderAndSkipsOtherZips)
{
    const std::string local = dir / "local";
    fs::create_directories(local);
    AddPackage("Arvena", "V10.10", "EN", local);
    AddPackage("Dunmore", "V1.20", "EN", local);
    // Starts with the zip signature but is no package. It is skipped with a message, and the run
    // still ends with status 0.
    WriteFile(local + "/notes.zip", "PK\x03\x04 not a package");

    const CommandResult result = Cli({"install-local", local, "--yes"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("Skipping notes.zip"));
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Arvena/V10.10/diag.bin"));
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Dunmore/V1.20/EN.DAT"));
    // EN.DAT and cfg_en.ini come from the package's EN language.
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Dunmore/V1.20/cfg_en.ini"));
}

TEST_F(CliTest, LocalUpdateRefusesPackagesThatDoNotFitTheCardAsThePageDoes)
{
    SmallVolume volume(dir / "small-card", "1m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    const std::string smallProduct = dir / "small-card/Brindlemar";
    WriteFile(smallProduct + "/cfg.ini", "[VERSION]\r\nSW=V01.00\r\nSN=KXSMALL00001\r\n");
    const std::string local = dir / "local";
    const std::string tree = dir / "trees/big";
    WriteVehicle(tree, "Bigmake", "V1.00", {"EN"});
    // 3 << 20 is 3 MiB of zeros, three times the 1m volume, so the unpacked package cannot fit on
    // the card.
    WriteFile(tree + "/Vehicles/Bigmake/V1.00/maps.bin", std::string(3 << 20, '\0'));
    fs::create_directories(local);
    MakePackage(tree, local + "/Bigmake_V1.00_EN.Zip", "EN", "[VER_INFO]\r\ntitle=Big\r\n");

    const CommandResult result = Cli({"--card", dir / "small-card", "install-local", local,
                                      "--serial", "KXSMALL00001", "--yes"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr("Not enough space"));
    // The space check comes before any write, so not even the Vehicles folder is created.
    EXPECT_FALSE(fs::exists(smallProduct + "/Vehicles"));
}

TEST_F(CliTest, LocalUpdateVerifiesUnlessToldNotToAndRefusesACardAnotherRunHolds)
{
    const std::string local = dir / "local";
    fs::create_directories(local);
    AddPackage("Arvena", "V10.10", "EN", local);
    {
        // Holding the lock on the product folder stands in for another run working on the card.
        // The lock ends with this scope, before the runs below.
        const platform::FolderLock otherRun(product);
        ASSERT_TRUE(otherRun.Held());
        const CommandResult refused = Cli({"install-local", local, "--yes"});
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_THAT(refused.output, HasSubstr("Another update of this card is running"));
        EXPECT_FALSE(fs::exists(product + "/Vehicles/Arvena/V10.10"));
    }
    const CommandResult verified = Cli({"install-local", local, "--yes"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    // Verification is on by default and is reported as "verifying"; `--no-verify` drops that step.
    EXPECT_THAT(verified.output, HasSubstr("verifying"));
    const CommandResult unverified = Cli({"install-local", local, "--yes", "--no-verify"});
    EXPECT_EQ(unverified.exitCode, 0) << unverified.output;
    EXPECT_THAT(unverified.output, Not(HasSubstr("verifying")));
    // Installing the same package twice in a row succeeds both times with status 0.
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Arvena/V10.10/diag.bin"));
}

TEST_F(CliTest, InstallKilledAtAnyMomentIsRepairedByTheNextRun)
{
    const std::string tree = dir / "tree/";
    WriteFile(tree + "Vehicles/Arvena/ICON.BMP", "BM");
    WriteFile(tree + "Vehicles/Arvena/V10.20/diag.bin", "diag");
    WriteFile(tree + "Vehicles/Arvena/V10.20/cfg_en.ini", "[VER_INFO]\r\n");
    // 600 files of 4000 bytes each make the install last long enough to be killed partway through.
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i) {
        // Each file's bytes are seeded with its index, so any file can be rebuilt for comparison,
        // as f7 is below.
        WriteFile(tree + "Vehicles/Arvena/V10.20/data/f" + std::to_string(i),
                  RandomBytes(4000, static_cast<unsigned>(i)));
    }
    const std::string local = dir / "local";
    MakePackage(tree, local + "/Arvena_V10.20_EN.zip", "EN", "[VER_INFO]\r\n");
    // The program is started directly with fork and execl instead of through Cli, so the test can
    // kill it mid-run.
    const std::string program = std::string(std::getenv("KORVEX_TEST_BIN_DIR")) + "/korvex-cli";
    const std::string version = product + "/Vehicles/Arvena/V10.20";

    // Each run is killed later than the one before, on the card the one before left.
    for (int delay = 10; delay <= 400; delay += 30) {
        // The delays are 10, 40, ... 400 ms, i.e. 14 runs, because (400 - 10) / 30 + 1 = 14.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child discards its standard output and error. _exit(127) is reached only if
            // execl fails.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), "--card", card.c_str(), "--data-dir",
                  data.c_str(), "install-local", local.c_str(), "--yes", nullptr);
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // SIGKILL gives the program no chance to clean up. Waiting for the child keeps the next
        // run from overlapping it.
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);

        const CommandResult inventory = Cli({"inventory"});
        // A version that inventory lists must be complete: once V10.20 appears, all 600 data files
        // must be there.
        if (inventory.output.find("V10.20") != std::string::npos) {
            int files = 0;
            for (const auto& item : fs::directory_iterator(version + "/data")) {
                files += item.is_regular_file() ? 1 : 0;
            }
            EXPECT_EQ(files, kFiles) << "killed after " << delay << " ms: listed, yet incomplete";
        }
    }
    // After the killed runs, a normal run must repair the card and finish the install.
    const CommandResult rerun = Cli({"install-local", local, "--yes"});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_THAT(Cli({"inventory"}).output, HasSubstr("V10.20"));
    EXPECT_EQ(ReadFile(version + "/data/f7"), RandomBytes(4000, 7));
    // No work file or folder whose name starts with .korvex may remain anywhere under the product
    // folder.
    for (const auto& item : fs::recursive_directory_iterator(product)) {
        EXPECT_FALSE(item.path().filename().string().starts_with(".korvex")) << item.path();
    }
}

TEST_F(CliTest, DeletionRemovesOneLanguageOnlyWithConsent)
{
    WriteVehicle(product, "Arvena", "V10.02", {"EN", "DE"});
    const std::string version = product + "/Vehicles/Arvena/V10.02/";
    WriteFile(version + "ROADEN.DAT", "English road data");
    // The make is upper case and the language lower case, yet they must match the card's Arvena
    // and EN.
    const std::vector<std::string> deletion = {"delete", "--make",     "ARVENA", "--version",
                                               "V10.02", "--language", "en"};

    // Without `--yes`, the command ends with status 2, mentions `--yes`, and deletes nothing.
    const CommandResult unasked = Cli(deletion);
    EXPECT_EQ(unasked.exitCode, 2) << unasked.output;
    EXPECT_THAT(unasked.output, HasSubstr("--yes"));
    EXPECT_TRUE(fs::exists(version + "ROADEN.DAT"));
    EXPECT_TRUE(fs::exists(version + "cfg_en.ini"));

    std::vector<std::string> confirmed = deletion;
    confirmed.push_back("--yes");
    const CommandResult result = Cli(confirmed);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Only the EN files go: ROADEN.DAT and cfg_en.ini. The DE config and the shared diag.bin stay.
    EXPECT_FALSE(fs::exists(version + "ROADEN.DAT"));
    EXPECT_FALSE(fs::exists(version + "cfg_en.ini"));
    EXPECT_TRUE(fs::exists(version + "cfg_de.ini"));
    EXPECT_TRUE(fs::exists(version + "diag.bin"));

    // Repeating the deletion reports "not installed" with status 1.
    const CommandResult gone = Cli(confirmed);
    EXPECT_EQ(gone.exitCode, 1) << gone.output;
    EXPECT_THAT(gone.output, HasSubstr("not installed"));
}

TEST_F(CliTest, UsageErrorsEndWithStatusTwo)
{
    // Covers no command, an unknown command, an update without `--user`, a password the CLI
    // rejects as "short", and a deletion of the make TolvaDisplay that the CLI rejects.
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"no-such-command"},
        {"update", "--password", "secret99"},
        {"update", "--user", "tester", "--password", "short", "--yes"},
        {"delete", "--make", "TolvaDisplay", "--version", "V1", "--language", "EN", "--yes"},
    };
    for (const auto& command : commands) {
        const CommandResult result = Cli(command);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(command) << result.output;
    }
    // `--help` is not a usage error. It ends with status 0 and its text mentions KORVEX_PASSWORD.
    EXPECT_EQ(Cli({"update", "--help"}).exitCode, 0);
    EXPECT_THAT(Cli({"update", "--help"}).output, HasSubstr("KORVEX_PASSWORD"));
}

} // namespace
} // namespace korvex::test
