/*
 * Checks the login block builder and decoder as a pair. After a leading byte, the block holds
 * user, password and serial parts, each scrambled with its own key table from an offset taken from
 * the clock. The whole block is then scrambled again with the outer table. The tests cover round
 * trips at several clocks, the offset rules on a worked example, the length caps and code-page
 * conversion of the texts, and refusal of short or unknown blocks.
 */
#include "online/login_body.h"
#include "online/server_keys.h"
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvex {
namespace {

std::uint8_t Byte(const std::string& block, std::size_t index)
{
    return static_cast<std::uint8_t>(block.at(index));
}

// The byte at `index` of the block before the outer scrambling.
std::uint8_t InnerByte(const std::string& block, std::size_t index, std::size_t outerOffset)
{
    // Undoes the outer layer alone; the table index wraps at 16, so with outer offset 11, byte 5
    // uses entry (11 + 5) % 16 = 0.
    return Byte(block, index) ^ kLoginKeyOuter[(outerOffset + index) % 16];
}

TEST(LoginBodyTest, DecodesBackAtEveryClockAndIsLengthsPlusSixLong)
{
    const LoginCredentials texts{"ab", "secret", "SN0123456789"};
    // The clocks include both ends of the ranges and 15 s 15 ms, where the password offset |15 -
    // 15| is 0.
    const LoginClock clocks[] = {{0, 0}, {17, 250}, {59, 999}, {15, 15}, {3, 980}, {42, 7}};
    std::string previous;
    for (const LoginClock clock : clocks) {
        SCOPED_TRACE(testing::Message() << clock.seconds << "s " << clock.milliseconds << "ms");
        const std::string block = BuildLoginBlock(texts, clock, platform::kCodePageWestern);
        EXPECT_EQ(block.size(), 2u + 6u + 12u + 6u); // the login body is one byte more: 27
        EXPECT_EQ(DecodeLoginBlock(block), texts);
        // Each clock must give different bytes from the one before, so the block changes with the
        // time of sign-in.
        EXPECT_NE(block, previous);
        previous = block;
    }
}

TEST(LoginBodyTest, KeyOffsetsFollowSecondsAndMilliseconds)
{
    // 17 s 250 ms: user offset 17 % 16 = 1, password |250 - 17| % 16 = 9, serial 250 % 16 = 10,
    // outer (17 + 250) % 16 = 11.
    const LoginCredentials texts{"ab", "secret", "SN1"};
    const std::string block = BuildLoginBlock(texts, {17, 250}, platform::kCodePageWestern);
    const std::size_t outer = 11;
    EXPECT_EQ(Byte(block, 0), kLoginKeyOuter[outer]);
    EXPECT_EQ(InnerByte(block, 1, outer), kLoginKeyUser[1]);
    EXPECT_EQ(InnerByte(block, 2, outer) ^ kLoginKeyUser[2], 2); // the user name's length
    EXPECT_EQ(InnerByte(block, 3, outer) ^ kLoginKeyUser[3], 'a');
    // User and password parts are a key byte, a length byte and the text, while the serial's text
    // follows its key byte directly. So the password starts at 1 + 2 + 2 = 5, the serial at 5 + 2
    // + 6 = 13, and the block is 13 + 1 + 3 = 17 bytes.
    const std::size_t passwordStart = 1 + 2 + 2;
    EXPECT_EQ(InnerByte(block, passwordStart, outer), kLoginKeyPassword[9]);
    EXPECT_EQ(InnerByte(block, passwordStart + 1, outer) ^ kLoginKeyPassword[10], 6);
    const std::size_t serialStart = passwordStart + 2 + 6;
    EXPECT_EQ(InnerByte(block, serialStart, outer), kLoginKeySerial[10]);
    EXPECT_EQ(InnerByte(block, serialStart + 1, outer) ^ kLoginKeySerial[11], 'S');
    EXPECT_EQ(block.size(), serialStart + 1 + 3);
}

TEST(LoginBodyTest, TextsAreSentInTheCodePageAndCutToTheirBlocks)
{
    const std::string longName(40, 'u');
    const std::string longPassword(30, 'p');
    const std::string longSerial(30, 's');
    const std::string block =
        BuildLoginBlock({longName, longPassword, longSerial}, {5, 500}, platform::kCodePageWestern);
    const auto decoded = DecodeLoginBlock(block);
    ASSERT_TRUE(decoded);
    // The user is cut to 32 bytes and the serial to 23; the expected size counts the password part
    // at its full counted length of 30.
    EXPECT_EQ(decoded->user, std::string(32, 'u'));
    // The password block carries 22 bytes of text; the rest of its counted length is zeros.
    EXPECT_EQ(decoded->password, std::string(22, 'p') + std::string(8, '\0'));
    EXPECT_EQ(decoded->serial, std::string(23, 's'));
    EXPECT_EQ(block.size(), 32u + 30u + 23u + 6u);

    const auto umlaut = DecodeLoginBlock(
        BuildLoginBlock({"M\xC3\xBCller", "secret", "SN1"}, {1, 2}, platform::kCodePageWestern));
    ASSERT_TRUE(umlaut);
    EXPECT_EQ(umlaut->user, "M\xFCller");
}

TEST(LoginBodyTest, MalformedBlocksAreRefused)
{
    const std::string good = BuildLoginBlock({"ab", "secret", "SN1"}, {9, 9}, 1252);
    std::string foreignKey = good;
    foreignKey[0] = 0; // 0x00 is in none of the tables
    EXPECT_FALSE(DecodeLoginBlock(""));
    EXPECT_FALSE(DecodeLoginBlock(foreignKey));
    // A 4-byte prefix of a valid block is refused as well.
    EXPECT_FALSE(DecodeLoginBlock(good.substr(0, 4)));
}

} // namespace
} // namespace korvex
