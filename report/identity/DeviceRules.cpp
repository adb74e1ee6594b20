/*
 * Turns recorded ATA IDENTIFY blocks, storage device descriptors, NDIS medium answers and
 * IP-helper adapter lists into the disk and adapter texts the identifiers hash. The first
 * identifier's disk serial comes from IdentifySerialForMid or DescriptorSerialForMid. The second
 * builds a disk component from IDENTIFY or descriptor data through ApplyBytePairRule and
 * DescriptorSerialForMid2, and a drive is ruled out through ReadDescriptorFacts and
 * IsDiskExcluded. Adapters are judged from medium answers or registry texts, then gathered in a
 * CAdapterChoice or picked from a list by ChooseIpHelperAddress; only a CAdapterChoice keeps state
 * between calls.
 */
#include "report/identity/DeviceRules.h"

#include <winioctl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "base/Text.h"

namespace {

// The cast to unsigned char matters because std::isprint is undefined for negative values, which
// bytes above 0x7F give where char is signed.
bool IsPrintable(char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }

// Only the space counts as blank, while IsWhite also takes tabs and line breaks; the two feed
// different trims.
bool IsBlank(char c) { return c == ' '; }
bool IsWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

using base::HexDigitValue;
using base::TrimBlanks;
using base::TrimWhiteSpace;

// An unpaired last byte stays where it is.
void SwapPairs(std::string& bytes) {
    // For "ABCDE" the loop swaps positions 0,1 and 2,3, giving "BADCE"; an empty string is left as
    // it is.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

// When there is no zero, find returns npos and the min keeps the whole string.
std::string UpToZero(const std::string& bytes) { return bytes.substr(0, std::min(bytes.find('\0'), bytes.size())); }

// Lowers copies of both sides so "WiFi" matches "wifi"; an empty part always matches.
bool ContainsNoCase(const std::string& text, const char* part) {
    std::string haystack = text, needle = part;
    for (auto& c : haystack) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return haystack.find(needle) != std::string::npos;
}

// The zero-terminated string at an offset, never read past the answer.
std::string StringAt(const BYTE* data, DWORD size, DWORD offset) {
    // Offset 0 means the descriptor names no such string, and an offset at or past size would
    // point outside the answer; both give empty.
    if (offset == 0 || offset >= size) return std::string();
    const char* start = reinterpret_cast<const char*>(data + offset);
    // strnlen stops at the end of the answer when no zero follows, so an unterminated string is
    // cut to size - offset characters.
    size_t room = size - offset;
    return std::string(start, strnlen(start, room));
}

}  // namespace

std::string IdentifySerialForMid(const BYTE* identify) {
    std::string serial;
    // Each word is stored low byte first, so taking byte 2*word+1 before 2*word puts the high byte
    // first: stored bytes 'B','A' come out as "AB". Ten words give 20 characters.
    for (int word = 10; word <= 19; ++word) {
        serial += static_cast<char>(identify[2 * word + 1]);
        serial += static_cast<char>(identify[2 * word]);
    }
    // Cut at the first zero, then only trailing spaces are dropped; leading spaces stay.
    serial = UpToZero(serial);
    while (!serial.empty() && IsBlank(serial.back())) serial.pop_back();
    return serial;
}

std::string DescriptorSerialForMid(const std::string& serial) {
    std::string decoded;
    bool complete = true;
    // pending holds the high digit of the pair being read, -1 between pairs.
    int pending = -1;
    for (char raw : serial) {
        // White space is read as the digit 0, so a padded hexadecimal serial still decodes. "3132"
        // decodes to "12" and is swapped to "21".
        char c = IsWhite(raw) ? '0' : raw;
        int nibble = HexDigitValue(c);
        if (nibble < 0) {
            complete = false;
            break;
        }
        if (pending < 0) {
            pending = nibble;
            continue;
        }
        char value = static_cast<char>(pending << 4 | nibble);
        pending = -1;
        // A decoded zero is kept for UpToZero to cut at, but any other unprintable byte means the
        // serial was not hexadecimal text.
        if (value != '\0' && !IsPrintable(value)) {
            complete = false;
            break;
        }
        decoded += value;
    }
    std::string result;
    if (complete) {
        result = decoded;
    } else {
        // The fallback keeps the raw serial only if every character is printable: "1Z" fails to
        // decode at 'Z' and becomes "Z1" after the swap, while one control character empties the
        // result.
        for (char c : serial) {
            if (!IsPrintable(c)) return std::string();
            result += c;
        }
    }
    SwapPairs(result);
    return UpToZero(result);
}

std::string ApplyBytePairRule(const std::string& field) {
    size_t size = field.size();
    if (size < 2 || size % 2 != 0) return field;
    size_t lead = 0;
    while (lead < size && IsBlank(field[lead])) ++lead;
    // "  ABCD" has 2 leading blanks and rest 4, so it becomes "ABCD  " and then "BADC  "; an
    // all-blank field or an odd rest such as " ABC" comes back unchanged.
    size_t rest = size - lead;
    if (rest < 2 || rest % 2 != 0) return field;
    std::string out = field.substr(lead) + std::string(lead, ' ');
    SwapPairs(out);
    return out;
}

std::string DescriptorSerialForMid2(const std::string& serial, bool swapPairs) {
    if (serial.size() < 4 || serial.size() > 40) return std::string();
    std::string result = serial;
    // Only exactly 40 hexadecimal digits are decoded, into 20 bytes; a 38-digit serial is kept as
    // text.
    if (serial.size() == 40 &&
        std::all_of(serial.begin(), serial.end(), [](char c) { return HexDigitValue(c) >= 0; })) {
        result.clear();
        for (size_t i = 0; i < 40; i += 2)
            result += static_cast<char>(HexDigitValue(serial[i]) << 4 | HexDigitValue(serial[i + 1]));
        result = UpToZero(result);
    }
    // The swap comes before the trim, so white space is removed only after it has moved with its
    // pair.
    if (swapPairs) SwapPairs(result);
    return TrimWhiteSpace(result);
}

std::string DiskComponentFromIdentify(const BYTE* identify) {
    auto field = [identify](int firstWord, int words) {
        // The serial spans bytes 20 to 39 and the model bytes 54 to 93, both inside the IDENTIFY
        // block.
        std::string raw(reinterpret_cast<const char*>(identify + 2 * firstWord), static_cast<size_t>(2 * words));
        return TrimWhiteSpace(UpToZero(ApplyBytePairRule(raw)));
    };
    std::string serial = field(10, 10);
    // Without a serial the model is dropped as well, so a drive that only names its model adds
    // nothing.
    if (serial.empty()) return std::string();
    return serial + field(27, 20);
}

bool ReadDescriptorFacts(const BYTE* descriptor, DWORD size, DescriptorFacts& facts) {
    // Only the bytes before RawPropertiesLength are needed, so an answer shorter than the whole
    // structure can still be read.
    if (size < offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength)) return false;
    const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor);
    facts.removable = d->RemovableMedia != FALSE;
    facts.busType = static_cast<DWORD>(d->BusType);
    return true;
}

