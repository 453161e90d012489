/*
 * Tests base64 encoding and decoding through kelv_text_buffer: the standard vectors in both
 * directions, the digit-to-value mapping and its edges, a round trip of every byte value, decoding
 * of wrapped, unpadded and bad text, and an encode that overflows the buffer.
 */
#include "core/base64.h"
#include "core/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, EncodesTheStandardVectors)
{
    struct
    {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pass", "dXNlcjpwYXNz"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& c : cases)
    {
        // The buffer starts as "x", so the check shows that encoding appends after existing text.
        kelv_text_buffer out("x");
        EXPECT_EQ(1, base64_encode_string(out, c.plain));
        EXPECT_EQ(std::string("x") + c.encoded, out.c_str()) << c.plain;

        kelv_text_buffer back;
        EXPECT_EQ(1, base64_decode(back, c.encoded));
        EXPECT_STREQ(c.plain, back.c_str());
    }
    kelv_text_buffer out;
    EXPECT_EQ(0, base64_encode(out, nullptr, 3));
    EXPECT_EQ(0, base64_encode_string(out, nullptr));
}

TEST(Base64, DigitsAndValues)
{
    EXPECT_EQ('A', base64_digit(0));
    EXPECT_EQ('/', base64_digit(63));
    // Values outside 0 to 63, above or below, give the pad character.
    EXPECT_EQ('=', base64_digit(64));
    EXPECT_EQ('=', base64_digit(-1));
    for (int v = 0; v < 64; v++)
        EXPECT_EQ(v, base64_value(base64_digit(v)));
    // Characters outside the alphabet read as 0, just like 'A'.
    EXPECT_EQ(0, base64_value('*'));
    EXPECT_EQ(0, base64_value('\n'));
}

TEST(Base64, EveryByteRoundTrips)
{
    std::string all;
    // Bytes 0 to 255 encode to 86 groups of 4, that is 344 characters; back holds all 256 decoded
    // bytes.
    for (int i = 0; i < 256; i++)
        all += (char)i;
    kelv_text_buffer encoded;
    ASSERT_EQ(1, base64_encode(encoded, all.data(), (int)all.size()));
    char back[300];
    ASSERT_EQ(256, base64_decode_bytes(back, sizeof(back), encoded.c_str()));
    EXPECT_EQ(all, std::string(back, 256));
}

TEST(Base64, DecodingWrappedAndBadText)
{
    struct
    {
        const char* text;
        int ok;
        const char* plain;
    } cases[] = {
        {"Zm9v\r\nYmFy", 1, "foobar"},
        {" Zm9v YmFy\n", 1, "foobar"},
        {"Zm9vYg==trailing", 1, "foob"},
        {"Zm9vYg", 1, "foob"},
        {"Zm9v*YmFy", 0, "foo"},
        {"Zm9v.", 0, "foo"},
    };
    for (const auto& c : cases)
    {
        kelv_text_buffer out;
        EXPECT_EQ(c.ok, base64_decode(out, c.text)) << c.text;
        EXPECT_STREQ(c.plain, out.c_str()) << c.text;
    }
    char small[4];
    EXPECT_EQ(3, base64_decode_bytes(small, sizeof(small), "Zm9v"));
    // Six decoded bytes exceed the 4-byte buffer.
    EXPECT_EQ(0, base64_decode_bytes(small, sizeof(small), "Zm9vYmFy"));  // does not fit
    EXPECT_EQ(0, base64_decode_bytes(small, sizeof(small), "Zm*v"));
    EXPECT_EQ(0, base64_decode_bytes(nullptr, 4, "Zm9v"));
}

TEST(Base64, FullBufferIsReported)
{
    // 4500 bytes are 1500 groups of 3, so 6000 characters.
    std::string data(4500, 'a');  // 6000 characters encoded: more than a buffer holds
    kelv_text_buffer out;
    EXPECT_EQ(0, base64_encode(out, data.data(), (int)data.size()));
    // The buffer is filled to max_length even though 0 is returned.
    EXPECT_EQ(kelv_text_buffer::max_length, out.length());
}

}  // namespace
