#pragma once
// The forms of the two machine identifiers and of their registry caches. Pure functions, so the
// formats can be checked against recorded data.
#include <windows.h>

#include <string>

struct CpuidRegisters {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// "vendor:features" for the first identifier.
std::string MidProcessorText(const CpuidRegisters& leaf0, const CpuidRegisters& leaf1);
// "vendor,signature,brand" for the second; brand holds leaves 0x80000002 to 0x80000004 and counts
// only when maxExtendedLeaf reaches the last of them.
std::string Mid2ProcessorText(const CpuidRegisters& leaf0, const CpuidRegisters& leaf1, unsigned maxExtendedLeaf,
                              const CpuidRegisters (&brand)[3]);

// The cached "mid": the identifier followed by the hash of it (the check half in any letter case).
bool IsValidMidCache(const std::string& value);
std::string MidCacheValue(const std::string& mid);

// Flags byte of the second identifier.
constexpr BYTE kMid2Adapter = 0x01;
constexpr BYTE kMid2Disk = 0x02;
constexpr BYTE kMid2Processor = 0x08;
constexpr BYTE kMid2Random = 0x10;
constexpr BYTE kMid2Hashed = 0x20;
constexpr BYTE kMid2AllComponents = kMid2Adapter | kMid2Disk | kMid2Processor;
constexpr size_t kMid2Length = 44;

// The hardware texts the second identifier is hashed from; a flag bit per present text.
struct Mid2Components {
    std::string adapter;  // 12 upper-case hexadecimal digits
    std::string disk;
    std::string processor;
    BYTE flags = 0;
};

// A cached "m2" as read from the registry: the value's type and its data bytes.
struct CachedMid2 {
    bool valid = false;
    std::string text;       // as stored, also when not valid
    bool isRandom = false;  // a valid value that holds the random fallback
};
CachedMid2 EvaluateCachedMid2(DWORD type, const BYTE* data, DWORD size);

// Builds the 44 characters from the components. The random fallback needs a GUID (null: none could
// be made). TRUE only for a body hashed from the adapter or disk.
BOOL BuildMid2(const Mid2Components& components, bool elevated, const GUID* guid, std::string& text);

// The check byte: CRC-8/MAXIM of the 42 characters before it, as two hexadecimal digits.
bool HasValidMid2Check(const std::string& text);
