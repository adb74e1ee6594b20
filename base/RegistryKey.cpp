#include "base/RegistryKey.h"

#include <winternl.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "base/Module.h"
#include "base/Owners.h"

namespace base {

namespace {

using NtQueryKeyFn = NTSTATUS(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
using NtOpenKeyFn = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);

constexpr int kKeyNameInformation = 3;
constexpr int kKeyFlagsInformation = 5;
constexpr ULONG kKeyFlagLink = 0x2;  // the key was made as a link (REG_OPTION_CREATE_LINK)

struct KeyFlags {
    ULONG wow64Flags;
    ULONG keyFlags;
    ULONG controlFlags;
};

constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002L);
constexpr NTSTATUS kStatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003L);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005L);
constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);

// The key's full kernel name ("\REGISTRY\..."); empty when the system does not answer it.
std::wstring KernelName(NtQueryKeyFn query, HANDLE key) {
    std::vector<ULONG> buffer(128);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG)), needed = 0;
        NTSTATUS status = query(key, kKeyNameInformation, buffer.data(), bytes, &needed);
        if (status >= 0 && needed >= sizeof(ULONG)) {
            ULONG nameBytes = buffer[0];
            if (nameBytes > needed - sizeof(ULONG)) return std::wstring();
            return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + 1), nameBytes / sizeof(wchar_t));
        }
        if ((status != kStatusBufferOverflow && status != kStatusBufferTooSmall) || needed <= bytes)
            return std::wstring();
        buffer.resize(needed / sizeof(ULONG) + 1);
    }
    return std::wstring();
}

// For a system that keeps no link flag it can be asked for (Wine): the key held is a link when its
// own name, opened the ordinary way (which follows a link), leads to another key or to none. The
// view flag makes the name count as written, with no redirection to the 32-bit view.
bool NameLeadsElsewhere(NtQueryKeyFn query, HANDLE key) {
    auto open = NtdllEntry<NtOpenKeyFn>("NtOpenKey");
    std::wstring name = KernelName(query, key);
    if (!open || name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) return true;
    UNICODE_STRING text;
    text.Buffer = &name[0];
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE raw = nullptr;
    if (open(&raw, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &attributes) < 0) return true;
    UniqueHandle reached(raw);
    return KernelName(query, reached.Get()) != name;
}

}  // namespace

CRegistryKey& CRegistryKey::operator=(CRegistryKey&& other) noexcept {
    if (this != &other) {
        Close();
        key_ = other.Detach();
    }
    return *this;
}

LONG CRegistryKey::Open(HKEY parent, const wchar_t* subKey, REGSAM access, DWORD options) {
    Close();
    return ::RegOpenKeyExW(parent, subKey, options, access, &key_);
}

LONG CRegistryKey::Open(HKEY parent, const char* subKey, REGSAM access, DWORD options) {
    Close();
    return ::RegOpenKeyExA(parent, subKey, options, access, &key_);
}

LONG CRegistryKey::Create(HKEY parent, const wchar_t* subKey, REGSAM access, DWORD options) {
    Close();
    return ::RegCreateKeyExW(parent, subKey, 0, nullptr, options, access, nullptr, &key_, nullptr);
}

LONG CRegistryKey::OpenNoLink(HKEY parent, const wchar_t* subKey, REGSAM access) {
    LONG status = Open(parent, subKey, access | KEY_QUERY_VALUE, REG_OPTION_OPEN_LINK);
    if (status != ERROR_SUCCESS) return status;
    if (!IsLink()) return ERROR_SUCCESS;
    Close();
    return kLinkRefused;
}

LONG CRegistryKey::CreateNoLink(HKEY parent, const wchar_t* subKey, REGSAM access) {
    LONG status = OpenNoLink(parent, subKey, access);
    if (status != ERROR_FILE_NOT_FOUND) return status;
    // Only a key made by this call is taken unjudged; one that appeared in between is opened again
    // as what it is.
    DWORD disposition = 0;
    status = ::RegCreateKeyExW(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access | KEY_QUERY_VALUE, nullptr,
                               &key_, &disposition);
    if (status != ERROR_SUCCESS || disposition == REG_CREATED_NEW_KEY) return status;
    return OpenNoLink(parent, subKey, access);
}

