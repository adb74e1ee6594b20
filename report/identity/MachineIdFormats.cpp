/*
 * Turns CPUID registers, hardware texts and raw registry data into the two identifiers' text
 * forms, and checks those forms. A mid cache is 32 characters followed by their hash. A mid2 is a
 * 40-character body, a flags byte and a CRC-8 byte, each byte written as two lower-case hex
 * digits. EvaluateCachedMid2 and HasValidMid2Check accept exactly what BuildMid2 writes, so these
 * three must change together.
 */
#include "report/identity/MachineIdFormats.h"

#include <cstdio>
#include <cstring>

#include "base/Text.h"
#include "report/identity/DeviceRules.h"
#include "report/identity/IdentityHashes.h"

namespace {

std::string VendorText(const CpuidRegisters& leaf0) {
    char vendor[13] = {};
    // Leaf 0 spells the vendor in EBX, EDX, ECX order, four bytes each; vendor[12] stays zero and
    // ends the text.
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    std::string text = vendor;
    // Some processors report the vendor with this typo.
    if (text == "GenuineIotel") text = "GenuineIntel";
    return text;
}

std::string Hex2(unsigned value) {
    char text[3];
    // The mask keeps one byte, so the result is always two lower-case digits.
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

}  // namespace

std::string MidProcessorText(const CpuidRegisters& leaf0, const CpuidRegisters& leaf1) {
    char text[64];
    std::snprintf(text, sizeof text, "%s:%08x", VendorText(leaf0).c_str(), leaf1.edx);
    return text;
}

std::string Mid2ProcessorText(const CpuidRegisters& leaf0, const CpuidRegisters& leaf1, unsigned maxExtendedLeaf,
                              const CpuidRegisters (&brand)[3]) {
    // The signature is read only when leaf 0 reports that leaf 1 exists; otherwise 0 is printed.
    unsigned signature = leaf0.eax >= 1 ? leaf1.eax : 0;
    std::string brandText;
    if (maxExtendedLeaf >= 0x80000004u) {
        char raw[49] = {};
        // The three leaves give 48 bytes; raw[48] stays zero, so the text ends even when the brand
        // fills every byte.
        std::memcpy(raw, brand, 48);
        brandText = base::TrimBlanks(raw);
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s,%x,%s", base::TrimBlanks(VendorText(leaf0)).c_str(), signature,
                  brandText.c_str());
    return text;
}

bool IsValidMidCache(const std::string& value) {
    // Any length other than 64 fails; the part after the first 32 characters must equal their
    // hash, ignoring case.
    return value.size() == 64 && base::EqualsAsciiNoCase(value.substr(32), MidHash(value.substr(0, 32)));
}

std::string MidCacheValue(const std::string& mid) { return mid + MidHash(mid); }

bool HasValidMid2Check(const std::string& text) {
    if (text.size() != kMid2Length) return false;
    // Characters 42 and 43 hold the check byte computed over the 42 characters before them.
    int high = base::HexDigitValue(text[42]), low = base::HexDigitValue(text[43]);
    if (high < 0 || low < 0) return false;
    return (high << 4 | low) == Crc8Maxim(text.data(), 42);
}

CachedMid2 EvaluateCachedMid2(DWORD type, const BYTE* data, DWORD size) {
    CachedMid2 cached;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return cached;
    // The text as stored, valid or not, so that a replaced value can still be kept as the old one.
    // The registry's buffer need not be aligned for wchar_t: each character is copied out.
    auto charAt = [data](size_t i) {
        wchar_t c;
        memcpy(&c, data + i * sizeof(wchar_t), sizeof(c));
        return c;
    };
    // A null buffer reads as empty, and an odd trailing byte is ignored.
    size_t count = data ? size / sizeof(wchar_t) : 0;
    for (size_t i = 0; i < count && charAt(i) != L'\0'; ++i) {
        wchar_t c = charAt(i);
        // A non-ASCII character empties the text, so the value is neither valid nor later kept as
        // m2_old.
        if (c > 0x7F) {
            cached.text.clear();
            return cached;
        }
        cached.text += static_cast<char>(c);
    }
    constexpr DWORD kExpectedBytes = (kMid2Length + 1) * sizeof(wchar_t);
    // Valid needs exactly 90 bytes: 44 characters, then a terminator, with no text after it.
    if (size != kExpectedBytes || charAt(kMid2Length) != L'\0' || cached.text.size() != kMid2Length) return cached;
    if (!HasValidMid2Check(cached.text)) return cached;
    cached.valid = true;
    cached.isRandom = base::EqualsAsciiNoCase(cached.text.substr(0, 8), "ffffffff");
    return cached;
}

BOOL BuildMid2(const Mid2Components& components, bool elevated, const GUID* guid, std::string& text) {
    std::string body;
    BYTE flags = components.flags;
    BOOL hashed = FALSE;
    // Hashed whenever the adapter or the disk is present; the texts are joined adapter, disk,
    // processor, with no separator. With all three present the flags are 0x0B | 0x20, giving "2b".
    if (components.flags & (kMid2Adapter | kMid2Disk)) {
        std::string source;
        if (components.flags & kMid2Adapter) source += components.adapter;
        if (components.flags & kMid2Disk) source += components.disk;
        if (components.flags & kMid2Processor) source += components.processor;
        body = Sha1Hex(source);
        flags = static_cast<BYTE>((components.flags & kMid2AllComponents) | kMid2Hashed);
        hashed = TRUE;
    } else if (guid) {
        body = "ffffffff";
        const auto* bytes = reinterpret_cast<const BYTE*>(guid);
        for (size_t i = 0; i < sizeof(GUID); ++i) body += Hex2(bytes[i]);
        flags = kMid2Random;
    }
    // With neither source nor GUID the body is 40 zeros and the flags keep the gathered bits, e.g.
    // processor only gives "08". A build that is not elevated overwrites the first eight digits of
    // a body that is not random with "eeeeeeee".
    if (body.empty())
        body.assign(40, '0');
    else if (!elevated && !base::EqualsAsciiNoCase(body.substr(0, 8), "ffffffff"))
        body.replace(0, 8, "eeeeeeee");
    text = body + Hex2(flags);
    // The CRC covers the 40-character body plus the flags digits, which brings the total to 44.
    text += Hex2(Crc8Maxim(text.data(), text.size()));
    return hashed;
}
