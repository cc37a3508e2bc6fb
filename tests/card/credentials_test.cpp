/*
 * Tests the remembered sign-in kept in cookie.dat in the data folder. The file holds the name, CR
 * LF, and the password, without a trailing line break. BuildCredentialsRecord converts the name
 * and password to a code page and cuts the record to kCredentialsRecordSize bytes without
 * splitting a character. ParseCredentialsRecord splits at the first CR LF and converts back to
 * UTF-8. Save and load work through these, with a CGlobalData as the source and the target.
 */
#include "card/credentials.h"

#include "core/global_data.h"
#include "platform/code_page.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using platform::kCodePageChinese;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string Repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST(CredentialsTest, SavedFileHoldsNameLineBreakPasswordAndReadsBack)
{
    TempDir temp;
    CGlobalData data;
    data.dataDir = temp / "data/";
    fs::create_directory(data.dataDir);
    data.rememberedUser = "mechanic";
    data.rememberedPassword = "s3cret pass";
    ASSERT_TRUE(SaveCredentials(data));
    EXPECT_EQ(ReadFile(data.dataDir + "cookie.dat"), "mechanic\r\ns3cret pass");

    CGlobalData loaded;
    loaded.dataDir = data.dataDir;
    LoadCredentials(loaded);
    EXPECT_EQ(loaded.rememberedUser, "mechanic");
    EXPECT_EQ(loaded.rememberedPassword, "s3cret pass");
}

TEST(CredentialsTest, FileIsOwnerOnlyReplacedWholeAndNeverInTheCurrentFolder)
{
    TempDir temp;
    CGlobalData data;
    data.dataDir = temp / "data/";
    WriteFile(data.dataDir + "cookie.dat", "old name with a much longer text\r\nold password");
    // The old file is longer than the new record and readable by others, so the checks below show
    // that it is replaced whole and that its mode is reset.
    fs::permissions(data.dataDir + "cookie.dat", fs::perms(0644));
    const fs::path before = fs::current_path();
    fs::current_path(temp.Path());
    data.rememberedUser = "new";
    data.rememberedPassword = "pw";
    const bool saved = SaveCredentials(data);
    fs::current_path(before);

    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadFile(data.dataDir + "cookie.dat"), "new\r\npw");
    // Masking with 07777 drops the file type bits, leaving only the permission bits to compare
    // with 0600.
    struct stat info {};
    ASSERT_EQ(stat((data.dataDir + "cookie.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(temp / "cookie.dat"));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.dataDir), fs::directory_iterator()), 1);
}

TEST(CredentialsTest, SaveFailsWithoutAUsableDataFolder)
{
    TempDir temp;
    CGlobalData data;
    data.rememberedUser = "user";
    // With no data folder set, saving fails. A folder that does not exist is not created.
    EXPECT_FALSE(SaveCredentials(data)); // no data folder
    data.dataDir = temp / "missing/";
    EXPECT_FALSE(SaveCredentials(data));
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(CredentialsTest, LoadLeavesFieldsAloneWithoutFileOrLineBreak)
{
    TempDir temp;
    CGlobalData data;
    data.dataDir = temp / "";
    data.rememberedUser = "kept";
    LoadCredentials(data); // no file
    EXPECT_EQ(data.rememberedUser, "kept");

    // A file with no CR LF is rejected, so the fields keep their earlier values.
    WriteFile(temp / "cookie.dat", "nameonly");
    LoadCredentials(data);
    EXPECT_EQ(data.rememberedUser, "kept");
    EXPECT_EQ(data.rememberedPassword, "");
}

TEST(CredentialsTest, LoadReadsNoMoreThanARecord)
{
    TempDir temp;
    WriteFile(temp / "cookie.dat", "user\r\n" + std::string(60, 'p'));
    CGlobalData data;
    data.dataDir = temp / "";
    LoadCredentials(data);
    EXPECT_EQ(data.rememberedUser, "user");
    // 6 bytes of "user\r\n" plus 42 of password make 48, so loading reads at most one 48-byte
    // record.
    EXPECT_EQ(data.rememberedPassword, std::string(42, 'p'));
}

TEST(CredentialsTest, RecordKeepsFortyEightBytesCuttingThePassword)
{
    const std::string password = "0123456789abcdefghijklmnopqrstuvwxyzABCD"; // 40 characters
    // 10 name bytes plus CR LF leave 36 of the 48 for the password. A 60-byte name is cut to 46 so
    // that the CR LF still fits, and the password is dropped entirely.
    EXPECT_EQ(BuildCredentialsRecord("tenletters", password, 1252),
              "tenletters\r\n" + password.substr(0, 36));
    EXPECT_EQ(BuildCredentialsRecord(std::string(60, 'n'), "pw", 1252),
              std::string(46, 'n') + "\r\n");
}

struct CutCase {
    const char* what;
    std::string user;
    std::string password;
    std::string expected; // in code page 936
};

TEST(CredentialsTest, RecordIsCutBeforeACharacterThatWouldNotFitWhole)
{
    const std::string zhong = "\xE4\xB8\xAD"; // U+4E2D, two bytes in code page 936
    const std::string zhongAnsi = "\xD6\xD0";
    // 24 two-byte characters make 48 bytes, but CR LF leaves room for 46, so 23 fit. After "a", 45
    // bytes are left, so 22 characters fit and one byte goes unused. In the password case, 12
    // bytes of name and line break leave 36; "x" plus 17 characters fills 35, so no half character
    // is written.
    const std::vector<CutCase> cases = {
        {"name of 24 two-byte characters", Repeat(zhong, 24), "", Repeat(zhongAnsi, 23) + "\r\n"},
        {"odd byte left for the name", "a" + Repeat(zhong, 23), "",
         "a" + Repeat(zhongAnsi, 22) + "\r\n"},
        {"odd byte left for the password", "tenletters", "x" + Repeat(zhong, 20),
         "tenletters\r\nx" + Repeat(zhongAnsi, 17)},
        {"everything fits", zhong, zhong + "1", zhongAnsi + "\r\n" + zhongAnsi + "1"},
    };
    for (const CutCase& c : cases) {
        const std::string record = BuildCredentialsRecord(c.user, c.password, kCodePageChinese);
        EXPECT_EQ(record, c.expected) << c.what;
        // Every record fits, and parsing it back gives a prefix of the original name and password.
        EXPECT_LE(record.size(), kCredentialsRecordSize) << c.what;
        const auto parsed = ParseCredentialsRecord(record, kCodePageChinese);
        ASSERT_TRUE(parsed.has_value()) << c.what;
        EXPECT_TRUE(c.user.starts_with(parsed->user)) << c.what;
        EXPECT_TRUE(c.password.starts_with(parsed->password)) << c.what;
    }
}

TEST(CredentialsTest, ParseSplitsAtTheFirstLineBreak)
{
    const auto parsed = ParseCredentialsRecord("\xD6\xD0\r\npass\r\nword", kCodePageChinese);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->user, "\xE4\xB8\xAD");
    // Only the first CR LF splits the record; later ones stay in the password. A bare LF gives no
    // result at all.
    EXPECT_EQ(parsed->password, "pass\r\nword");
    EXPECT_FALSE(ParseCredentialsRecord("user\npassword", kCodePageChinese).has_value());
}

} // namespace
} // namespace korvex
