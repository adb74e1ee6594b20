// The rules that turn disk and adapter answers into identifier texts, on answers built here.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "report/identity/DeviceRules.h"

namespace {

// IDENTIFY data as a drive answers it: ATA strings hold their characters in swapped pairs.
class IdentifyData {
public:
    IdentifyData() { std::memset(bytes_, 0, sizeof bytes_); }
    IdentifyData& Put(int firstWord, int words, const std::string& text) {
        std::string padded = text;
        padded.resize(static_cast<size_t>(2 * words), ' ');
        for (int i = 0; i < words; ++i) {
            bytes_[2 * (firstWord + i)] = static_cast<BYTE>(padded[2 * i + 1]);
            bytes_[2 * (firstWord + i) + 1] = static_cast<BYTE>(padded[2 * i]);
        }
        return *this;
    }
    IdentifyData& Serial(const std::string& text) { return Put(10, 10, text); }
    IdentifyData& Model(const std::string& text) { return Put(27, 20, text); }
    const BYTE* Get() const { return bytes_; }

private:
    BYTE bytes_[kIdentifySize];
};

// A storage device descriptor with its strings behind the fixed part.
class Descriptor {
public:
    Descriptor() : bytes_(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0) {
        Header().Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    }
    Descriptor& Bus(STORAGE_BUS_TYPE bus, bool removable = false) {
        Header().BusType = bus;
        Header().RemovableMedia = removable;
        return *this;
    }
    DWORD AddString(const std::string& text) {
        DWORD offset = static_cast<DWORD>(bytes_.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return offset;
    }
    Descriptor& Strings(const std::string& vendor, const std::string& product, const std::string& serial) {
        Header().VendorIdOffset = AddString(vendor);
        Header().ProductIdOffset = AddString(product);
        Header().SerialNumberOffset = AddString(serial);
        return *this;
    }
    STORAGE_DEVICE_DESCRIPTOR& Header() { return *reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(bytes_.data()); }
    // The size the descriptor reports is what it holds, unless a test says otherwise.
    std::string Component(bool swap) {
        if (Header().Size == 0) Header().Size = static_cast<DWORD>(bytes_.size());
        return DiskComponentFromDescriptor(bytes_.data(), static_cast<DWORD>(bytes_.size()), swap);
    }
    std::vector<BYTE>& Bytes() { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

TEST(DeviceRules, IdentifySerialForMidKeepsLeadingBlanks) {
    EXPECT_EQ(IdentifySerialForMid(IdentifyData().Serial("    WD-WCAV12345678").Get()), "    WD-WCAV12345678");
    EXPECT_EQ(IdentifySerialForMid(IdentifyData().Serial("S3Z9NB0K123456A").Get()), "S3Z9NB0K123456A");
    // A blank serial is an answer too: an empty text.
    EXPECT_EQ(IdentifySerialForMid(IdentifyData().Serial("").Get()), "");
}

TEST(DeviceRules, BytePairRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"A", "A"},            // too short
        {"ABC", "ABC"},        // odd length
        {"BADC", "ABCD"},      // swapped in pairs
        {"  BADC", "ABCD  "},  // leading blanks moved to the end first
        {" BADCE", " BADCE"},  // an odd rest after the blanks: left entirely alone
        {"      ", "      "},  // nothing but blanks
        {"  ", "  "},
    };
    for (const auto& [field, expected] : cases) EXPECT_EQ(ApplyBytePairRule(field), expected) << "[" << field << "]";
}

TEST(DeviceRules, FirstDescriptorRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"4241444300000000", "ABCD"},    // hexadecimal pairs decoded, then swapped
        {"4A4B", "KJ"},                  // upper-case digits fold
        {"4 41", "A@"},                  // a blank counts as 0
        {"41424", "BA"},                 // an incomplete last pair is dropped
        {"0102", "1020"},                // decodes to unprintable bytes: taken as text
        {"WD-WCAV1234", "DWW-AC1V324"},  // plain text, swapped; the odd last byte stays
        {"AB\x01"
         "CD",
         ""},  // unprintable text
        {"", ""},
    };
    for (const auto& [serial, expected] : cases)
        EXPECT_EQ(DescriptorSerialForMid(serial), expected) << "[" << serial << "]";
}

