#include "report/identity/MachineId.h"

#include <algorithm>
#include <cstring>

#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "report/identity/DeviceQueries.h"
#include "report/identity/IdentityHashes.h"
#include "report/identity/MachineIdFormats.h"

namespace {

constexpr char kFailedSource[] = "Mid2Failed";

base::CRegistryKey OpenCacheKey(const wchar_t* path, REGSAM access, bool create) {
    base::CRegistryKey key;
    if (create)  // for a write, which must not go through a link to another key
        key.CreateNoLink(HKEY_LOCAL_MACHINE, path, access | KEY_WOW64_32KEY);
    else
        key.Open(HKEY_LOCAL_MACHINE, path, access | KEY_WOW64_32KEY);
    return key;
}

// A REG_SZ value read into a buffer of the given byte size; false when absent or too long.
bool ReadCacheString(const wchar_t* path, const char* name, DWORD bufferBytes, std::string& text) {
    base::CRegistryKey key = OpenCacheKey(path, KEY_QUERY_VALUE, false);
    if (!key) return false;
    std::string buffer(bufferBytes + 1, '\0');  // room for a value stored without its terminator
    DWORD type = 0, size = bufferBytes;
    if (::RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    text = buffer.c_str();
    return true;
}

void WriteCacheString(HKEY key, const char* name, const std::string& text) {
    // The terminating zero is stored too, so readers that do not terminate values stay safe.
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1));
}

void StoreMid(const wchar_t* path, const std::string& mid) {
    base::CRegistryKey key = OpenCacheKey(path, KEY_QUERY_VALUE | KEY_SET_VALUE, true);
    if (!key) return;
    std::string old;
    if (ReadCacheString(path, "mid", 256, old) && old != mid) WriteCacheString(key.Get(), "mid_old", old);
    WriteCacheString(key.Get(), "mid", MidCacheValue(mid));
}

}  // namespace

std::string MidHardwareText() {
    // Bounded like the 4096-byte source buffer it is appended into.
    std::string source = QueryMidProcessorText();
    source += QueryMidDiskSerial();
    source += QueryMidAdapterAddress();
    if (source.size() > 4095) source.resize(4095);
    return source;
}

void ComputeMid(char* buffer, size_t length, const wchar_t* cacheKey, const std::function<std::string()>& sourceText) {
    if (!buffer || length <= 31) return;
    std::string cached;
    if (ReadCacheString(cacheKey, "mid", 1024, cached) && IsValidMidCache(cached)) {
        std::memcpy(buffer, cached.data(), 32);
        buffer[32] = '\0';
        return;
    }
    std::string source = sourceText();
    bool failed = source.empty();
    if (failed) source = kFailedSource;
    std::string mid = MidHash(source);
    lstrcpynA(buffer, mid.c_str(), static_cast<int>(std::min<size_t>(length, 33)));
    // A machine that answered nothing would share its identifier with every such machine.
    if (!failed) StoreMid(cacheKey, mid);
}

BOOL GetMachineIdW(wchar_t* buffer, DWORD count) {
    if (!buffer || count == 0) return FALSE;
    char mid[260] = {};
    ComputeMid(mid, sizeof mid, kMidCacheKey, MidHardwareText);
    wchar_t wide[260] = {};
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, mid, -1, wide, 260);
    lstrcpynW(buffer, wide, static_cast<int>(std::min<DWORD>(count, 260)));
    return TRUE;
}