bool CRegistryKey::IsLink() const {
    // A value can be given any name, so only the key's own kind tells: what it was made as, or,
    // where the system keeps that to itself, where its name leads. Whatever cannot be answered
    // counts as a link, so that nothing is written or descended through it.
    auto query = NtdllEntry<NtQueryKeyFn>("NtQueryKey");
    if (!key_ || !query) return true;
    KeyFlags flags = {};
    ULONG bytes = 0;
    NTSTATUS status = query(key_, kKeyFlagsInformation, &flags, sizeof(flags), &bytes);
    if (status >= 0) return (flags.keyFlags & kKeyFlagLink) != 0;
    if (status == kStatusInvalidParameter || status == kStatusInvalidInfoClass || status == kStatusNotImplemented)
        return NameLeadsElsewhere(query, key_);
    return true;
}

LONG CRegistryKey::DeleteHeldKey() const {
    using DeleteKeyFn = LONG(NTAPI*)(HANDLE);
    using StatusToErrorFn = ULONG(NTAPI*)(LONG);
    // The registry functions delete by name and open that name following a link: only the
    // native call deletes the very key held.
    auto deleteKey = base::NtdllEntry<DeleteKeyFn>("NtDeleteKey");
    auto toError = base::NtdllEntry<StatusToErrorFn>("RtlNtStatusToDosError");
    if (!key_) return ERROR_INVALID_HANDLE;
    if (!deleteKey || !toError) return ERROR_PROC_NOT_FOUND;
    LONG status = deleteKey(key_);
    return status == 0 ? ERROR_SUCCESS : static_cast<LONG>(toError(status));
}

void CRegistryKey::Close() {
    if (key_) ::RegCloseKey(std::exchange(key_, nullptr));
}

HKEY CRegistryKey::Detach() { return std::exchange(key_, nullptr); }

LONG CRegistryKey::QueryString(const wchar_t* name, std::wstring& value, DWORD maxBytes, DWORD* type) const {
    // Room for a terminator the stored value may lack.
    std::vector<wchar_t> buffer(maxBytes / sizeof(wchar_t) + 2, L'\0');
    DWORD stored = 0, bytes = maxBytes;
    LONG status = ::RegQueryValueExW(key_, name, nullptr, &stored, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (type) *type = stored;
    if (status != ERROR_SUCCESS) return status;
    if (stored != REG_SZ && stored != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    value.assign(buffer.data(), wcsnlen(buffer.data(), bytes / sizeof(wchar_t)));
    return ERROR_SUCCESS;
}

LONG CRegistryKey::EnumValueName(DWORD index, std::wstring& name, DWORD maxChars) const {
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    DWORD length = maxChars;
    LONG status = ::RegEnumValueW(key_, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) name.assign(buffer.data(), length);
    return status;
}

LONG CRegistryKey::EnumValue(DWORD index, std::wstring& name, DWORD maxChars, DWORD& type, std::vector<BYTE>& data,
                             DWORD maxBytes) const {
    std::vector<wchar_t> nameBuffer(maxChars + 1, L'\0');
    DWORD length = maxChars, bytes = maxBytes;
    data.assign(maxBytes, 0);
    LONG status = ::RegEnumValueW(key_, index, nameBuffer.data(), &length, nullptr, &type, data.data(), &bytes);
    if (status != ERROR_SUCCESS) return status;
    name.assign(nameBuffer.data(), length);
    data.resize(bytes);
    return ERROR_SUCCESS;
}

LONG CRegistryKey::SetValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) const {
    return ::RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), bytes);
}

LONG CRegistryKey::SetString(const wchar_t* name, const std::wstring& text) const {
    return SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

LONG CRegistryKey::DeleteValue(const wchar_t* name) const { return ::RegDeleteValueW(key_, name); }

}  // namespace base
