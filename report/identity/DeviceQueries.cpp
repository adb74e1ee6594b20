// The IP helper needs winsock2.h ahead of windows.h, which our own header brings in.
#include <winsock2.h>

#include "report/identity/DeviceQueries.h"

// clang-format off
#include <windows.h>
#include <iphlpapi.h>
#include <nb30.h>
#include <ntddndis.h>
#include <ntddscsi.h>
#include <winioctl.h>
// clang-format on

#include <cpuid.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Locker.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "report/identity/DeviceRules.h"

namespace {

constexpr wchar_t kNetworkCardsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// Each subkey of this class key is matched to a card by NetCfgInstanceId. Its BusType, DriverDesc
// and NDI\Interfaces LowerRange values are then read from it.
constexpr wchar_t kNetworkClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr DWORD kScsiMiniportIdentify = 0x1B0501;
constexpr DWORD kOidPermanentAddress = 0x01010101;
constexpr DWORD kOidPhysicalMedium = 0x00010202;
constexpr DWORD kOidPhysicalMediumEx = 0x00010213;
// This is where the identify data starts inside the SMART output buffer; SmartIdentify copies
// kIdentifySize bytes from here.
constexpr DWORD kIdentifyOffset = offsetof(SENDCMDOUTPARAMS, bBuffer);
constexpr DWORD kPciBus = 5;

base::UniqueFile OpenDevice(const wchar_t* path, DWORD access, DWORD share) {
    return base::UniqueFile(::CreateFileW(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

base::UniqueFile OpenPhysicalDrive(int drive, DWORD access, DWORD share) {
    wchar_t path[32];
    wsprintfW(path, L"\\\\.\\PhysicalDrive%d", drive);
    return OpenDevice(path, access, share);
}

// The call is synchronous. The byte count is passed back through returned even when the call
// fails.
bool Ioctl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned = nullptr) {
    DWORD bytes = 0;
    BOOL ok = ::DeviceIoControl(device, code, in, inSize, out, outSize, &bytes, nullptr);
    if (returned) *returned = bytes;
    return ok != FALSE;
}

bool SmartVersion(HANDLE drive, GETVERSIONINPARAMS& version) {
    std::memset(&version, 0, sizeof version);
    return Ioctl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof version);
}

// IDENTIFY through SMART; the identify data lands behind the output header.
bool SmartIdentify(HANDLE drive, const SENDCMDINPARAMS& command, DWORD inSize, DWORD outSize,
                   std::vector<BYTE>& identify) {
    // The buffer is always big enough for the copy below, but the driver is told only outSize. The
    // command is copied into a local because Ioctl takes a non-const input pointer.
    std::vector<BYTE> out(std::max<DWORD>(outSize, kIdentifyOffset + kIdentifySize));
    SENDCMDINPARAMS in = command;
    if (!Ioctl(drive, SMART_RCV_DRIVE_DATA, &in, inSize, out.data(), outSize)) return false;
    identify.assign(out.begin() + kIdentifyOffset, out.begin() + kIdentifyOffset + kIdentifySize);
    return true;
}

// Walks PhysicalDrive0 to PhysicalDrive15. The serial comes from the first drive that reports a
// nonzero IDE device map and answers IDENTIFY. The input size leaves off the last byte of
// SENDCMDINPARAMS.
bool MidSmartFull(std::string& serial) {
    for (int n = 0; n < 16; ++n) {
        base::UniqueFile drive = OpenPhysicalDrive(n, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!drive) continue;
        GETVERSIONINPARAMS version;
        if (!SmartVersion(drive.Get(), version) || version.bIDEDeviceMap == 0) continue;
        SENDCMDINPARAMS command{};
        command.cBufferSize = kIdentifySize;
        command.irDriveRegs.bSectorCountReg = 1;
        command.irDriveRegs.bSectorNumberReg = 1;
        // Odd drive numbers get one head value and even numbers the other. Bit n+4 of the device
        // map picks the ATAPI identify command over the plain one.
        command.irDriveRegs.bDriveHeadReg = (n & 1) ? 0xB0 : 0xA0;
        command.irDriveRegs.bCommandReg = ((version.bIDEDeviceMap >> n) & 0x10) ? ATAPI_ID_CMD : ID_CMD;
        command.bDriveNumber = static_cast<BYTE>(n);
        std::vector<BYTE> identify;
        if (SmartIdentify(drive.Get(), command, sizeof(SENDCMDINPARAMS) - 1, kIdentifyOffset + kIdentifySize,
                          identify)) {
            serial = IdentifySerialForMid(identify.data());
            return true;
        }
    }
    return false;
}

// Tries SCSI ports 0 to 15 with targets 0 and 1 on each. One buffer holds the SRB_IO_CONTROL
// header and then the command on the way in, and the same header and the output parameters on the
// way back. The asserted sizes are 60 bytes in and 557 bytes out.
bool MidScsiMiniport(std::string& serial) {
    constexpr DWORD kInSize = sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDINPARAMS) - 1;
    constexpr DWORD kOutSize = sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDOUTPARAMS) + kIdentifySize;
    static_assert(kInSize == 60 && kOutSize == 557, "the miniport buffers have fixed sizes");
    for (int port = 0; port < 16; ++port) {
        wchar_t path[32];
        wsprintfW(path, L"\\\\.\\Scsi%d:", port);
        base::UniqueFile device = OpenDevice(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!device) continue;
        for (BYTE target = 0; target < 2; ++target) {
            std::vector<BYTE> buffer(kOutSize);
            auto* header = reinterpret_cast<SRB_IO_CONTROL*>(buffer.data());
            header->HeaderLength = sizeof(SRB_IO_CONTROL);
            std::memcpy(header->Signature, "SCSIDISK", 8);
            header->Timeout = 10000;
            header->ControlCode = kScsiMiniportIdentify;
            header->Length = sizeof(SENDCMDOUTPARAMS) + kIdentifySize;  // 529
            auto* command = reinterpret_cast<SENDCMDINPARAMS*>(buffer.data() + sizeof(SRB_IO_CONTROL));
            command->irDriveRegs.bCommandReg = ID_CMD;
            command->bDriveNumber = target;
            if (!Ioctl(device.Get(), IOCTL_SCSI_MINIPORT, buffer.data(), kInSize, buffer.data(), kOutSize)) continue;
            // The identify bytes follow the SRB header and then the output parameters' own header.
            const BYTE* identify = buffer.data() + sizeof(SRB_IO_CONTROL) + kIdentifyOffset;
            if (identify[2 * 27] == 0) continue;  // no model: nobody answered at this target
            serial = IdentifySerialForMid(identify);
            return true;
        }
    }
    return false;
}

