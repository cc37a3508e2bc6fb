/*
 * Checks the conversions declared in platform/code_page.h between code-page bytes and UTF-8, and
 * between UTF-8 and UTF-16. Table-driven tests pair a byte string in one code page with the same
 * string in UTF-8 and run ToUtf8 and FromUtf8 over every row. Separate tables fix the fallbacks:
 * undecodable bytes turn into U+FFFD when decoding, and unencodable text turns into '?' when
 * encoding. Further tests cover unknown code page numbers, the list of supported pages, UTF-16
 * length counting and case changes that touch ASCII letters only.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace korvex::platform {
namespace {

// One row of a conversion table: name labels a failed expectation, bytes holds the code-page form
// and text the UTF-8 form of the same string.
struct Conversion {
    const char* name;
    unsigned codePage;
    std::string bytes;
    std::string text;
};

TEST(CodePageTest, RoundTripsTextThroughTheCodePages)
{
    // The embedded-zero row builds both strings with an explicit length of 3, so a NUL inside the
    // data must be converted like any other byte rather than ending the string.
    const Conversion cases[] = {
        {"Chinese 936", 936, "\xD6\xD0\xB9\xFA\xB4\xF3\xC2\xBD V01.00",
         "\xE4\xB8\xAD\xE5\x9B\xBD\xE5\xA4\xA7\xE9\x99\x86 V01.00"},           // 中国大陆
        {"Chinese 950", 950, "\xA4\xA4\xB0\xEA", "\xE4\xB8\xAD\xE5\x9C\x8B"},  // 中國
        {"Japanese 932", 932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"}, // 日本
        {"Western 1252", 1252,
         "Cr\xE8me br\xFBl\xE9"
         "e \xC4\xD6\xDC \xDF \x80",
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e \xC3\x84\xC3\x96\xC3\x9C \xC3\x9F \xE2\x82\xAC"},
        {"Central European 1250", 1250, "\x9A\xE8", "\xC5\xA1\xC4\x8D"}, // šč
        {"Cyrillic 1251", 1251, "\xCC\xEE\xF1\xEA\xE2\xE0",
         "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {"Arabic 1256", 1256, "\xC7\xE1", "\xD8\xA7\xD9\x84"},       // ال
        {"Vietnamese 1258", 1258, "Vi\xEA\xF2t", "Vi\xE1\xBB\x87t"}, // Việt
        {"UTF-8", kCodePageUtf8, "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"embedded zero", 1252, std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // Every row is checked in both directions, so each entry here must be an exact round trip;
    // rows with lossy fallbacks belong in the tests below.
    for (const Conversion& c : cases) {
        EXPECT_EQ(ToUtf8(c.bytes, c.codePage), c.text) << c.name;
        EXPECT_EQ(FromUtf8(c.text, c.codePage), c.bytes) << c.name;
    }
}

TEST(CodePageTest, UndecodableBytesBecomeReplacementCharactersAndTheRestSurvives)
{
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    // Each undecodable unit yields its own replacement and decoding resumes right after it, so the
    // neighbouring ASCII survives. In the UTF-8 rows every byte of a bad sequence counts
    // separately: a two-byte overlong form gives two replacements, an encoded surrogate gives
    // three, and the cut-off tail at the end gives two.
    const Conversion cases[] = {
        {"invalid lead byte", 936,
         "A\xFF"
         "B",
         "A" + r + "B"},
        {"lead byte without trail byte", 936, "\x81 x", r + " x"},
        {"lead byte cut off at the end", 936, "AB\xD6", "AB" + r},
        {"two bad bytes in a row", 936,
         "\xFF\xFF"
         "z",
         r + r + "z"},
        {"cut off in Big5", 950, "\xA4\xA4\xA4", "\xE4\xB8\xAD" + r},
        {"undefined in 1252", 1252,
         "a\x81"
         "b",
         "a" + r + "b"},
        {"invalid UTF-8", kCodePageUtf8, "a\xC3(\xE4\xB8", "a" + r + "(" + r + r},
        {"overlong UTF-8", kCodePageUtf8, "\xC0\xAF", r + r},
        {"UTF-8 surrogate", kCodePageUtf8, "\xED\xA0\x80", r + r + r},
    };
    // Only ToUtf8 is checked, because the replacement characters would not encode back to the
    // original bytes.
    for (const Conversion& c : cases) {
        EXPECT_EQ(ToUtf8(c.bytes, c.codePage), c.text) << c.name;
    }
}

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks)
{
    const Conversion cases[] = {
        {"Chinese in 1252", 1252, "a?b",
         "a\xE4\xB8\xAD"
         "b"},
        {"Greek in 1252", 1252, "?", "\xCE\xA9"},
        {"emoji in 936 is one character", 936, "x?y", "x\xF0\x9F\x98\x80y"},
        {"invalid UTF-8 input", 1252, "a?b",
         "a\xFF"
         "b"},
        {"truncated UTF-8 input, one per byte", 936, "a??", "a\xE4\xB8"},
        {"invalid UTF-8 to UTF-8", kCodePageUtf8, "a?b",
         "a\xFF"
         "b"},
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(FromUtf8(c.text, c.codePage), c.bytes) << c.name;
    }
}

TEST(CodePageTest, UnsupportedCodePageActsAsWestern)
{
    // The unknown number 12345 is reported as unsupported, yet both directions still convert, and
    // the byte used here maps exactly as in the 1252 row above.
    EXPECT_FALSE(IsSupportedCodePage(12345));
    EXPECT_EQ(ToUtf8("\xE9", 12345), "\xC3\xA9");
    EXPECT_EQ(FromUtf8("\xC3\xA9", 12345), "\xE9");
}

TEST(CodePageTest, KnowsTheCodePagesOfTheSupportedLanguages)
{
    for (unsigned codePage : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u,
                              1255u, 1256u, 1257u, 1258u, kCodePageUtf8}) {
        EXPECT_TRUE(IsSupportedCodePage(codePage)) << codePage;
    }
}

TEST(CodePageTest, ConvertsBetweenUtf8AndUtf16)
{
    const std::string text = "A\xE4\xB8\xAD\xF0\x9F\x98\x80"; // A中😀
    const std::u16string units = u"A\u4E2D\xD83D\xDE00";
    EXPECT_EQ(Utf8ToUtf16(text), units);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    // Utf16Length counts UTF-16 code units, not characters: A and the next character take one unit
    // each and the four-byte UTF-8 character takes a surrogate pair, so 1 + 1 + 2 = 4.
    EXPECT_EQ(Utf16Length(text), 4u);
    EXPECT_EQ(Utf16Length(""), 0u);

    // An invalid UTF-8 byte becomes one U+FFFD unit, which is why the length of "a\xFF" is 2.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"), u"a\xFFFD");
    EXPECT_EQ(Utf16Length("a\xFF"), 2u);
    // Unpaired high and low surrogates each become the three-byte replacement sequence in UTF-8,
    // and the letters between them are kept.
    const std::u16string loneSurrogates = {u'x', 0xD800, u'y', 0xDC00};
    EXPECT_EQ(Utf16ToUtf8(loneSurrogates), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(CodePageTest, ChangesCaseOfAsciiLettersOnly)
{
    // Bytes outside the ASCII letter ranges, such as the multi-byte sequences at the end, pass
    // through unchanged in both directions.
    EXPECT_EQ(AsciiUpper("cfg_en.ini \xC3\xA9"), "CFG_EN.INI \xC3\xA9");
    EXPECT_EQ(AsciiLower("DIAG.BIN \xC3\x89"), "diag.bin \xC3\x89");
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Vehicles", "VEHICLES"));
    // A name that is a prefix of the other still compares unequal.
    EXPECT_FALSE(EqualsIgnoreAsciiCase("Vehicles", "Vehicle"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("\xC3\xA9", "\xC3\x89")); // é and É differ
    EXPECT_FALSE(EqualsIgnoreAsciiCase("@", "`"));               // 0x40 and 0x60
}

} // namespace
} // namespace korvex::platform
