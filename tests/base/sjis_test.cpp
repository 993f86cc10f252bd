// Shift-JIS helpers: round trips of Japanese text, fitting to a byte count without splitting a pair, upper ASCII,
// unconvertible and bad UTF-8 input.
#include <gtest/gtest.h>

#include "base/sjis.h"

using namespace kob;

TEST(Sjis, RoundTripJapanese) {
    std::string s = sjis::fromUtf8("ファイル名");
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(sjis::toUtf8(s), "ファイル名");
}

TEST(Sjis, FitBytesNeverSplitsAPair) {
    std::string s = "A" + sjis::fromUtf8("ファ");  // 1 + 2 + 2 bytes
    EXPECT_EQ(sjis::fitBytes(s, 2), 1u);
    EXPECT_EQ(sjis::fitBytes(s, 3), 3u);
    EXPECT_EQ(sjis::fitBytes(s, 4), 3u);
    EXPECT_EQ(sjis::fitBytes(s, 5), 5u);
}

TEST(Sjis, UpperAsciiLeavesTrailBytes) {
    // 0x83 0x61 is a katakana whose trail byte is 'a'.
    std::string s = "ab\x83\x61z";
    EXPECT_EQ(sjis::upperAscii(s), "AB\x83\x61Z");
}

TEST(Sjis, UnconvertibleMarked) {
    bool lossless = true;
    std::string s = sjis::fromUtf8("a\xF0\x9F\x98\x80" "b", &lossless);  // an emoji has no CP932 form
    EXPECT_FALSE(lossless);
    EXPECT_EQ(s, "a_b");
}

TEST(Sjis, BadUtf8LosesOnlyItsOwnBytes) {
    struct Case {
        const char* utf8;
        const char* sjis;
    };
    const Case cases[] = {
        {"\xC3" "AB", "_AB"},          // a lead byte whose continuation is missing
        {"\xE3\x81" "A", "_A"},        // a three-byte lead with one continuation
        {"\x80" "A", "_A"},            // a stray continuation byte
        {"\xF0\x9F\x98\x80" "b", "_b"},  // a whole character CP932 lacks
        {"x\xE3", "x_"},               // cut at the end
    };
    for (const Case& c : cases) {
        bool lossless = true;
        EXPECT_EQ(sjis::fromUtf8(c.utf8, &lossless), c.sjis) << c.utf8;
        EXPECT_FALSE(lossless) << c.utf8;
    }
}
