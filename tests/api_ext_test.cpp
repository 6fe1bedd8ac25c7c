// The build query: exactly the bytes of each answer, nothing behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio_converter.h"

namespace {

// Checks that identifier 1 alone, of those tried, yields a query function, and that this function
// returns 0 after writing an answer or 1 when it refuses. The tests share no state: each fetches
// the function itself and uses local buffers. Bytes prefilled with 0xEE reveal stray writes.
TEST(ApiExt, OnlyIdentifierOneHasAQueryFunction) {
    EXPECT_NE(audioConverterGetAPIExt(1), nullptr);
    EXPECT_EQ(audioConverterGetAPIExt(0), nullptr);
    EXPECT_EQ(audioConverterGetAPIExt(2), nullptr);
    EXPECT_EQ(audioConverterGetAPIExt(-1), nullptr);
}

// Each answer is written exactly; the guard bytes around it stay untouched.
TEST(ApiExt, AnswersExactlyTheirBytes) {
    const audio_converter_api_ext_query query = audioConverterGetAPIExt(1);
    ASSERT_NE(query, nullptr);
    struct {
        int32_t code;
        // Holds its own length, since the answer to code 3 contains zero bytes that would end a C
        // string after one byte.
        std::string expected;
    } answers[] = {
        {3, std::string("\x01\x00\x00\x00", 4)},
        {4, AUDIOCONVERTER_TEST_VERSION_TEXT},
        {5, "KVPLATFORM_X64"},
    };
    for (const auto &a : answers) {
        unsigned char area[32];
        std::memset(area, 0xEE, sizeof area);
        EXPECT_EQ(query(a.code, area + 1), 0) << a.code;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(area + 1), a.expected.size()), a.expected)
            << a.code;
        EXPECT_EQ(area[0], 0xEE);
        // A 4-byte answer fills area[1] to area[4], so the guard check resumes at 5.
        for (size_t i = a.expected.size() + 1; i < sizeof area; ++i)
            EXPECT_EQ(area[i], 0xEE) << a.code;
    }
}

TEST(ApiExt, VersionTextIsTwelveCharactersOfTheBuildsVersion) {
    const std::string version = AUDIOCONVERTER_TEST_VERSION_TEXT;
    // Must stop the test on failure: a longer answer would overrun text below.
    ASSERT_EQ(version.size(), 12u);
    // The query writes no terminator, so the zeroed thirteenth byte ends the string for sscanf.
    char text[13] = {};
    ASSERT_EQ(audioConverterGetAPIExt(1)(4, text), 0);
    int parts[4] = {};
    ASSERT_EQ(std::sscanf(text, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]), 4);
    EXPECT_EQ(parts[0], AUDIOCONVERTER_VERSION_MAJOR);
    EXPECT_EQ(parts[1], AUDIOCONVERTER_VERSION_MINOR);
    EXPECT_EQ(parts[2], AUDIOCONVERTER_VERSION_PATCH);
    EXPECT_EQ(parts[3], AUDIOCONVERTER_VERSION_TWEAK);
}

TEST(ApiExt, RefusesOtherQueriesAndANullArea) {
    const audio_converter_api_ext_query query = audioConverterGetAPIExt(1);
    unsigned char area[16];
    std::memset(area, 0xEE, sizeof area);
    for (int32_t code : {0, 1, 2, 6, -3}) EXPECT_EQ(query(code, area), 1) << code;
    for (unsigned char b : area) EXPECT_EQ(b, 0xEE);
    // Codes that are otherwise answered, so only the null pointer can cause the refusal.
    for (int32_t code : {3, 4, 5}) EXPECT_EQ(query(code, nullptr), 1);
}

}  // namespace
