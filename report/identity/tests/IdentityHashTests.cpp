// The identifier digests are compared with values the product and its servers already hold.
#include <gtest/gtest.h>

#include "report/identity/IdentityHashes.h"

namespace {

// The value the product holds; the ordinary MD5 of "abc", which the first finalisation alone would
// give, is 900150983cd24fb0d6963f7d28e17f72.
TEST(MidHash, SecondFinalisationContinuesFromTheFirst) {
    EXPECT_EQ(MidHash("abc"), "ab32b7d610b8276088dc6cdcfe9adbf3");
}

TEST(MidHash, OnlyTheFirst259BytesCount) {
    std::string long300(300, 'q');
    EXPECT_EQ(MidHash(long300), MidHash(long300.substr(0, 259)));
    EXPECT_NE(MidHash(long300.substr(0, 259)), MidHash(long300.substr(0, 258)));
    // Padding crosses into a second block for 56 to 63 bytes; each length hashes differently.
    std::string previous;
    for (size_t length = 50; length <= 70; ++length) {
        std::string hash = MidHash(std::string(length, 'z'));
        EXPECT_EQ(hash.size(), 32u);
        EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_NE(hash, previous);
        previous = hash;
    }
}

TEST(Crc8Maxim, CheckValues) {
    EXPECT_EQ(Crc8Maxim("123456789", 9), 0xA1);
    EXPECT_EQ(Crc8Maxim("", 0), 0x00);
    // The 1-Wire ROM example: family 0x02, serial 0x1C B8 01 00 00 00 has CRC 0xA2.
    const unsigned char rom[] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Crc8Maxim(rom, sizeof rom), 0xA2);
}

TEST(Sha1Hex, KnownDigests) {
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
