/*
 * Checks the INI profile functions in platform/ini_file.h: reading strings and integers with a
 * default, and writing a single key. Read tests run a table of file contents through
 * ReadProfileString or ReadProfileInt. Write tests compare the exact file bytes after
 * WriteProfileString and then read the value back. Further tests cover writes refused because they
 * would inject structure, failures on unreadable or unwritable paths, and kept permissions with no
 * temporary file left behind.
 */
#include "platform/ini_file.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// section and key are passed exactly as written, and expected is the string returned when
// "default" is the fallback.
struct ReadCase {
    const char* name;
    const char* content; // nullptr: the file does not exist
    const char* section;
    const char* key;
    const char* expected;
};

// Every test uses the single file cfg.ini in its own temporary folder; FolderContent lists that
// folder to prove that no extra file appeared.
class IniFileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir_ / "cfg.ini"; }
    void Write(std::string_view bytes) const { WriteFile(Path(), bytes); }
    std::vector<FolderEntry> FolderContent() const
    {
        std::vector<FolderEntry> entries;
        ListFolder(dir_.Path().string(), entries);
        return entries;
    }

    TempDir dir_;
};

TEST_F(IniFileTest, ReadsValuesAsAWindowsProgramSeesThem)
{
    // Blanks around names and values are trimmed, and one pair of matching quotes is stripped
    // while the text inside them is kept. A semicolon starts a comment only at the start of a
    // line. The first matching key in the first matching section wins, so a key in a later section
    // of the same name is never seen. CR, LF and CR LF endings and a leading UTF-8 byte order mark
    // are all accepted, and value bytes come back unconverted.
    const ReadCase cases[] = {
        {"missing file", nullptr, "CFG_INFO", "language", "default"},
        {"missing section", "[VERSION]\r\nSW=V02.00\r\n", "CFG_INFO", "language", "default"},
        {"missing key", "[CFG_INFO]\r\nother=1\r\n", "CFG_INFO", "language", "default"},
        {"empty value is present", "[CFG_INFO]\r\nlanguage=\r\n", "CFG_INFO", "language", ""},
        {"plain value", "[CFG_INFO]\r\nlanguage=en\r\n", "CFG_INFO", "language", "en"},
        {"blanks around names and value", "  [ CFG_INFO ]  \r\n\t language \t=  en us \t\r\n",
         "CFG_INFO", "language", "en us"},
        {"names ignore case", "[cfg_info]\nLANGUAGE=de\n", "CFG_INFO", "language", "de"},
        {"double quotes", "[S]\nk= \" a b \" \n", "S", "k", " a b "},
        {"single quotes", "[S]\nk='x'\n", "S", "k", "x"},
        {"unmatched quote kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
        {"mixed quotes kept", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"lone quote kept", "[S]\nk=\"\n", "S", "k", "\""},
        {"empty quotes", "[S]\nk=\"\"\n", "S", "k", ""},
        {"value with equals", "[S]\nk=a=b\n", "S", "k", "a=b"},
        {"value keeps semicolon", "[S]\nk=1 ; note\n", "S", "k", "1 ; note"},
        {"first duplicate key wins", "[S]\nk=first\nk=second\n", "S", "k", "first"},
        {"only the first of duplicate sections", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "default"},
        {"first duplicate section wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        {"comment line", "[S]\n;k=commented\n", "S", "k", "default"},
        {"indented comment line", "[S]\n  ; k=commented\nk=real\n", "S", "k", "real"},
        {"key without equals", "[S]\nk\n", "S", "k", "default"},
        {"key before any section", "k=1\n[S]\n", "S", "k", "default"},
        {"key of another section", "[A]\nk=1\n[S]\nx=2\n", "S", "k", "default"},
        {"text after the closing bracket", "[S] ; main\nk=1\n", "S", "k", "1"},
        {"open bracket only is no section", "[S\nk=1\n", "S", "k", "default"},
        {"CR LF file", "[A]\r\nx=1\r\n[S]\r\nk=crlf\r\n", "S", "k", "crlf"},
        {"LF file", "[A]\nx=1\n[S]\nk=lf\n", "S", "k", "lf"},
        {"CR file", "[A]\rx=1\r[S]\rk=cr\r", "S", "k", "cr"},
        {"last line without line ending", "[S]\nk=end", "S", "k", "end"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[S]\r\nk=bom\r\n", "S", "k", "bom"},
        {"lookup names are trimmed", "[S]\nk=1\n", " S ", " k ", "1"},
        {"code page bytes pass through", "[VER_INFO]\ntitle=\xB1\xBC\xB3\xDB\n", "VER_INFO",
         "title", "\xB1\xBC\xB3\xDB"},
        {"empty file", "", "S", "k", "default"},
    };
    // Each row removes the file first, so a row without content sees a missing file and not the
    // previous row's file.
    for (const ReadCase& c : cases) {
        std::filesystem::remove(Path());
        if (c.content != nullptr) {
            Write(c.content);
        }
        EXPECT_EQ(ReadProfileString(Path(), c.section, c.key, "default"), c.expected) << c.name;
    }
}

TEST_F(IniFileTest, ReadsIntegersLikeTheWindowsParser)
{
    // Parsing strips the quotes, skips leading blanks, takes an optional sign, then 0x hex or
    // decimal digits, and stops at the first other character. A leading zero does not mean octal,
    // and 0x without digits gives 0. Values wrap to 32 bits, so 4294967295 reads as -1 and
    // 2147483648 as the smallest int. A sign separated from its digits gives 0.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"12", 12},
        {" -12abc", -12},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"0x", 0},
        {"0xG", 0},
        {"\"21\"", 21},
        {"007", 7},
        {"4294967295", -1},
        {"2147483648", -2147483647 - 1},
        {"- 5", 0},
    };
    for (const auto& c : cases) {
        // The -1 default never appears in this table, because the key is present even when its
        // value holds no digits.
        Write(std::string("[VER_INFO]\r\narea=") + c.value + "\r\n");
        EXPECT_EQ(ReadProfileInt(Path(), "VER_INFO", "area", -1), c.expected) << c.value;
    }
}

TEST_F(IniFileTest, IntegerDefaultOnlyWhenAbsent)
{
    // The default is returned only when the file, the section or the key is absent.
    EXPECT_EQ(ReadProfileInt(Path(), "VER_INFO", "area", -1), -1);
    Write("[VER_INFO]\r\ntitle=x\r\n");
    EXPECT_EQ(ReadProfileInt(Path(), "VER_INFO", "area", -1), -1);
    EXPECT_EQ(ReadProfileInt(Path(), "OTHER", "area", 42), 42);
}

TEST_F(IniFileTest, UnreadableFileGivesTheDefault)
{
    std::filesystem::create_directory(Path()); // a folder where the file should be
    EXPECT_EQ(ReadProfileString(Path(), "S", "k", "default"), "default");
    EXPECT_EQ(ReadProfileInt(Path(), "S", "k", 5), 5);
}

// before and after are exact file bytes; after is what the file must hold once value has been
// written.
struct WriteCase {
    const char* name;
    const char* before; // nullptr: the file does not exist
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(IniFileTest, WritesChangeOnlyTheLineConcerned)
{
    // A write changes one line. A replaced key keeps its indentation and spelling but loses the
    // blanks around = and any trailing text. A new key goes after the section's last non-blank
    // line, and a new section goes at the end of the file. The file's line ending style and its
    // byte order mark are kept, and a missing final line ending is added before any new text.
    const WriteCase cases[] = {
        {"creates the file", nullptr, "SN", "SN", "9876", "[SN]\r\nSN=9876\r\n"},
        {"empty file", "", "SN", "SN", "1", "[SN]\r\nSN=1\r\n"},
        {"replaces a key in the middle",
         "; device\r\n[CFG_INFO]\r\n  language = cn ; x \r\nzone=1\r\n\r\n[VERSION]\r\nSW=V1\r\n",
         "CFG_INFO", "language", "en",
         "; device\r\n[CFG_INFO]\r\n  language=en\r\nzone=1\r\n\r\n[VERSION]\r\nSW=V1\r\n"},
        {"keeps the key's spelling", "[cfg_info]\nLanguage=cn\n", "CFG_INFO", "language", "de",
         "[cfg_info]\nLanguage=de\n"},
        {"updates the first duplicate", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
        {"adds a key after the section's last line", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v",
         "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        {"adds a key to an empty section", "[A]\r\n[B]\r\ny=2\r\n", "A", "k", "v",
         "[A]\r\nk=v\r\n[B]\r\ny=2\r\n"},
        {"adds a key to the last line without line ending", "[A]\nx=1", "A", "k", "v",
         "[A]\nx=1\nk=v\n"},
        {"adds a section", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"adds a section after a last line without ending", "[A]\r\nx=1", "B", "k", "v",
         "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
        {"CR file keeps CR", "[A]\rx=1\r", "A", "x", "2", "[A]\rx=2\r"},
        {"keeps the byte order mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2",
         "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        {"writes into the first of duplicate sections", "[S]\na=1\n[S]\nk=2\n", "S", "k", "3",
         "[S]\na=1\nk=3\n[S]\nk=2\n"},
        {"names are trimmed", "[S]\n", " S ", " k ", "v", "[S]\nk=v\n"},
    };
    for (const WriteCase& c : cases) {
        std::filesystem::remove(Path());
        if (c.before != nullptr) {
            Write(c.before);
        }
        EXPECT_TRUE(WriteProfileString(Path(), c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadFile(Path()), c.after) << c.name;
        // Reading the value back right away shows that the written line parses to the same string.
        EXPECT_EQ(ReadProfileString(Path(), c.section, c.key, "default"), c.value) << c.name;
    }
}

TEST_F(IniFileTest, RefusesWritesThatWouldChangeTheStructure)
{
    const std::string original = "[SN]\r\nSN=1\r\n";
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"SN", "SN", "2\r\n[CFG_INFO]\r\nlanguage=xx"},
        {"SN", "SN", "2\n"},
        {"SN]x", "SN", "2"},
        {"S\nN", "SN", "2"},
        {"", "SN", "2"},
        {"SN", "", "2"},
        {"SN", "  ", "2"},
        {"SN", "a=b", "2"},
        {"SN", "[x", "2"},
        {"SN", ";x", "2"},
    };
    for (const auto& c : cases) {
        Write(original);
        EXPECT_FALSE(WriteProfileString(Path(), c.section, c.key, c.value)) << c.value;
        EXPECT_EQ(ReadFile(Path()), original);
    }
}

TEST_F(IniFileTest, WriteFailsWhenTheFileCannotBeWrittenOrRead)
{
    WriteFile(dir_ / "plain", "not a folder");
    // Writing fails when the file's folder is a plain file, and when the file path is itself a
    // folder, which is left in place.
    EXPECT_FALSE(WriteProfileString(dir_ / "plain/cfg.ini", "S", "k", "v"));
    std::filesystem::create_directory(Path());
    EXPECT_FALSE(WriteProfileString(Path(), "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    Write("[S]\nk=1\n");
    chmod(Path().c_str(), 0640);
    // Permissions 0640 and 0444 survive the writes, and the write into the read-only file still
    // succeeds.
    ASSERT_TRUE(WriteProfileString(Path(), "S", "k", "2"));
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    chmod(Path().c_str(), 0444);
    ASSERT_TRUE(WriteProfileString(Path(), "S", "k", "3"));
    EXPECT_EQ(ReadFile(Path()), "[S]\nk=3\n");
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);

    // Only cfg.ini remains, so no temporary file was left behind.
    const std::vector<FolderEntry> entries = FolderContent();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "cfg.ini");
}

} // namespace
} // namespace korvex::platform