// Asks for the standard device descriptor into a buffer of size bytes, then shrinks it to the
// count the driver returned. On failure the buffer is left as size zero bytes.
bool QueryDescriptor(HANDLE drive, std::vector<BYTE>& descriptor, DWORD size) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    descriptor.assign(size, 0);
    DWORD returned = 0;
    if (!Ioctl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(), size, &returned))
        return false;
    descriptor.resize(returned);
    return true;
}

// Drives are opened with no access rights. This method succeeds as soon as any drive answers the
// query, whatever serial text comes out, so MidSmartShort runs only when no drive answers.
bool MidStorageDescriptor(std::string& serial) {
    for (int n = 0; n < 16; ++n) {
        base::UniqueFile drive = OpenPhysicalDrive(n, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!drive) continue;
        std::vector<BYTE> descriptor;
        if (!QueryDescriptor(drive.Get(), descriptor, 10000)) continue;
        serial =
            DescriptorSerialForMid(DescriptorSerialString(descriptor.data(), static_cast<DWORD>(descriptor.size())));
        return true;
    }
    return false;
}

// Works like MidSmartFull, but skips the device-map check, the drive number and the head register.
// It sends the full input size with an output size of 545, and also shares delete access.
bool MidSmartShort(std::string& serial) {
    for (int n = 0; n < 16; ++n) {
        base::UniqueFile drive =
            OpenPhysicalDrive(n, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!drive) continue;
        GETVERSIONINPARAMS version;
        if (!SmartVersion(drive.Get(), version)) continue;
        SENDCMDINPARAMS command{};
        command.irDriveRegs.bCommandReg = ID_CMD;
        std::vector<BYTE> identify;
        if (SmartIdentify(drive.Get(), command, sizeof(SENDCMDINPARAMS), 545, identify)) {
            serial = IdentifySerialForMid(identify.data());
            return true;
        }
    }
    return false;
}

