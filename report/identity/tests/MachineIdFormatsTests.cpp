// The identifier forms and the cache validity rules, on values built here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "report/identity/IdentityHashes.h"
#include "report/identity/MachineIdFormats.h"

namespace {

// True when no character falls outside the lowercase hex digits; an empty string passes too, since
// find_first_not_of then returns npos.
bool IsLowerHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

// Appends the CRC-8 of the 42 characters as two lowercase hex digits, giving the 44-character form
// the cache checks expect; the three-byte buffer holds the two digits and the terminator.
std::string WithCheck(const std::string& first42) {
    char check[3];
    std::snprintf(check, sizeof check, "%02x", Crc8Maxim(first42.data(), first42.size()));
    return first42 + check;
}

// Lays out registry-style data: two bytes per wide character plus the zero character unless
// terminated is false, so a 44-character value gives 90 bytes, or 88 without the terminator.
CachedMid2 Evaluate(const std::wstring& text, DWORD type = REG_SZ, bool terminated = true) {
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(text.c_str()),
                            reinterpret_cast<const BYTE*>(text.c_str()) + (text.size() + (terminated ? 1 : 0)) * 2);
    return EvaluateCachedMid2(type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Widens each byte to one wide character, which is enough for the ASCII test values but is no
// UTF-8 conversion.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Mimics CPUID leaf 0: vendor characters 0-3 go to ebx, 4-7 to edx and 8-11 to ecx, the 13th (the
// terminator) is dropped, and eax holds the highest basic leaf.
CpuidRegisters VendorLeaf(const char (&vendor)[13], unsigned maxLeaf) {
    CpuidRegisters r;
    r.eax = maxLeaf;
    std::memcpy(&r.ebx, vendor, 4);
    std::memcpy(&r.edx, vendor + 4, 4);
    std::memcpy(&r.ecx, vendor + 8, 4);
    return r;
}

TEST(MachineIdFormats, ProcessorTexts) {
    CpuidRegisters leaf1;
    leaf1.eax = 0x000906EA;
    leaf1.edx = 0x0BFEBFBFF;
    EXPECT_EQ(MidProcessorText(VendorLeaf("GenuineIotel", 22), leaf1), "GenuineIntel:bfebfbff");
    // A default-constructed leaf 1 prints as eight zeros after the colon.
    EXPECT_EQ(MidProcessorText(VendorLeaf("AuthenticAMD", 13), CpuidRegisters()), "AuthenticAMD:00000000");

    CpuidRegisters brand[3];
    // The 48 characters are copied across the three brand register sets; the expected text below
    // shows the leading and trailing blanks removed.
    const char brandText[49] = "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ";
    std::memcpy(brand, brandText, 48);
    // The second form joins vendor, leaf 1's eax in lowercase hex without leading zeros, and the
    // brand, with commas; 0x80000008 as the highest extended leaf lets the brand leaves be read.
    EXPECT_EQ(Mid2ProcessorText(VendorLeaf("GenuineIntel", 22), leaf1, 0x80000008u, brand),
              "GenuineIntel,906ea,Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    // No extended brand leaves, no basic leaf 1: empty brand, signature 0.
    EXPECT_EQ(Mid2ProcessorText(VendorLeaf("GenuineIotel", 0), leaf1, 0x80000001u, brand), "GenuineIntel,0,");
}

TEST(MachineIdFormats, MidCacheValidity) {
    const std::string mid = MidHash("cpu-disk-mac");
    const std::string value = MidCacheValue(mid);
    ASSERT_EQ(value.size(), 64u);
    EXPECT_TRUE(IsValidMidCache(value));
    std::string upperCheck = value;
    // Uppercases only characters 32 to 63, so the check half must be compared without regard to
    // case.
    for (size_t i = 32; i < 64; ++i) upperCheck[i] = static_cast<char>(std::toupper(upperCheck[i]));
    EXPECT_TRUE(IsValidMidCache(upperCheck));  // the check half in any case
    // Lengths 63 and 65, and the bare mid, are all refused: exactly 64 characters are needed.
    EXPECT_FALSE(IsValidMidCache(value.substr(0, 63)));
    EXPECT_FALSE(IsValidMidCache(value + "0"));
    EXPECT_FALSE(IsValidMidCache(mid));
    std::string wrongCheck = value;
    // Swapping '0' and '1' guarantees the digit at position 40 differs from the original.
    wrongCheck[40] = wrongCheck[40] == '0' ? '1' : '0';
    EXPECT_FALSE(IsValidMidCache(wrongCheck));
}

TEST(MachineIdFormats, Mid2CacheValidity) {
    // Forty 'a' digits, the flag digits "2b", then the two check digits: 44 characters.
    const std::string good = WithCheck(std::string(40, 'a') + "2b");
    EXPECT_TRUE(Evaluate(Wide(good)).valid);
    EXPECT_EQ(Evaluate(Wide(good)).text, good);
    EXPECT_FALSE(Evaluate(Wide(good)).isRandom);
    EXPECT_TRUE(Evaluate(Wide(good), REG_EXPAND_SZ).valid);

    EXPECT_FALSE(Evaluate(Wide(good.substr(0, 43))).valid);   // 43 characters
    EXPECT_FALSE(Evaluate(Wide(good + "0")).valid);           // 45 characters
    // Together with the 43- and 45-character cases, only 44 characters followed by a zero
    // character, 90 bytes, are accepted.
    EXPECT_FALSE(Evaluate(Wide(good), REG_SZ, false).valid);  // 88 bytes, no terminator
    EXPECT_FALSE(Evaluate(Wide(good), REG_BINARY).valid);     // another type
    std::string badCheck = good;
    // Position 43 is the second check digit.
    badCheck[43] = badCheck[43] == '0' ? '1' : '0';
    EXPECT_FALSE(Evaluate(Wide(badCheck)).valid);
    std::string badDigit = good;
    // Position 42, the first check digit, gets a non-hex character.
    badDigit[42] = 'g';
    EXPECT_FALSE(Evaluate(Wide(badDigit)).valid);
    // 90 bytes whose last character is not the terminator.
    std::wstring unterminated = Wide(good) + L"x";
    // The length is passed directly so the 45th character is 'x' rather than a zero.
    EXPECT_FALSE(EvaluateCachedMid2(REG_SZ, reinterpret_cast<const BYTE*>(unterminated.c_str()), 90).valid);

    // A body of eight uppercase F's, 32 sevens and flags "10" is accepted and reported as random.
    const std::string random = WithCheck("FFFFFFFF" + std::string(32, '7') + "10");
    EXPECT_TRUE(Evaluate(Wide(random)).valid);
    EXPECT_TRUE(Evaluate(Wide(random)).isRandom);
}

// The registry hands over a byte buffer: a value starting at an odd address reads the same.
TEST(MachineIdFormats, Mid2CacheReadFromAnOddAddress) {
    const std::string good = WithCheck(std::string(40, 'c') + "2b");
    std::wstring wide = Wide(good);
    const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    std::vector<BYTE> buffer(bytes + 1);
    // Copying to offset 1 puts the wide text at an odd address, so the evaluator may not read it
    // as aligned wchar_t data.
    memcpy(buffer.data() + 1, wide.c_str(), bytes);
    CachedMid2 odd = EvaluateCachedMid2(REG_SZ, buffer.data() + 1, bytes);
    EXPECT_TRUE(odd.valid);
    EXPECT_EQ(odd.text, good);
    // A null buffer with zero length is refused.
    EXPECT_FALSE(EvaluateCachedMid2(REG_SZ, nullptr, 0).valid);
}

TEST(MachineIdFormats, HashedBody) {
    Mid2Components c;
    c.adapter = "001122334455";
    c.disk = "WD-WCAV12345678WDC WD10EZEX";
    c.processor = "GenuineIntel,906ea,Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
    c.flags = kMid2Adapter | kMid2Disk | kMid2Processor;
    std::string text;
    EXPECT_TRUE(BuildMid2(c, true, nullptr, text));
    ASSERT_EQ(text.size(), kMid2Length);
    EXPECT_TRUE(IsLowerHex(text));
    // The body is the 40-digit SHA-1 hex of the components concatenated without separators.
    EXPECT_EQ(text.substr(0, 40), Sha1Hex(c.adapter + c.disk + c.processor));
    // All three components give flags "2b"; dropping the adapter gives "2a" below.
    EXPECT_EQ(text.substr(40, 2), "2b");
    EXPECT_TRUE(HasValidMid2Check(text));

    // Only present components are hashed, in adapter, disk, processor order.
    c.flags = kMid2Disk | kMid2Processor;
    EXPECT_TRUE(BuildMid2(c, true, nullptr, text));
    EXPECT_EQ(text.substr(0, 40), Sha1Hex(c.disk + c.processor));
    EXPECT_EQ(text.substr(40, 2), "2a");

    // Not elevated: the first 8 digits are replaced.
    std::string limited;
    EXPECT_TRUE(BuildMid2(c, false, nullptr, limited));
    EXPECT_EQ(limited.substr(0, 8), "eeeeeeee");
    // Digits 8 to 41 (body tail and flags) stay as in the elevated result, and the check digits
    // are recomputed, so the value still validates.
    EXPECT_EQ(limited.substr(8, 34), text.substr(8, 34));
    EXPECT_TRUE(HasValidMid2Check(limited));
}

TEST(MachineIdFormats, RandomAndEmptyBodies) {
    // GUID fields chosen so its 16 bytes print in order as 01 to 10.
    const GUID guid = {0x04030201, 0x0605, 0x0807, {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10}};
    Mid2Components processorOnly;
    processorOnly.processor = "GenuineIntel,906ea,";
    processorOnly.flags = kMid2Processor;
    for (bool elevated : {true, false}) {
        std::string text;
        EXPECT_FALSE(BuildMid2(processorOnly, elevated, &guid, text));  // the processor alone is never hashed
        // With the processor alone the body is "ffffffff" plus the GUID's 32 hex digits, then
        // flags "10", whether elevated or not.
        EXPECT_EQ(text.substr(0, 42), "ffffffff0102030405060708090a0b0c0d0e0f1010");
        EXPECT_TRUE(HasValidMid2Check(text));
    }
    // No GUID: forty zeros and the flags as gathered.
    std::string text;
    EXPECT_FALSE(BuildMid2(processorOnly, false, nullptr, text));
    // Here the flags read "08", where the GUID case above reported "10".
    EXPECT_EQ(text.substr(0, 42), std::string(40, '0') + "08");
    EXPECT_TRUE(HasValidMid2Check(text));
}

}  // namespace
