#pragma once
// How raw answers of disk and network devices become the texts the machine identifiers hash.
// Pure functions over recorded bytes, so every rule can be checked without the hardware.
#include <windows.h>

#include <string>
#include <vector>

// ATA IDENTIFY data is 512 bytes; the serial is words 10 to 19, the model words 27 to 46.
constexpr size_t kIdentifySize = 512;

// The serial as the first identifier reads it: each word high byte first, trailing blanks removed.
std::string IdentifySerialForMid(const BYTE* identify);

// The first descriptor rule: a serial written as hexadecimal pairs is decoded, otherwise taken as
// printable text; either way adjacent bytes are then swapped. Empty when it is neither.
std::string DescriptorSerialForMid(const std::string& serial);

// The byte-pair rule for SMART fields: leading blanks moved to the end, then bytes swapped in pairs;
// odd or too short fields stay as they are.
std::string ApplyBytePairRule(const std::string& field);

// The second descriptor rule: 4 to 40 characters; 40 hexadecimal digits are decoded; optionally
// bytes swapped in pairs; trimmed of white space. Empty when the serial is out of bounds.
std::string DescriptorSerialForMid2(const std::string& serial, bool swapPairs);

// The disk component from IDENTIFY data: serial then model, empty when the serial is.
std::string DiskComponentFromIdentify(const BYTE* identify);

// A storage device descriptor as the device answered it (size bytes of it).
struct DescriptorFacts {
    bool removable = false;
    DWORD busType = 0;
};
bool ReadDescriptorFacts(const BYTE* descriptor, DWORD size, DescriptorFacts& facts);
// Removable media and the bus types of external, virtual or array disks do not name the machine.
bool IsDiskExcluded(const DescriptorFacts& facts);
// The serial string at the descriptor's serial-number offset, bounded by the answer; empty for 0.
std::string DescriptorSerialString(const BYTE* descriptor, DWORD size);
// The disk component from the descriptor: serial (second rule), then vendor and product.
std::string DiskComponentFromDescriptor(const BYTE* descriptor, DWORD size, bool swapPairs);

// What one NDIS physical-medium answer says about an adapter.
enum class MediumVerdict { Wireless, Wired, KeepRegistryGuess, AskPlainMedium, Skip };
MediumVerdict ClassifyMediumEx(bool answered, DWORD medium);
MediumVerdict ClassifyMedium(bool answered, DWORD medium);

// A driver description or NDIS interface range that names a wireless adapter.
bool IsWirelessByRegistry(const std::string& driverDesc, const std::string& lowerRange);

// Six address bytes as 12 upper-case hexadecimal digits.
std::string FormatAdapterAddress(const BYTE* address);

// Keeps, per kind, the text that orders first; the wired one wins over the wireless one.
class CAdapterChoice {
public:
    void Offer(const std::string& address, bool wireless);
    std::string Result() const { return wired_.empty() ? wireless_ : wired_; }

private:
    std::string wired_;
    std::string wireless_;
};

// One adapter as the IP helper lists it.
struct IpHelperAdapter {
    std::string name;
    std::string description;
    UINT type = 0;
    std::vector<BYTE> address;
};
// The IP-helper choice among the adapters whose names are PCI identifiers: a wired address beats a
// wireless one; between two of a kind the bytes that order first win. Empty when none counts.
std::string ChooseIpHelperAddress(const std::vector<IpHelperAdapter>& adapters, const std::vector<std::string>& pciIds);
