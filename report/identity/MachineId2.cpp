/*
 * Decides the second machine identifier and serves it through one process-wide COM-style object.
 * GetMachineId2 calls the singleton's GetNewMid, which computes the text once under its lock
 * through Mid2TextOnce and then copies it out. ComputeMid2 reads the cached "m2" value, gathers
 * the adapter, disk and processor texts, builds the identifier with BuildMid2 and stores a new
 * result, keeping the replaced value as "m2_old". CMid2Environment's virtual calls are the points
 * where elevation, hardware, delays and GUIDs come in.
 */
#include "report/identity/MachineId2.h"

#include <objbase.h>

#include <algorithm>

#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "base/Text.h"
#include "report/identity/DeviceQueries.h"
#include "report/identity/OSVersionCheck.h"

// Internal to the identifier object; any fixed values serve.
const IID IID_INewMID = {0x6f1f7a52, 0x3c0e, 0x4d55, {0x9a, 0x3b, 0x2b, 0x8e, 0x6c, 0x1d, 0x4f, 0x70}};
const IID IID_IExtend = {0x0b9c3d6e, 0x51a4, 0x4e2f, {0x8d, 0x7c, 0x9e, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e}};

namespace {

// Used at most once per computation, and only while the adapter or the disk is still missing after
// the first Gather.
constexpr DWORD kSecondTryDelayMs = 500;

base::CRegistryKey OpenMid2Key(const wchar_t* path, REGSAM access) {
    base::CRegistryKey key;
    // Reads and writes both use the 32-bit registry view, so 32-bit and 64-bit processes share one
    // cache.
    key.Open(HKEY_LOCAL_MACHINE, path, access | KEY_WOW64_32KEY);
    return key;
}

void WriteMid2Value(const base::CRegistryKey& key, const wchar_t* name, const std::string& text) {
    // Widening byte by byte is exact for ASCII; the size includes the terminator, e.g. 44
    // characters give 90 bytes.
    std::wstring wide(text.begin(), text.end());  // hexadecimal digits only
    key.SetValue(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// Computed once per process; the identifier object's lock covers it.
const std::string& Mid2TextOnce() {
    // The first text computed is returned for the rest of the process, even if the hardware or the
    // cache changes later.
    static std::string text;
    static bool computed = false;
    if (!computed) {
        CMid2Environment environment(kMid2CacheKey);
        text = ComputeMid2(environment);
        computed = true;
    }
    return text;
}

}  // namespace

CachedMid2 ReadCachedMid2(const wchar_t* keyPath) {
    base::CRegistryKey key = OpenMid2Key(keyPath, KEY_QUERY_VALUE);
    if (!key) return CachedMid2();
    // A well-formed value takes 90 bytes; a value too large for the buffer fails the query and
    // counts as no cache.
    BYTE data[100] = {};
    DWORD type = 0, size = sizeof data;
    if (::RegQueryValueExW(key.Get(), L"m2", nullptr, &type, data, &size) != ERROR_SUCCESS) return CachedMid2();
    return EvaluateCachedMid2(type, data, size);
}

void StoreMid2(const wchar_t* keyPath, const std::string& text, const std::string& cached) {
    base::CRegistryKey key;  // never written through a link to another key
    if (key.CreateNoLink(HKEY_LOCAL_MACHINE, keyPath, KEY_SET_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
    // The old value is written only when one exists and it differs ignoring case, so storing the
    // same identifier again leaves m2_old alone.
    if (!cached.empty() && !base::EqualsAsciiNoCase(cached, text)) WriteMid2Value(key, L"m2_old", cached);
    WriteMid2Value(key, L"m2", text);
}

bool CountsAsElevatedForMid2() {
    // 60 is 6.0; below it every process counts as elevated and so recomputes.
    if (OsVersionNumber() < 60) return true;
    HANDLE raw = nullptr;
    // A token that cannot be opened or queried also counts as elevated, which sends the caller to
    // the hardware instead of the cache.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return true;
    base::UniqueHandle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size)) return true;
    return elevation.TokenIsElevated != 0;
}

bool CMid2Environment::IsElevated() { return CountsAsElevatedForMid2(); }

void CMid2Environment::Gather(Mid2Components& components, BYTE mask) {
    // A component is asked for only while its flag is clear, so a second Gather retries just the
    // missing ones.
    auto wanted = [&](BYTE bit) { return (mask & bit) && !(components.flags & bit); };
    auto take = [&](BYTE bit, std::string& slot, std::string text) {
        // An empty answer leaves the flag clear, so the component still counts as missing.
        if (text.empty()) return;
        slot = std::move(text);
        components.flags |= bit;
    };
    if (wanted(kMid2Adapter)) take(kMid2Adapter, components.adapter, QueryMid2Adapter());
    if (wanted(kMid2Disk)) {
        // Windows 7 and earlier report descriptor serials with their bytes swapped in pairs.
        DWORD version = OsVersionNumber();
        // Version 0 (unknown) is treated like 6.1 or earlier, e.g. 61 passes true and 62 passes
        // false.
        take(kMid2Disk, components.disk, QueryMid2Disk(version == 0 || version <= 61));
    }
    if (wanted(kMid2Processor)) take(kMid2Processor, components.processor, QueryMid2ProcessorText());
}

void CMid2Environment::Wait(DWORD milliseconds) { ::Sleep(milliseconds); }

bool CMid2Environment::NewGuid(GUID& guid) { return SUCCEEDED(::CoCreateGuid(&guid)); }

std::string ComputeMid2(CMid2Environment& environment) {
    bool elevated = environment.IsElevated();
    CachedMid2 cache = environment.ReadCache();
    // A process that is not elevated never reads the hardware when the cache is valid.
    if (cache.valid && !elevated) return cache.text;

    Mid2Components components;
    environment.Gather(components, kMid2AllComponents);
    auto hasAdapterOrDisk = [&] { return (components.flags & (kMid2Adapter | kMid2Disk)) != 0; };
    auto build = [&](std::string& text) {
        GUID guid;
        // A GUID is requested only for the random fallback, that is, when neither the adapter nor
        // the disk answered.
        bool haveGuid = hasAdapterOrDisk() ? false : environment.NewGuid(guid);
        return BuildMid2(components, elevated, haveGuid ? &guid : nullptr, text) != FALSE;
    };

    std::string built;
    bool rebuild = false;
    if (!hasAdapterOrDisk()) {
        // Keeps a cached random value while the hardware stays unreadable, so elevated runs do not
        // each produce a new one.
        if (cache.valid && cache.isRandom) return cache.text;
    } else if (cache.valid) {
        if (!build(built)) return cache.text;
        // Equal to the cache ignoring case, so it is returned without a registry write.
        if (base::EqualsAsciiNoCase(built, cache.text)) return built;
    }

    // A device that was still starting may answer a moment later.
    constexpr BYTE kAdapterAndDisk = kMid2Adapter | kMid2Disk;
    if ((components.flags & kAdapterAndDisk) != kAdapterAndDisk) {
        BYTE before = components.flags;
        environment.Wait(kSecondTryDelayMs);
        environment.Gather(components, kMid2AllComponents);
        // A rebuild is needed only if the retry added a component.
        rebuild = components.flags != before;
    }
    // built is filled only in the valid-cache branch above and did not match there, so it is a
    // change that must be stored.
    if (!built.empty() && !rebuild) {
        environment.Store(built, cache.text);
        return built;
    }

    std::string text;
    bool hashed = build(text);
    // Only an unhashed result over a valid random cache gives way to the cached text; every other
    // outcome is stored.
    if (hashed || !cache.valid || !cache.isRandom) {
        environment.Store(text, cache.text);
        return text;
    }
    return cache.text;
}

HRESULT STDMETHODCALLTYPE COlvaneMID2::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Requests for IUnknown return the INewMID base, so they always yield the same pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INewMID)) {
        *object = static_cast<INewMID*>(this);
    } else if (IsEqualIID(iid, IID_IExtend)) {
        *object = static_cast<IExtend*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COlvaneMID2::GetNewMid(wchar_t* buffer, DWORD count) {
    if (!buffer || count == 0) return E_INVALIDARG;
    // This lock also protects Mid2TextOnce's statics, which have no lock of their own.
    _BaseModule::CAutoLocker guard(&lock_);
    if (!computed_) {
        const std::string& text = Mid2TextOnce();
        // text_ holds 49 characters and a terminator; a longer text gives E_FAIL and leaves
        // computed_ false.
        if (text.size() >= ARRAYSIZE(text_)) return E_FAIL;
        // The loop runs up to and including the terminating zero.
        for (size_t i = 0; i <= text.size(); ++i) text_[i] = static_cast<unsigned char>(text.c_str()[i]);
        computed_ = true;
    }
    // Copies at most min(count, 50) - 1 characters and terminates, e.g. count 10 gives the first 9
    // characters.
    lstrcpynW(buffer, text_, static_cast<int>(std::min<DWORD>(count, ARRAYSIZE(text_))));
    return S_OK;
}

HRESULT GetMachineId2(wchar_t* buffer, DWORD count) {
    // 50 leaves room for all 44 characters and the terminator.
    if (!buffer || count < 50) return E_INVALIDARG;
    return COlvaneMID2::Instance()->GetNewMid(buffer, count);
}
