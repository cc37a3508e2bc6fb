// korvex-cli --json: each command's document, parsed from standard output, which holds it
// alone while the text for people goes to standard error.

#include "cli_fixture.h"
#include "update_server_process.h"

#include <filesystem>

#include <gmock/gmock.h>

namespace korvex::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// True when the document holds no raw control character, DEL and the C1 controls included:
// a terminal showing it obeys none. Its one line end is allowed.
bool HasNoRawControls(std::string text)
{
    // Only one trailing newline is dropped, so a document ending in its single line end passes,
    // while any other newline, including a second trailing one, still fails as a byte below 0x20.
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // At the last byte `next` is 0, so a lone 0xC2 at the end is not counted as a C1 control
        // and the lookahead never reads past the string.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return false;
        }
    }
    return true;
}

// The JSON escaping must keep raw escape and C1 bytes off standard output, yet the values parsed
// back must equal the original strings.
TEST_F(CliTest, JsonListsCardsAndInventoryWithHostileTextEscaped)
{
    // A second card whose serial holds a terminal escape, mounted on a folder whose name holds
    // one too, a C1 control and a byte that is no UTF-8 at all.
    const std::string hostile = dir / "hostile\x1b]0;\xc2\x9b\xff";
    // This cfg.ini gives the second card the serial KX followed by an escape sequence.
    WriteFile(hostile + "/Brindlemar/cfg.ini", "[VERSION]\r\nSW=V01.00\r\nSN=KX\x1b[2J\r\n");
    // Adds Calderon to the fixture's card, which already holds arvena V10.02 EN. The languages are
    // given as EN, DE, but the document below lists them sorted.
    WriteVehicle(product, "Calderon", "V3.00", {"EN", "DE"});

    // `--card` adds the hostile folder as a second card next to the fixture's, so two cards are
    // expected.
    const JsonResult cards = CliJson({"--card", hostile, "cards"});
    // A discarded value means standard output did not parse as one JSON document, so nothing after
    // it would mean anything.
    ASSERT_FALSE(cards.document.is_discarded()) << cards.stdoutText;
    EXPECT_EQ(cards.exitCode, 0) << cards.stderrText;
    // exit_status in the document mirrors the process exit code.
    EXPECT_EQ(cards.document["exit_status"], 0);
    EXPECT_TRUE(HasNoRawControls(cards.stdoutText)) << cards.stdoutText;
    std::vector<std::string> serials;
    std::vector<std::string> mountPoints;
    for (const json& card : cards.document["cards"]) {
        // Once parsed, the serial holds the raw escape again, since only its printed form was
        // escaped.
        serials.push_back(card["serial"]);
        mountPoints.push_back(card["mount_point"]);
        EXPECT_EQ(card["read_only"], false);
        EXPECT_TRUE(card["free_bytes"].is_number_unsigned()) << card;
    }
    // The order of the cards is not fixed, hence the unordered match.
    EXPECT_THAT(serials, UnorderedElementsAre("KXTEST000001", "KX\x1b[2J"));
    // The byte that is no UTF-8 reads as U+FFFD.
    EXPECT_THAT(mountPoints,
                UnorderedElementsAre(card + "/", dir / "hostile\x1b]0;\xc2\x9b\xef\xbf\xbd/"));

    // Without `--card` only the fixture's card is seen, and `--serial` selects it.
    const JsonResult inventory = CliJson({"inventory", "--serial", "KXTEST000001"});
    ASSERT_FALSE(inventory.document.is_discarded()) << inventory.stdoutText;
    EXPECT_EQ(inventory.exitCode, 0) << inventory.stderrText;
    EXPECT_EQ(inventory.document["card"]["serial"], "KXTEST000001");
    EXPECT_EQ(inventory.document["device_software"]["version"], "V01.00");
    // Makes come lowercased and alphabetically ordered, with their languages sorted (DE before
    // EN).
    EXPECT_EQ(inventory.document["installed"], json::parse(R"([
        {"make": "arvena", "version": "V10.02", "languages": ["EN"]},
        {"make": "calderon", "version": "V3.00", "languages": ["DE", "EN"]}])"));
    // The table for people shares no stream with the JSON, so it must appear on standard error.
    EXPECT_THAT(inventory.stderrText, HasSubstr("calderon")) << "the table went to stderr";
}

