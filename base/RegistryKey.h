#pragma once
// A registry key: a move-only owner of an HKEY whose operations answer what the registry API
// answers (ERROR_SUCCESS or the error).
#include <windows.h>

#include <string>
#include <vector>

namespace base {

class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    CRegistryKey(CRegistryKey&& other) noexcept : key_(other.Detach()) {}
    CRegistryKey& operator=(CRegistryKey&& other) noexcept;

    // access carries the view the caller means (KEY_WOW64_32KEY, KEY_WOW64_64KEY or none); options
    // go to the API as given (REG_OPTION_OPEN_LINK opens a registry link as the link). The key held
    // before is closed first, also when the call fails.
    LONG Open(HKEY parent, const wchar_t* subKey, REGSAM access, DWORD options = 0);
    LONG Open(HKEY parent, const char* subKey, REGSAM access, DWORD options = 0);
    LONG Create(HKEY parent, const wchar_t* subKey, REGSAM access, DWORD options = REG_OPTION_NON_VOLATILE);
    // Opens subKey as what it is (REG_OPTION_OPEN_LINK) and refuses a registry link: kLinkRefused,
    // nothing held. For a key the program writes or deletes, so that nothing goes through a link to
    // another key. Query access is added (the link test asks the key about itself).
    LONG OpenNoLink(HKEY parent, const wchar_t* subKey, REGSAM access);
    // OpenNoLink, or a key made now where none exists.
    LONG CreateNoLink(HKEY parent, const wchar_t* subKey, REGSAM access);
    void Close();

    // What OpenNoLink answers for a registry link.
    static constexpr LONG kLinkRefused = ERROR_CANT_RESOLVE_FILENAME;
    // Whether the key held, opened as what it is, is a registry link: judged by the key's own kind,
    // never by the names of its values. A key that cannot be judged (none held, or the system does
    // not answer) counts as a link. Needs query access.
    bool IsLink() const;
    // Deletes the key held itself (a link as the link, never its target); it must have no sub-keys
    // and be opened with DELETE access.
    LONG DeleteHeldKey() const;

    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    HKEY Detach();

    // A REG_SZ or REG_EXPAND_SZ value of at most maxBytes as stored, up to its first NUL (a value
    // stored without its terminator is read whole). ERROR_MORE_DATA when it is longer,
    // ERROR_UNSUPPORTED_TYPE when it is no string; type receives the stored type either way.
    LONG QueryString(const wchar_t* name, std::wstring& value, DWORD maxBytes, DWORD* type = nullptr) const;
    // The name of the value at index; maxChars counts its terminator, as the API does.
    LONG EnumValueName(DWORD index, std::wstring& name, DWORD maxChars) const;
    // The value at index: its name (as above), its type and its data of at most maxBytes (data's
    // size is the stored size).
    LONG EnumValue(DWORD index, std::wstring& name, DWORD maxChars, DWORD& type, std::vector<BYTE>& data,
                   DWORD maxBytes) const;

    LONG SetValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) const;
    // A REG_SZ value stored without its terminating NUL, as the product's installer stores them.
    LONG SetString(const wchar_t* name, const std::wstring& text) const;
    LONG DeleteValue(const wchar_t* name) const;

private:
    HKEY key_ = nullptr;
};

}  // namespace base
