// The text cipher must match the installer, the product and the servers byte for byte: published
// Blowfish vectors through our wrapper, the padding and Base64 conventions, and the strict decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "base/Text.h"
#include "base/testsupport/TestEnvironment.h"
#include "report/identity/Base64.h"
#include "report/identity/TextCipher.h"

namespace {

// Reads two hex digits per byte; a lone trailing digit is ignored and std::stoi throws on a pair
// that is not hex.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Uppercase digits, to compare directly with the vector table.
std::string ToHex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    return hex;
}

// The cipher bytes of one encryption, through the Base64 the wrapper answers.
std::string CipherBytes(const std::string& plain, const std::string& key) {
    // EXPECT rather than ASSERT, so a failure still returns whatever bytes were produced and the
    // test carries on.
    std::string base64, bytes;
    EXPECT_TRUE(EncryptString(plain, key, base64));
    EXPECT_TRUE(Base64Decode(base64, bytes));
    return bytes;
}

// One vector, each field as hex text.
struct BlowfishVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's published Blowfish ECB vectors: fixed 8-byte keys, then keys of 4 to 24 bytes.
const BlowfishVector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F00", "FEDCBA9876543210", "03429E838CE2D14B"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(TextCipher, PublishedBlowfishVectorsThroughTheWrapper) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        // Each plain text is 8 bytes, one block, so no padding enters these comparisons.
        std::string plain = FromHex(v.plain), key = FromHex(v.key);
        EXPECT_EQ(ToHex(CipherBytes(plain, key)), v.cipher);
        // Decryption gives the plain bytes back up to the first zero byte.
        std::string decrypted;
        EXPECT_TRUE(DecryptString(Base64Encode(FromHex(v.cipher)), key, decrypted));
        // The first vector's plain text is all zero bytes, so it decrypts to an empty string while
        // DecryptString still returns true.
        EXPECT_EQ(decrypted, std::string(plain.c_str()));
    }
}

TEST(TextCipher, ZeroPaddingToWholeBlocks) {
    const std::string key = "0F3B2A1C-6E5D-4C7B-8A9F-1E2D3C4B5A69";
    struct Case {
        size_t plainLength, cipherBytes, base64Chars;
    } cases[] = {{1, 8, 12}, {7, 8, 12}, {8, 8, 12}, {9, 16, 24}, {16, 16, 24}, {17, 24, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plainLength);
        std::string plain(c.plainLength, 'x'), base64;
        ASSERT_TRUE(EncryptString(plain, key, base64));
        EXPECT_EQ(base64.size(), c.base64Chars);
        EXPECT_EQ(CipherBytes(plain, key).size(), c.cipherBytes);
    }
    // The padding is zero bytes: "abc" encrypts like "abc" followed by five zero bytes.
    EXPECT_EQ(CipherBytes("abc", key), CipherBytes(std::string("abc\0\0\0\0\0", 8), key));
}

TEST(TextCipher, TrailingAndEmbeddedZeroBytesAreLost) {
    const std::string key = "key";
    std::string base64, plain;
    // Trailing zeros cannot be told from zero padding, so "tail\0\0" comes back as "tail".
    ASSERT_TRUE(EncryptString(std::string("tail\0\0", 6), key, base64));
    ASSERT_TRUE(DecryptString(base64, key, plain));
    EXPECT_EQ(plain, "tail");
    // Decryption stops at the first zero byte, so everything after it is lost.
    ASSERT_TRUE(EncryptString(std::string("head\0rest", 9), key, base64));
    ASSERT_TRUE(DecryptString(base64, key, plain));
    EXPECT_EQ(plain, "head");
}