TEST_F(CliTest, JsonDryRunListsTheOffersAndChangesNothing)
{
    AddPackage("Arvena", "V10.10", "EN");
    AddPackage("Calderon", "V3.00", "EN");
    UpdateServerProcess server(dir / "server", catalog);
    ASSERT_TRUE(server.Started());
    // Builds the fixture's update arguments for the given password and appends `--dry-run`, so the
    // two runs below differ only in the password.
    const auto dryRun = [&](const std::string& password) {
        std::vector<std::string> arguments = Update(server.Address(), password);
        arguments.push_back("--dry-run");
        return CliJson(arguments);
    };

    const JsonResult result = dryRun("secret99");
    ASSERT_FALSE(result.document.is_discarded()) << result.stdoutText;
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_EQ(result.document["command"], "update");
    EXPECT_EQ(result.document["dry_run"], true);
    EXPECT_EQ(result.document["card"]["serial"], "KXTEST000001");
    // arvena is offered V10.10 over the installed V10.02. calderon has `installed` null because
    // the card holds none.
    EXPECT_EQ(result.document["offers"], json::parse(R"([
        {"make": "arvena", "language": "EN", "installed": "V10.02", "offered": "V10.10"},
        {"make": "calderon", "language": "EN", "installed": null, "offered": "V3.00"}])"));
    // A dry run downloads and installs nothing, so `packages` is an empty array rather than
    // missing.
    EXPECT_EQ(result.document["packages"], json::array());
    EXPECT_FALSE(fs::exists(product + "/Vehicles/Arvena/V10.10"));
    EXPECT_FALSE(fs::exists(product + "/Vehicles/Calderon"));
    // Even the data folder's DownLoad folder must not be created by a dry run.
    EXPECT_FALSE(fs::exists(data + "/DownLoad")) << "the software list went to the download folder";
    // Any entry left in the download cache is a leftover temporary file; the loop fails once per
    // entry and names it.
    for (const auto& entry : fs::directory_iterator(dir / "cache/korvex-updater")) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }

    // With a wrong password, sign-in fails before any list is fetched: offers stay empty and the
    // status is 3.
    const JsonResult refused = dryRun("wrong-password");
    ASSERT_FALSE(refused.document.is_discarded()) << refused.stdoutText;
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.document["exit_status"], 3);
    EXPECT_EQ(refused.document["offers"], json::array());
    EXPECT_THAT(refused.stderrText, HasSubstr("refused"));
}

TEST_F(CliTest, JsonUpdateGivesEachPackagesOutcome)
{
    AddPackage("Arvena", "V10.10", "EN");
    AddPackage("Calderon", "V3.00", "EN");
    // The fault option makes the server send the Arvena package with wrong magic, so that package
    // fails while Calderon installs.
    UpdateServerProcess server(dir / "server", catalog,
                               {"--fault", "arvena_V10.10_EN.Zip=wrong-magic"});
    ASSERT_TRUE(server.Started());

    const JsonResult result = CliJson(Update(server.Address()));
    ASSERT_FALSE(result.document.is_discarded()) << result.stdoutText;
    // Status 1 marks a run where one package failed and the other was installed.
    EXPECT_EQ(result.exitCode, 1) << result.stderrText;
    EXPECT_EQ(result.document["exit_status"], 1);
    EXPECT_EQ(result.document["dry_run"], false);
    // `file` is null for downloaded packages; it names the source only for local installs, as the
    // next test shows.
    EXPECT_EQ(result.document["packages"], json::parse(R"([
        {"name": "arvena", "version": "V10.10", "language": "EN", "file": null,
         "status": "failed", "reason": "It could not be downloaded."},
        {"name": "calderon", "version": "V3.00", "language": "EN", "file": null,
         "status": "installed", "reason": null}])"));
    EXPECT_TRUE(fs::exists(product + "/Vehicles/Calderon/V3.00/diag.bin"));
}

TEST_F(CliTest, JsonLocalInstallAndDeletionGiveEachPackagesOutcome)
{
    const std::string local = dir / "local";
    fs::create_directories(local);
    AddPackage("Dunmore", "V1.20", "EN", local);
    // The file starts with the zip signature but is no package. It is reported under `skipped`
    // with a reason instead of failing the run.
    WriteFile(local + "/notes.zip", "PK\x03\x04 not a package");

    const JsonResult installed = CliJson({"install-local", local, "--yes"});
    ASSERT_FALSE(installed.document.is_discarded()) << installed.stdoutText;
    EXPECT_EQ(installed.exitCode, 0) << installed.stderrText;
    EXPECT_EQ(installed.document["skipped"],
              json::parse(R"([{"file": "notes.zip", "reason": "not a package"}])"));
    // For a local install, `name` keeps the file's spelling Dunmore, `version` and `language` are
    // null, and `file` names the source zip.
    EXPECT_EQ(installed.document["packages"], json::parse(R"([
        {"name": "Dunmore", "version": null, "language": null, "file": "Dunmore_V1.20_EN.Zip",
         "status": "installed", "reason": null}])"));

    // Make and language are written in other cases than on the card; the outcome reports them as
    // dunmore and EN.
    const std::vector<std::string> deletion = {"delete", "--make",     "dunmore", "--version",
                                               "V1.20",  "--language", "en",      "--yes"};
    const JsonResult deleted = CliJson(deletion);
    ASSERT_FALSE(deleted.document.is_discarded()) << deleted.stdoutText;
    EXPECT_EQ(deleted.exitCode, 0) << deleted.stderrText;
    EXPECT_EQ(deleted.document["packages"], json::parse(R"([
        {"name": "dunmore", "version": "V1.20", "language": "EN", "file": null,
         "status": "deleted", "reason": null}])"));

    // Repeating the deletion finds nothing to delete, giving status 1 with an empty package list.
    const JsonResult gone = CliJson(deletion);
    ASSERT_FALSE(gone.document.is_discarded()) << gone.stdoutText;
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.document["exit_status"], 1);
    EXPECT_EQ(gone.document["packages"], json::array());
}

} // namespace
} // namespace korvex::test