TEST(DeviceRules, SecondDescriptorRule) {
    const std::string hex40 = "41424344" + std::string(32, '0');
    struct Case {
        std::string serial;
        bool swap;
        std::string expected;
    } cases[] = {
        {"abc", false, ""},                 // shorter than 4
        {std::string(41, 'A'), false, ""},  // longer than 40
        {hex40, false, "ABCD"},             // 40 hexadecimal digits: decoded up to a zero
        {hex40, true, "BADC"},
        {"Z" + hex40.substr(1), false, "Z" + hex40.substr(1)},  // not all hexadecimal: as it stands
        {"  S3Z9NB0K123456A  ", false, "S3Z9NB0K123456A"},
        {"BADC", true, "ABCD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescriptorSerialForMid2(c.serial, c.swap), c.expected) << "[" << c.serial << "]";
}

TEST(DeviceRules, DiskComponentFromIdentify) {
    IdentifyData data;
    data.Serial("     WD-WCAV12345678").Model("WDC WD10EZEX-08M2NA0");
    EXPECT_EQ(DiskComponentFromIdentify(data.Get()), "WD-WCAV12345678WDC WD10EZEX-08M2NA0");
    EXPECT_EQ(DiskComponentFromIdentify(IdentifyData().Serial("").Model("Some Model").Get()), "");
}

TEST(DeviceRules, DiskComponentFromDescriptor) {
    EXPECT_EQ(Descriptor().Strings("ATA     ", "Samsung SSD 860 ", "S3Z9NB0K123456A").Component(false),
              "S3Z9NB0K123456AATASamsung SSD 860");
    EXPECT_EQ(Descriptor().Strings("", "  NVMe disk  ", " 0025_3881_9141_2F53. ").Component(false),
              "0025_3881_9141_2F53.NVMe disk");
    // Too short a serial, a zero serial offset, an offset past the reported size: no component.
    EXPECT_EQ(Descriptor().Strings("ATA", "Disk", "abc").Component(false), "");
    Descriptor noSerial;
    noSerial.Strings("ATA", "Disk", "SERIAL0001");
    noSerial.Header().SerialNumberOffset = 0;
    EXPECT_EQ(noSerial.Component(false), "");
    Descriptor shortSize;
    shortSize.Strings("ATA", "Disk", "SERIAL0001");
    shortSize.Header().Size = shortSize.Header().ProductIdOffset;
    EXPECT_EQ(shortSize.Component(false), "");
    // A serial that runs to the end of the answer without a terminator is read no further.
    Descriptor open;
    open.Strings("ATA", "Disk", "SERIAL0001");
    open.Bytes().pop_back();
    EXPECT_EQ(open.Component(false), "SERIAL0001ATADisk");
}

TEST(DeviceRules, DescriptorSerialStringForMidIsBounded) {
    Descriptor d;
    d.Strings("ATA", "Disk", "4241444300000000");
    EXPECT_EQ(DescriptorSerialForMid(DescriptorSerialString(d.Bytes().data(), static_cast<DWORD>(d.Bytes().size()))),
              "ABCD");
    d.Header().SerialNumberOffset = 0;
    EXPECT_EQ(DescriptorSerialString(d.Bytes().data(), static_cast<DWORD>(d.Bytes().size())), "");
    d.Header().SerialNumberOffset = 5000;
    EXPECT_EQ(DescriptorSerialString(d.Bytes().data(), static_cast<DWORD>(d.Bytes().size())), "");
}

TEST(DeviceRules, ExternalAndVirtualDisksAreExcluded) {
    struct Case {
        STORAGE_BUS_TYPE bus;
        bool removable;
        bool excluded;
    } cases[] = {
        {BusTypeAta, false, false},    {BusTypeSata, false, false},
        {BusTypeNvme, false, false},   {BusTypeRAID, false, false},
        {BusTypeScsi, false, true},    {BusType1394, false, true},
        {BusTypeUsb, false, true},     {BusTypeSas, false, true},
        {BusTypeVirtual, false, true}, {BusTypeFileBackedVirtual, false, true},
        {BusTypeSata, true, true},
    };
    for (const auto& c : cases) {
        Descriptor d;
        d.Bus(c.bus, c.removable);
        DescriptorFacts facts;
        ASSERT_TRUE(ReadDescriptorFacts(d.Bytes().data(), static_cast<DWORD>(d.Bytes().size()), facts));
        EXPECT_EQ(IsDiskExcluded(facts), c.excluded) << "bus " << c.bus << " removable " << c.removable;
    }
    DescriptorFacts facts;
    BYTE tiny[8] = {};
    EXPECT_FALSE(ReadDescriptorFacts(tiny, sizeof tiny, facts));
}

TEST(DeviceRules, PhysicalMediumClassification) {
    using V = MediumVerdict;
    EXPECT_EQ(ClassifyMediumEx(false, 0), V::AskPlainMedium);
    EXPECT_EQ(ClassifyMediumEx(true, 0), V::AskPlainMedium);
    EXPECT_EQ(ClassifyMediumEx(true, 1), V::Wireless);
    EXPECT_EQ(ClassifyMediumEx(true, 9), V::Wireless);
    EXPECT_EQ(ClassifyMediumEx(true, 14), V::KeepRegistryGuess);
    EXPECT_EQ(ClassifyMediumEx(true, 8), V::Skip);

    EXPECT_EQ(ClassifyMedium(false, 0), V::KeepRegistryGuess);
    EXPECT_EQ(ClassifyMedium(true, 1), V::Wireless);
    EXPECT_EQ(ClassifyMedium(true, 9), V::Wireless);
    for (DWORD skipped : {2u, 3u, 7u, 8u, 10u, 12u, 16u, 17u, 18u}) EXPECT_EQ(ClassifyMedium(true, skipped), V::Skip);
    for (DWORD wired : {0u, 4u, 5u, 6u, 11u, 14u, 15u}) EXPECT_EQ(ClassifyMedium(true, wired), V::Wired);
}

TEST(DeviceRules, WirelessByRegistry) {
    EXPECT_TRUE(IsWirelessByRegistry("Intel(R) Dual Band WIRELESS-AC 8265", ""));
    EXPECT_TRUE(IsWirelessByRegistry("Realtek adapter", "ethernet,WLAN"));
    EXPECT_TRUE(IsWirelessByRegistry("", "vwifi"));
    EXPECT_FALSE(IsWirelessByRegistry("Intel(R) Ethernet Connection I219-V", "ndis5,ethernet"));
}

TEST(DeviceRules, NdisChoiceWiredBeforeWireless) {
    CAdapterChoice choice;
    EXPECT_EQ(choice.Result(), "");
    choice.Offer("00AABBCCDD01", true);
    EXPECT_EQ(choice.Result(), "00AABBCCDD01");
    choice.Offer("B0AABBCCDD02", false);
    choice.Offer("A0AABBCCDD03", false);
    choice.Offer("C0AABBCCDD04", false);
    EXPECT_EQ(choice.Result(), "A0AABBCCDD03");
}

TEST(DeviceRules, IpHelperChoice) {
    auto adapter = [](const char* name, UINT type, const char* description, std::vector<BYTE> address) {
        IpHelperAdapter a;
        a.name = name;
        a.type = type;
        a.description = description;
        a.address = std::move(address);
        return a;
    };
    const std::vector<std::string> pci = {"{AAAA}", "{BBBB}", "{CCCC}", "{DDDD}"};
    std::vector<IpHelperAdapter> adapters = {
        adapter("{aaaa}", 71, "Wi-Fi", {0, 0, 0, 0, 0, 1}),             // wireless, orders first
        adapter("{BBBB}", 6, "Realtek PCIe GbE", {0, 0, 0, 0, 0, 9}),   // wired
        adapter("{CCCC}", 6, "Realtek PCIe GbE", {0, 0, 0, 0, 0, 5}),   // wired, lower
        adapter("{EEEE}", 6, "not a PCI adapter", {0, 0, 0, 0, 0, 2}),  // not listed
        adapter("{DDDD}", 24, "loopback", {0, 0, 0, 0, 0, 3}),          // other type
    };
    EXPECT_EQ(ChooseIpHelperAddress(adapters, pci), "000000000005");
    // An Ethernet adapter described as wireless loses to a wired one that orders later.
    std::vector<IpHelperAdapter> two = {adapter("{BBBB}", 6, "Killer Wireless-AC", {1, 2, 3, 4, 5, 6}),
                                        adapter("{CCCC}", 6, "Intel Ethernet", {0xF1, 2, 3, 4, 5, 6})};
    EXPECT_EQ(ChooseIpHelperAddress(two, pci), "F10203040506");
    // Only wireless ones: the first by bytes; none listed or an odd-length address: nothing.
    std::vector<IpHelperAdapter> wireless = {adapter("{AAAA}", 71, "", {9, 0, 0, 0, 0, 0}),
                                             adapter("{BBBB}", 6, "USB WiFi", {8, 0, 0, 0, 0, 0})};
    EXPECT_EQ(ChooseIpHelperAddress(wireless, pci), "080000000000");
    EXPECT_EQ(ChooseIpHelperAddress(adapters, {}), "");
    EXPECT_EQ(ChooseIpHelperAddress({adapter("{AAAA}", 6, "", {1, 2, 3, 4, 5})}, pci), "");
}

}  // namespace