bool IsDiskExcluded(const DescriptorFacts& facts) {
    switch (facts.busType) {
        case 1:   // SCSI
        case 4:   // 1394
        case 7:   // USB
        case 10:  // SAS
        case 14:  // virtual
        case 15:  // file-backed virtual
            // The listed buses are excluded even when the media are not removable; any other bus
            // only when they are.
            return true;
        default:
            return facts.removable;
    }
}

std::string DescriptorSerialString(const BYTE* descriptor, DWORD size) {
    if (size < sizeof(STORAGE_DEVICE_DESCRIPTOR)) return std::string();
    const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor);
    return StringAt(descriptor, size, d->SerialNumberOffset);
}

std::string DiskComponentFromDescriptor(const BYTE* descriptor, DWORD size, bool swapPairs) {
    if (size < sizeof(STORAGE_DEVICE_DESCRIPTOR)) return std::string();
    const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor);
    // The descriptor's own size bounds the offsets; the answer's length bounds what is read.
    DWORD limit = std::min<DWORD>(d->Size, size);
    // A serial offset of 0 rejects the disk, while vendor or product offset 0 passes here and
    // StringAt then gives an empty part.
    if (d->SerialNumberOffset == 0 || d->SerialNumberOffset >= limit || d->VendorIdOffset >= limit ||
        d->ProductIdOffset >= limit)
        return std::string();
    std::string serial = DescriptorSerialForMid2(StringAt(descriptor, size, d->SerialNumberOffset), swapPairs);
    if (serial.empty()) return std::string();
    std::string tail = TrimBlanks(StringAt(descriptor, size, d->VendorIdOffset));
    // Vendor and product join with no separator after the serial.
    tail += StringAt(descriptor, size, d->ProductIdOffset);
    return serial + TrimBlanks(tail);
}

