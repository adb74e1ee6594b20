/*
 * Reads the product's install folder and channel id from the registry, and a file's version as
 * text. Registry values pass through ReadStringValue, which answers only REG_SZ strings shorter
 * than 260 characters; the install folder must also exist, and the channel id is trimmed.
 * GetFileVersionText prefers the FileVersion string of the first translation that has one, or else
 * formats the fixed version numbers.
 */
#include "config/RunConfig.h"

#include <vector>

#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/RegistryKey.h"
#include "base/SystemInfo.h"
#include "base/Text.h"

namespace {

constexpr DWORD kValueChars = 260;

// A REG_SZ value that fits a buffer of 260 characters with its terminator.
bool ReadStringValue(HKEY root, const wchar_t* subKey, REGSAM view, const wchar_t* name, std::wstring& out) {
    base::CRegistryKey key;
    if (key.Open(root, subKey, KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return false;
    std::wstring value;
    DWORD type = 0;
    // The limit is 260 characters, given in bytes. A value that fills all 260 leaves no room for
    // the terminator and is refused, as is REG_EXPAND_SZ or any other type.
    if (key.QueryString(name, value, kValueChars * sizeof(wchar_t), &type) != ERROR_SUCCESS || type != REG_SZ ||
        value.size() >= kValueChars)
        return false;
    out = value;
    return true;
}

}  // namespace

BOOL ReadInstallDirFrom(HKEY root, const wchar_t* subKey, REGSAM view, std::wstring& out) {
    std::wstring path;
    if (!ReadStringValue(root, subKey, view, L"path", path)) return FALSE;
    // out gets the path even when it is empty or names no existing folder; the answer is FALSE
    // then.
    out = path;
    return !path.empty() && base::IsExistingDirectory(path);
}

BOOL ReadInstallDir(std::wstring& out) {
    // Always the 32-bit registry view, whatever the process's bitness.
    return ReadInstallDirFrom(HKEY_LOCAL_MACHINE, kProductAppPathsKey, KEY_WOW64_32KEY, out);
}

std::wstring ReadChannelIdFrom(HKEY root, const wchar_t* subKey) {
    std::wstring id;
    // View 0 reads the process's default registry view.
    if (!ReadStringValue(root, subKey, 0, L"pid", id)) return std::wstring();
    return base::TrimSpace(id);
}

std::wstring ReadChannelId() { return ReadChannelIdFrom(HKEY_CURRENT_USER, kProductUserKey); }

BOOL GetFileVersionText(const wchar_t* path, std::wstring& out, bool preferVersionString) {
    if (!path) return FALSE;
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return FALSE;
    std::vector<BYTE> info(size);
    if (!::GetFileVersionInfoW(path, 0, size, info.data())) return FALSE;

    if (preferVersionString) {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT translationBytes = 0;
        if (::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                             &translationBytes) &&
            translations) {
            // Each translation entry takes 4 bytes, so 8 bytes give two entries, tried in order.
            for (UINT i = 0; i < translationBytes / sizeof(Translation); ++i) {
                wchar_t query[64];
                _snwprintf(query, 63, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[i].language,
                           translations[i].codePage);
                query[63] = L'\0';
                wchar_t* text = nullptr;
                UINT chars = 0;
                if (!::VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&text), &chars) || !text) continue;
                // The value is read no further than the length the resource gives, terminated or not.
                std::wstring version;
                for (const wchar_t* p = text; p < text + chars && *p; ++p) {
                    if (*p == L' ') continue;
                    version.push_back(*p == L',' ? L'.' : *p);
                }
                if (!version.empty()) {
                    out = version;
                    return TRUE;
                }
                // An entry that is found but empty after this ends the search, and the fixed
                // numbers are used instead.
                break;  // only the first translation that has the entry counts
            }
        }
    }

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    if (!::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedBytes) || !fixed ||
        fixedBytes < sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    wchar_t text[64];
    _snwprintf(text, 63, L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    text[63] = L'\0';
    out = text;
    return TRUE;
}

BOOL GetFileVersionText(const wchar_t* path, std::wstring& out) {
    // The string is preferred only on Windows 10 or later on a 32-bit system; elsewhere the fixed
    // numbers are used.
    return GetFileVersionText(path, out, IsWindows10OrLater() && !Is64BitSystem());
}