TEST(TextCipher, EveryKeyByteCounts) {
    // Bytes 33 to 36 of the key change the cipher text, so the whole 36-byte key enters the key
    // schedule.
    const std::string key36 = "0F3B2A1C-6E5D-4C7B-8A9F-1E2D3C4B5A69";
    ASSERT_EQ(key36.size(), 36u);
    const std::string plain = "{\"channel\":\"vorlix\",\"pid\":\"1234\"}";
    std::string with36, with32, plain32;
    ASSERT_TRUE(EncryptString(plain, key36, with36));
    ASSERT_TRUE(EncryptString(plain, key36.substr(0, 32), with32));
    EXPECT_NE(with36, with32);
    // The truncated key does not read what the full key wrote.
    ASSERT_TRUE(DecryptString(with36, key36.substr(0, 32), plain32));
    EXPECT_NE(plain32, plain);
}

TEST(TextCipher, EmptyInputsFail) {
    // Preset to "stale" to show that a failure clears the output.
    std::string out = "stale";
    EXPECT_FALSE(EncryptString("", "key", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(EncryptString("text", "", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(DecryptString("", "key", out));
    EXPECT_EQ(out, "");
    // The wide wrappers answer empty text for empty input.
    EXPECT_EQ(EncryptStringW(L"", L"key"), L"");
    EXPECT_EQ(DecryptStringW(L"", L"key"), L"");
}

TEST(TextCipher, MalformedBase64DoesNotDecrypt) {
    const std::string key = "key";
    std::string good;
    ASSERT_TRUE(EncryptString("sixteen bytes!!!", key, good));
    // Sixteen plain bytes give 16 cipher bytes, 24 Base64 characters ending in "==".
    ASSERT_EQ(good.size(), 24u);
    // Each variant must be refused with the output cleared: no whitespace, only the standard
    // alphabet, length a multiple of 4, and at most two '=' only at the end.
    const std::string bad[] = {
        good.substr(0, 12) + "\n" + good.substr(12),    // line break
        good.substr(0, 12) + "\r\n" + good.substr(12),  // CRLF
        good.substr(0, 12) + " " + good.substr(13),     // blank in place of a character
        good.substr(0, 23),                             // not a multiple of 4
        good + "====",                                  // padding alone
        good.substr(0, 20) + "A===",                    // three "="
        good.substr(0, 20) + "A=AA",                    // "=" inside
        good.substr(0, 20) + "AB-_",                    // URL-safe alphabet
        "AAA",                                          // shorter than 4
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        std::string plain = "stale";
        EXPECT_FALSE(DecryptString(text, key, plain));
        EXPECT_EQ(plain, "");
    }
}

TEST(TextCipher, FinalIncompleteBlockIsCompletedWithZeros) {
    // 12 cipher bytes: the last 4 are decrypted as a block ending in four zero bytes.
    const std::string key = "key";
    std::string base64, plain;
    ASSERT_TRUE(EncryptString("12345678", key, base64));
    std::string cipher;
    ASSERT_TRUE(Base64Decode(base64, cipher));
    // Four extra bytes make 12 cipher bytes, not a block multiple; decryption still succeeds, and
    // only the first block's 8 characters are checked.
    std::string twelve = cipher + std::string("\x01\x02\x03\x04", 4);
    EXPECT_TRUE(DecryptString(Base64Encode(twelve), key, plain));
    EXPECT_EQ(plain.substr(0, 8), "12345678");
}

TEST(TextCipher, WideTextRoundTripsThroughUtf8) {
    // The key carries non-ASCII characters, which the wide wrapper also converts to UTF-8.
    const std::wstring key = L"密钥-0F3B2A1C-6E5D-4C7B-8A9F-1E2D3C4B5A69";
    // The emoji is a surrogate pair in UTF-16.
    const std::wstring texts[] = {L"期待下次再会~", L"Vorlix动态壁纸 卸载完成", L"a", L"\U0001F600 emoji", L"12345678"};
    for (const auto& text : texts) {
        std::wstring cipher = EncryptStringW(text, key);
        ASSERT_FALSE(cipher.empty());
        EXPECT_EQ(DecryptStringW(cipher, key), text);
    }
    // The bytes encrypted are the UTF-8 ones: the 8-bit call reads the same cipher text.
    std::string plain;
    ASSERT_TRUE(DecryptString(base::WideToUtf8(EncryptStringW(L"保留壁纸数据", L"k")), "k", plain));
    // Six characters of three UTF-8 bytes each: 18 bytes.
    EXPECT_EQ(plain, "\xE4\xBF\x9D\xE7\x95\x99\xE5\xA3\x81\xE7\xBA\xB8\xE6\x95\xB0\xE6\x8D\xAE");
}

TEST(Base64, StandardEncodingTable) {
    // RFC 4648 test vectors.
    const std::pair<std::string, std::string> cases[] = {{"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xFB\xFF\xBF", 3), "+/+/"},
                                                         {"", ""}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        // Empty encodes to empty, but decoding empty fails (checked at the end).
        if (text.empty()) continue;
        std::string decoded;
        EXPECT_TRUE(Base64Decode(text, decoded));
        EXPECT_EQ(decoded, bytes);
    }
    std::string decoded = "stale";
    EXPECT_FALSE(Base64Decode("", decoded));
    EXPECT_EQ(decoded, "");
}

TEST(TextCipher, RandomisedInputsNeverCrashAndRoundTrip) {
    testing_support::TestSeed seed(20261212);
    // The stream starts from seed.Value(), so one seed replays the same inputs.
    std::mt19937 random(seed.Value());
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Mostly Base64-like text, so that many inputs get past the decoder into the cipher.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    int decoded = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        // One time in four the length is 0 to 11, often not a multiple of 4; otherwise 4 to 64.
        int length = pick(4) == 0 ? pick(12) : 4 * (1 + pick(16));
        for (int j = 0; j < length; ++j)
            text += pick(50) == 0 ? static_cast<char>(pick(256)) : alphabet[static_cast<size_t>(pick(65))];
        std::string bytes, plain;
        if (Base64Decode(text, bytes)) {
            ++decoded;
            // Re-encoding an accepted input gives the same length, so accepted text carries no
            // excess padding.
            EXPECT_EQ(Base64Encode(bytes).size(), text.size());
        }
        bool ok = DecryptString(text, "key", plain);
        // Bound: size/4*3 decoded bytes at most, rounded up to a block, e.g. 24 characters give 18
        // bytes and at most 24.
        EXPECT_LE(plain.size(), (text.size() / 4 * 3 + 7) / 8 * 8);  // whole blocks of the decoded bytes
        if (!ok) {
            EXPECT_TRUE(plain.empty());
        }
    }
    EXPECT_GT(decoded, 10000);  // the decoder's accepting path was exercised too

    for (int i = 0; i < 3000; ++i) {
        std::string key, plain, base64, back;
        // Keys are 1 to 56 bytes of any value.
        for (int j = 1 + pick(56); j > 0; --j) key += static_cast<char>(pick(256));
        // Plain bytes run from 1 to 255; a zero byte would cut the round trip short.
        for (int j = 1 + pick(300); j > 0; --j) plain += static_cast<char>(1 + pick(255));
        ASSERT_TRUE(EncryptString(plain, key, base64));
        ASSERT_TRUE(DecryptString(base64, key, back));
        ASSERT_EQ(back, plain) << "case " << i;

        std::wstring wide, wideKey = L"k";
        for (int j = 1 + pick(100); j > 0; --j) {
            if (pick(10) == 0) {
                // Offset 0 to 0xFFFFF above 0x10000, split into a high and a low surrogate of ten
                // bits each, always a valid pair.
                int codePoint = 0x10000 + pick(0x100000) - 0x10000;
                wide += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
                wide += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
            } else {
                // Units 1 to 0xD7FF avoid zero and the surrogate range, keeping the text valid
                // UTF-16.
                int unit = 1 + pick(0xD7FF);
                wide += static_cast<wchar_t>(unit);
            }
        }
        ASSERT_EQ(DecryptStringW(EncryptStringW(wide, wideKey), wideKey), wide) << "case " << i;
    }
}

}  // namespace