MediumVerdict ClassifyMediumEx(bool answered, DWORD medium) {
    // No answer or a medium of 0 asks for the plain medium query; any value not named below, such
    // as 5, skips the adapter.
    if (!answered || medium == 0) return MediumVerdict::AskPlainMedium;
    if (medium == 1 || medium == 9) return MediumVerdict::Wireless;  // wireless LAN, native 802.11
    if (medium == 14) return MediumVerdict::KeepRegistryGuess;       // 802.3
    return MediumVerdict::Skip;
}

MediumVerdict ClassifyMedium(bool answered, DWORD medium) {
    // Without an answer the registry's guess stands; unlisted values, including 0 and 14, count as
    // wired.
    if (!answered) return MediumVerdict::KeepRegistryGuess;
    switch (medium) {
        case 1:
        case 9:
            return MediumVerdict::Wireless;
        // Cable modem, phone line, WAN and other media that do not belong to the machine.
        case 2:
        case 3:
        case 7:
        case 8:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18:
            return MediumVerdict::Skip;
        default:
            return MediumVerdict::Wired;
    }
}

// Either text alone is enough, and matches are substrings, so "WirelessLAN" also counts.
bool IsWirelessByRegistry(const std::string& driverDesc, const std::string& lowerRange) {
    return ContainsNoCase(driverDesc, "Wireless") || ContainsNoCase(lowerRange, "wlan") ||
           ContainsNoCase(lowerRange, "vwifi");
}

std::string FormatAdapterAddress(const BYTE* address) {
    char text[13];
    // The buffer holds 12 digits and the terminator; bytes 00 1A 2B 3C 4D 5E give "001A2B3C4D5E".
    wsprintfA(text, "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2], address[3], address[4], address[5]);
    return text;
}

void CAdapterChoice::Offer(const std::string& address, bool wireless) {
    std::string& kept = wireless ? wireless_ : wired_;
    // The first offer of each kind is always kept; after that only a text that lstrcmpA orders
    // first replaces it, so a duplicate changes nothing.
    if (kept.empty() || ::lstrcmpA(address.c_str(), kept.c_str()) < 0) kept = address;
}

std::string ChooseIpHelperAddress(const std::vector<IpHelperAdapter>& adapters,
                                  const std::vector<std::string>& pciIds) {
    const IpHelperAdapter* chosen = nullptr;
    bool chosenWireless = false;
    for (const auto& adapter : adapters) {
        if (adapter.address.size() != 6) continue;
        bool listed = std::any_of(pciIds.begin(), pciIds.end(), [&](const std::string& id) {
            return ::lstrcmpiA(id.c_str(), adapter.name.c_str()) == 0;
        });
        // The name is compared case-insensitively against every PCI identifier, and an adapter
        // matching none is ignored.
        if (!listed) continue;
        bool wireless;
        if (adapter.type == 71)  // IEEE 802.11
            wireless = true;
        else if (adapter.type == 6)  // Ethernet
            wireless = ContainsNoCase(adapter.description, "wifi") || ContainsNoCase(adapter.description, "wireless");
        else
            continue;
        bool better;
        // A wired adapter replaces a wireless choice but never the reverse; between equals memcmp
        // orders raw bytes, and a tie keeps the earlier adapter.
        if (!chosen)
            better = true;
        else if (wireless != chosenWireless)
            better = !wireless;
        else
            better = std::memcmp(adapter.address.data(), chosen->address.data(), 6) < 0;
        if (better) {
            chosen = &adapter;
            // chosen points into adapters, which the loop never changes.
            chosenWireless = wireless;
        }
    }
    return chosen ? FormatAdapterAddress(chosen->address.data()) : std::string();
}
