// korvex-cli against a server whose software list is hostile: names that lead out of their
// folders, control codes, names no card can hold, random bytes, more entries than are kept.
#include "cli_fixture.h"
#include "support/random_bytes.h"
#include "update_server_process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <gmock/gmock.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every file and folder below `root`, except below the folders that may change: the data
// folder, the card, the server's and the unpacking folders.
std::set<std::string> FilesOutside(const fs::path& root, const std::vector<std::string>& allowed)
{
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string path = it->path().string();
        const bool mayChange =
            std::any_of(allowed.begin(), allowed.end(), [&path](const std::string& folder) {
                // Matching against folder + "/" keeps a sibling such as "data2" from counting as
                // inside "data".
                return path == folder || path.starts_with(folder + "/");
            });
        if (mayChange) {
            // An allowed folder is neither entered nor recorded, so its contents can change
            // freely.
            it.disable_recursion_pending();
        } else {
            paths.insert(path);
        }
    }
    return paths;
}

// Each call to the helper starts its own server process, which lives only for that call.
class HostileListTest : public CliTest {
protected:
    // Serves `list` as the software list, runs an update (of Arvena only when `arvenaOnly`),
    // and checks what every run must hold: it ends in time with status 0, writes nothing
    // outside the data folder and the card, saves the list unchanged and prints no control
    // code. Returns the output.
    std::string UpdateWithList(const std::string& list, bool arvenaOnly = false)
    {
        const std::string listFile = dir / "list.txt";
        WriteFile(listFile, list);
        // The traversal entries aim at this folder, and it must stay empty.
        fs::create_directories(dir / "outside");
        const std::vector<std::string> allowed = {data, card, dir / "server", dir / "cache"};
        // A snapshot of everything outside the allowed folders, compared after the run.
        const std::set<std::string> before = FilesOutside(dir.Path(), allowed);
        UpdateServerProcess server(dir / "server", catalog, {"--list-file", listFile});
        EXPECT_TRUE(server.Started());

        std::vector<std::string> arguments = Update(server.Address());
        if (arvenaOnly) {
            arguments.insert(arguments.end(), {"--make", "arvena"});
        }
        const auto start = std::chrono::steady_clock::now();
        const CommandResult result = Cli(arguments);
        // The 60-second bound makes a list that stalls or loops the program fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(FilesOutside(dir.Path(), allowed), before);
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
        // The saved list must equal the served one byte for byte, even when it is random bytes.
        EXPECT_EQ(ReadFile(data + "/DownLoad/SoftInfo.txt"), list);
        std::set<std::string> makes;
        for (const auto& make : fs::directory_iterator(product + "/Vehicles")) {
            makes.insert(make.path().filename().string());
        }
        // Only Arvena may appear under Vehicles, so no entry of the list may create another make
        // folder.
        EXPECT_EQ(makes, std::set<std::string>{"Arvena"});
        EXPECT_THAT(result.output, Not(HasSubstr("\x1b")));
        return result.output;
    }
};

TEST_F(HostileListTest, EntriesThatAreNoSafeNamesAreIgnoredAndTheRestInstalls)
{
    AddPackage("Arvena", "V10.10", "EN");
    const std::string outside = dir / "outside";
    const std::string escape = "../../outside/evil";
    const std::string good = "Arvena,V10.10,EN;";
    // Each hostile part is followed by the good Arvena entry, which must still install.
    const std::pair<std::string, std::string> cases[] = {
        {"traversal in the make", escape + ",V9.99,EN;"},
        {"traversal in the version", "Arvena,../../../../../outside,EN;"},
        {"traversal in the language", "Arvena,V10.10,../../../outside;"},
        {"absolute make", outside + "/abs,V9.99,EN;"},
        {"escape sequences", "\x1b[2J\x1b[41mFAKE\x1b[0m,V9.99,EN;"},
        {"carriage return", "Arvena\rCalderon,V9.99,EN;"},
        {"characters a card cannot hold", "Arv:ena,V9.99,EN;Arvena,V9*,EN;"},
        {"over-long fields",
         std::string(65, 'A') + ",V1,EN;Arvena," + std::string(17, '9') + ",EN;"},
    };
    for (const auto& [what, hostile] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(product + "/Vehicles/Arvena/V10.10");
        const std::string output = UpdateWithList(hostile + good);
        // Entries end with ';', so the count of ';' in the hostile part is the number ignored: 1
        // in most cases, 2 in the cases holding two entries.
        const int ignored = static_cast<int>(std::count(hostile.begin(), hostile.end(), ';'));
        EXPECT_THAT(output,
                    HasSubstr(ignored == 1 ? "1 entry of the server's list was ignored"
                                           : "2 entries of the server's list were ignored"));
        EXPECT_TRUE(fs::exists(product + "/Vehicles/Arvena/V10.10/diag.bin")) << output;
    }
}

TEST_F(HostileListTest, RandomBytesAndHugeListsEndInTimeWithAClearStatus)
{
    AddPackage("Arvena", "V10.10", "EN");
    std::string huge = "Arvena,V10.10,EN;";
    // Arvena plus 180000 made-up entries gives 180001, past the 100000 kept. Arvena comes first,
    // so it is among those kept.
    for (int i = 0; i < 180000; ++i) {
        huge += "M" + std::to_string(i) + ",V1,EN;";
    }
    // 200 KiB of random bytes seeded with 15. Many entries are ignored, yet the run still ends
    // with status 0.
    EXPECT_THAT(UpdateWithList(RandomBytes(200 * 1024, 15)),
                HasSubstr("entries of the server's list were ignored"));
    // `arvenaOnly` limits the update to Arvena, so exactly one package is counted: "1 of 1
    // installed".
    const std::string output = UpdateWithList(huge, true);
    EXPECT_THAT(output, HasSubstr("more than 100000 entries; only the first 100000 were kept"));
    EXPECT_THAT(output, HasSubstr("Update finished. 1 of 1 installed."));
}

TEST_F(HostileListTest, ControlCodesFromTheCardArePrintedAsPlainCharacters)
{
    // The make name holds escape sequences, a BEL, a DEL and the two-byte C1 sequence 0xC2 0x9B.
    WriteVehicle(product,
                 "\x1b[2j\x1b]0;title\x07"
                 "fake\x7f\xc2\x9b",
                 "V1.00", {"EN"});
    const CommandResult inventory = Cli({"inventory"});
    EXPECT_THAT(inventory.output, HasSubstr("?[2j?]0;title?fake??"));
    const CommandResult unknown = Cli({"inventory", "--serial", "\x1b[31mX"});
    // A serial that matches no card is quoted in the message with its escape replaced by '?'.
    EXPECT_THAT(unknown.output, HasSubstr("\"?[31mX\""));
    for (const CommandResult& result : {inventory, unknown}) {
        EXPECT_THAT(result.output, Not(HasSubstr("\x1b")));
        EXPECT_THAT(result.output, Not(HasSubstr("\x7f")));
    }
}

} // namespace
} // namespace korvex::test