// A registry string of at most maxBytes, properly terminated; empty otherwise.
std::string ReadRegString(HKEY key, const char* name, DWORD maxBytes) {
    // The extra zero byte past maxBytes keeps the text terminated even when the stored value fills
    // maxBytes with no terminator of its own. A longer value makes the query fail, and the result
    // is empty.
    std::vector<char> buffer(maxBytes + 1, '\0');
    DWORD type = 0, size = maxBytes;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string();
    return std::string(buffer.data());
}

// Returns empty when the index is past the end or the name does not fit the buffer. Callers take
// an empty name as the end of the walk.
std::string SubkeyName(HKEY key, DWORD index) {
    char name[256];
    DWORD length = sizeof name;
    if (::RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::string();
    return std::string(name, length);
}

// The service names of the installed network cards, at most limit of them.
std::vector<std::string> NetworkCardServices(DWORD limit, DWORD maxBytes) {
    std::vector<std::string> services;
    base::CRegistryKey cards;
    // Reads the 32-bit registry view. If the key cannot be opened, the result has no services.
    if (cards.Open(HKEY_LOCAL_MACHINE, kNetworkCardsKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) return services;
    for (DWORD i = 0; i < limit; ++i) {
        std::string name = SubkeyName(cards.Get(), i);
        // An empty name ends the walk, so a failure at one index hides every subkey after it too.
        if (name.empty()) break;
        base::CRegistryKey card;
        if (card.Open(cards.Get(), name.c_str(), KEY_READ) != ERROR_SUCCESS) continue;
        std::string service = ReadRegString(card.Get(), "ServiceName", maxBytes);
        if (!service.empty()) services.push_back(service);
    }
    return services;
}

base::UniqueFile OpenAdapter(const std::string& service, DWORD access, DWORD share) {
    std::string path = "\\\\.\\" + service;
    return base::UniqueFile(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// An answer of zero bytes counts as a failure.
bool QueryOid(HANDLE adapter, DWORD oid, BYTE* out, DWORD outSize, DWORD& returned) {
    return Ioctl(adapter, IOCTL_NDIS_QUERY_GLOBAL_STATS, &oid, sizeof oid, out, outSize, &returned) && returned > 0;
}

// Of all the adapters that answer the permanent-address query, the one whose formatted address
// sorts lowest under lstrcmpA wins, so the result does not depend on registry order. Adapters are
// opened without sharing.
std::string MidNdis() {
    std::string first;
    for (const std::string& service : NetworkCardServices(MAXDWORD, 260)) {
        base::UniqueFile adapter = OpenAdapter(service, GENERIC_READ | GENERIC_WRITE, 0);
        if (!adapter) continue;
        BYTE address[260] = {};
        DWORD returned = 0;
        if (!QueryOid(adapter.Get(), kOidPermanentAddress, address, sizeof address, returned)) continue;
        std::string text = FormatAdapterAddress(address);
        if (first.empty() || ::lstrcmpA(text.c_str(), first.c_str()) < 0) first = text;
    }
    return first;
}

using NetbiosFn = UCHAR(APIENTRY*)(PNCB);

// The function is resolved once per process by the static initializer, and a missing DLL or entry
// point is cached as a null function too. 16 characters are kept free after the system directory
// for the appended file name.
NetbiosFn NetbiosEntry() {
    static const NetbiosFn entry = [] {
        wchar_t path[MAX_PATH];
        UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
        if (length == 0 || length + 16 >= MAX_PATH) return NetbiosFn();
        ::lstrcatW(path, L"\\netapi32.dll");
        // Kept loaded for the rest of the process, like the entry point resolved from it.
        HMODULE module = ::LoadLibraryW(path);
        return module ? reinterpret_cast<NetbiosFn>(reinterpret_cast<void*>(::GetProcAddress(module, "Netbios")))
                      : NetbiosFn();
    }();
    return entry;
}

// Enumerates the LANAs, resets the first one, and asks it for adapter status under the wildcard
// name "*" padded with spaces to NCBNAMSZ. Only the first LANA is used, and the result of the
// reset is ignored.
std::string MidNetbios() {
    NetbiosFn netbios = NetbiosEntry();
    if (!netbios) return std::string();
    LANA_ENUM lanas{};
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
    ncb.ncb_length = sizeof lanas;
    if (netbios(&ncb) != 0 || lanas.length == 0) return std::string();

    std::memset(&ncb, 0, sizeof ncb);
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lanas.lana[0];
    netbios(&ncb);

    BYTE status[600] = {};
    std::memset(&ncb, 0, sizeof ncb);
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lanas.lana[0];
    std::memcpy(ncb.ncb_callname, "*               ", NCBNAMSZ);
    ncb.ncb_buffer = status;
    ncb.ncb_length = sizeof status;
    if (netbios(&ncb) != 0) return std::string();
    return FormatAdapterAddress(reinterpret_cast<const ADAPTER_STATUS*>(status)->adapter_address);
}

// The network class subkey of an adapter, found by its instance id.
struct PciFacts {
    // False when the class key could not be opened. In that case Mid2Ndis keeps the card instead
    // of skipping it.
    bool classKeyOpened = false;
    bool found = false;
    // Parsed from the BusType text; 0 when the value is absent or not a number.
    DWORD busType = 0;
    std::string driverDesc;
    std::string lowerRange;
};

// Calls visit with each subkey of the network adapter class (at most 256) until it answers true;
// false when the class key cannot be opened.
template <typename Visit>
bool ForEachNetworkClassSubkey(Visit visit) {
    base::CRegistryKey cls;
    if (cls.Open(HKEY_LOCAL_MACHINE, kNetworkClassKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) return false;
    // Subkeys that cannot be opened are skipped. An empty name ends the walk, as in
    // NetworkCardServices.
    for (DWORD i = 0; i < 256; ++i) {
        std::string name = SubkeyName(cls.Get(), i);
        if (name.empty()) break;
        base::CRegistryKey sub;
        if (sub.Open(cls.Get(), name.c_str(), KEY_READ) != ERROR_SUCCESS) continue;
        if (visit(sub.Get())) break;
    }
    return true;
}

// The registry text goes through strtoul in base 10, so "5" gives kPciBus and a missing value,
// read as empty, gives 0.
DWORD BusTypeOf(HKEY adapterClass) {
    return static_cast<DWORD>(std::strtoul(ReadRegString(adapterClass, "BusType", 520).c_str(), nullptr, 10));
}

PciFacts LookUpAdapterClass(const std::string& service) {
    PciFacts facts;
    // Stops at the first subkey whose NetCfgInstanceId equals the service name, compared without
    // regard to case. Any later match is ignored.
    facts.classKeyOpened = ForEachNetworkClassSubkey([&](HKEY sub) {
        if (::lstrcmpiA(ReadRegString(sub, "NetCfgInstanceId", 520).c_str(), service.c_str()) != 0) return false;
        facts.found = true;
        facts.busType = BusTypeOf(sub);
        facts.driverDesc = ReadRegString(sub, "DriverDesc", 520);
        base::CRegistryKey ndi;
        if (ndi.Open(sub, "NDI\\Interfaces", KEY_READ) == ERROR_SUCCESS)
            facts.lowerRange = ReadRegString(ndi.Get(), "LowerRange", 520);
        return true;
    });
    return facts;
}

// The visitor always answers false, so the walk covers every subkey, up to 256, and collects the
// instance id of each PCI one.
std::vector<std::string> PciAdapterIds() {
    std::vector<std::string> ids;
    ForEachNetworkClassSubkey([&](HKEY sub) {
        if (BusTypeOf(sub) != kPciBus) return false;
        std::string id = ReadRegString(sub, "NetCfgInstanceId", 520);
        if (!id.empty()) ids.push_back(id);
        return false;
    });
    return ids;
}

// For up to 100 cards: skips a card when the class key was read but no PCI entry matches, and
// guesses wireless from the registry. Then the extended physical-medium OID, or the plain one when
// the verdict asks for it, may skip the card or override the guess. Finally the card's permanent
// address is offered to CAdapterChoice.
std::string Mid2Ndis() {
    CAdapterChoice choice;
    for (const std::string& service : NetworkCardServices(100, 520)) {
        PciFacts facts = LookUpAdapterClass(service);
        if (facts.classKeyOpened && (!facts.found || facts.busType != kPciBus)) continue;
        bool wireless = IsWirelessByRegistry(facts.driverDesc, facts.lowerRange);
        base::UniqueFile adapter = OpenAdapter(service, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!adapter) continue;
        DWORD medium = 0, returned = 0;
        bool answered =
            QueryOid(adapter.Get(), kOidPhysicalMediumEx, reinterpret_cast<BYTE*>(&medium), sizeof medium, returned);
        MediumVerdict verdict = ClassifyMediumEx(answered, medium);
        if (verdict == MediumVerdict::AskPlainMedium) {
            // Reset so that nothing from the first answer carries into the second classification.
            medium = 0;
            answered =
                QueryOid(adapter.Get(), kOidPhysicalMedium, reinterpret_cast<BYTE*>(&medium), sizeof medium, returned);
            verdict = ClassifyMedium(answered, medium);
        }
        if (verdict == MediumVerdict::Skip) continue;
        if (verdict != MediumVerdict::KeepRegistryGuess) wireless = verdict == MediumVerdict::Wireless;
        BYTE address[6] = {};
        if (!QueryOid(adapter.Get(), kOidPermanentAddress, address, sizeof address, returned)) continue;
        choice.Offer(FormatAdapterAddress(address), wireless);
    }
    return choice.Result();
}

// Without any PCI instance ids this returns empty and never calls the IP helper. Otherwise it
// lists the IP helper adapters and lets ChooseIpHelperAddress pick one using those ids.
std::string Mid2IpHelper() {
    std::vector<std::string> ids = PciAdapterIds();
    if (ids.empty()) return std::string();
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<BYTE> buffer(size);
    DWORD result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    // The first call has room for one record and reports the needed size when it overflows. One
    // retry with that size follows, and any other failure gives an empty result.
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != ERROR_SUCCESS) return std::string();
    std::vector<IpHelperAdapter> adapters;
    for (auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); info; info = info->Next) {
        IpHelperAdapter adapter;
        adapter.name = info->AdapterName;
        adapter.description = info->Description;
        adapter.type = info->Type;
        // AddressLength is capped at the array size, so the copy never reads past the end of
        // Address.
        adapter.address.assign(info->Address,
                               info->Address + std::min<UINT>(info->AddressLength, MAX_ADAPTER_ADDRESS_LENGTH));
        adapters.push_back(adapter);
    }
    return ChooseIpHelperAddress(adapters, ids);
}

// A processor text, computed by its first caller under its own lock and kept for the process.
class CProcessorTextCache {
public:
    template <typename Compute>
    const std::string& Get(Compute compute) {
        // The lock also covers compute, so concurrent first callers wait and compute runs once.
        // The text is cut to 127 characters.
        _BaseModule::CAutoLocker guard(&lock_);
        if (!computed_) {
            text_ = compute().substr(0, 127);
            computed_ = true;
        }
        return text_;
    }

private:
    _BaseModule::CCriticalSection lock_;
    std::string text_;
    bool computed_ = false;
};

}  // namespace

CpuidRegisters QueryCpuid(unsigned leaf) {
    CpuidRegisters r;
    __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Each query has its own static cache, so the Mid and Mid2 texts are each computed once per
// process and returned as copies.
std::string QueryMidProcessorText() {
    static CProcessorTextCache cache;
    return cache.Get([] { return MidProcessorText(QueryCpuid(0), QueryCpuid(1)); });
}

std::string QueryMid2ProcessorText() {
    static CProcessorTextCache cache;
    return cache.Get([] {
        CpuidRegisters leaf0 = QueryCpuid(0);
        // Leaf 1 is read only when leaf 0 reports that it exists; otherwise default registers are
        // passed.
        CpuidRegisters leaf1 = leaf0.eax >= 1 ? QueryCpuid(1) : CpuidRegisters();
        unsigned maxExtended = QueryCpuid(0x80000000u).eax;
        CpuidRegisters brand[3];
        // The three brand leaves are read only when the highest extended leaf reaches 0x80000004;
        // otherwise brand keeps its default registers.
        if (maxExtended >= 0x80000004u)
            for (unsigned i = 0; i < 3; ++i) brand[i] = QueryCpuid(0x80000002u + i);
        return Mid2ProcessorText(leaf0, leaf1, maxExtended, brand);
    });
}

std::string QueryMidDiskSerial() {
    std::string serial;
    // The four methods are tried in order, and the first success ends the search. If all of them
    // fail, the result is empty.
    if (!MidSmartFull(serial) && !MidScsiMiniport(serial) && !MidStorageDescriptor(serial) && !MidSmartShort(serial))
        return std::string();
    while (!serial.empty() && serial.back() == ' ') serial.pop_back();
    return serial;
}

std::string QueryMidAdapterAddress() {
    std::string address = MidNdis();
    // NetBIOS is asked only when NDIS gave no address.
    return address.empty() ? MidNetbios() : address;
}

// Walks drives 0 to 15. Drives whose descriptor cannot be read, or that IsDiskExcluded rejects,
// are skipped. A SMART identify that yields text wins; otherwise the descriptor's text is tried
// with swapPairs. The first nonempty text ends the walk.
std::string QueryMid2Disk(bool swapPairs) {
    for (int n = 0; n < 16; ++n) {
        std::vector<BYTE> descriptor;
        {
            base::UniqueFile drive = OpenPhysicalDrive(n, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
            if (!drive || !QueryDescriptor(drive.Get(), descriptor, 1000)) continue;
        }
        DescriptorFacts facts;
        DWORD size = static_cast<DWORD>(descriptor.size());
        if (!ReadDescriptorFacts(descriptor.data(), size, facts) || IsDiskExcluded(facts)) continue;

        base::UniqueFile drive = OpenPhysicalDrive(n, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        GETVERSIONINPARAMS version;
        if (drive && SmartVersion(drive.Get(), version)) {
            SENDCMDINPARAMS command{};
            command.irDriveRegs.bCommandReg = ID_CMD;
            std::vector<BYTE> identify;
            // The 529 passed as outSize is the same figure as the miniport header's Length.
            if (SmartIdentify(drive.Get(), command, sizeof(SENDCMDINPARAMS), 529, identify)) {
                std::string text = DiskComponentFromIdentify(identify.data());
                if (!text.empty()) return text;
            }
        }
        std::string text = DiskComponentFromDescriptor(descriptor.data(), size, swapPairs);
        if (!text.empty()) return text;
    }
    return std::string();
}

std::string QueryMid2Adapter() {
    std::string address = Mid2Ndis();
    // The IP helper is asked only when NDIS gave no address.
    return address.empty() ? Mid2IpHelper() : address;
}
