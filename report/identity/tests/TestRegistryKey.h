#pragma once
// A key of the test's own under HKLM's 32-bit view (where the identifier caches live), removed with
// everything below it at the end of the scope.
#include <windows.h>

#include <string>

#include "base/RegistryKey.h"

class TestRegistryKey {
public:
    explicit TestRegistryKey(const wchar_t* tag) {
        GUID guid;
        ::CoCreateGuid(&guid);
        wchar_t name[160];
        _snwprintf(name, 159, L"Software\\VorlixUninstTests\\%s-%08lx%04x", tag, guid.Data1, guid.Data2);
        name[159] = L'\0';
        path_ = name;
    }
    ~TestRegistryKey() {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());  // native view: the 64-bit test build
        base::CRegistryKey parent;
        if (parent.Open(HKEY_LOCAL_MACHINE, L"Software\\VorlixUninstTests", KEY_ALL_ACCESS | KEY_WOW64_32KEY) ==
            ERROR_SUCCESS) {
            ::RegDeleteTreeW(parent.Get(), path_.substr(path_.rfind(L'\\') + 1).c_str());
            ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VorlixUninstTests", KEY_WOW64_32KEY, 0);  // when empty
        }
    }
    TestRegistryKey(const TestRegistryKey&) = delete;
    TestRegistryKey& operator=(const TestRegistryKey&) = delete;

    const wchar_t* Path() const { return path_.c_str(); }

    bool Exists() const {
        base::CRegistryKey key;
        return key.Open(HKEY_LOCAL_MACHINE, path_.c_str(), KEY_READ | KEY_WOW64_32KEY) == ERROR_SUCCESS;
    }
    // A value's type and bytes under any key of the 32-bit view; false when absent.
    static bool ReadAt(const wchar_t* path, const wchar_t* name, DWORD& type, std::string& bytes) {
        base::CRegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS) return false;
        BYTE data[1024];
        DWORD size = sizeof data;
        LONG status = ::RegQueryValueExW(key.Get(), name, nullptr, &type, data, &size);
        if (status != ERROR_SUCCESS) return false;
        bytes.assign(reinterpret_cast<const char*>(data), size);
        return true;
    }
    // A REG_SZ value under any key of the 32-bit view as narrow text (empty when absent).
    static std::string TextAt(const wchar_t* path, const wchar_t* name) {
        DWORD type = 0;
        std::string bytes;
        if (!ReadAt(path, name, type, bytes)) return std::string();
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            wchar_t c = static_cast<wchar_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
            if (c == 0) break;
            text += static_cast<char>(c);
        }
        return text;
    }
    bool Read(const wchar_t* name, DWORD& type, std::string& bytes) const {
        return ReadAt(path_.c_str(), name, type, bytes);
    }
    std::string Text(const wchar_t* name) const { return TextAt(path_.c_str(), name); }
    bool Write(const wchar_t* name, DWORD type, const void* data, DWORD size) const {
        base::CRegistryKey key;
        return key.Create(HKEY_LOCAL_MACHINE, path_.c_str(), KEY_SET_VALUE | KEY_WOW64_32KEY) == ERROR_SUCCESS &&
               key.SetValue(name, type, data, size) == ERROR_SUCCESS;
    }
    bool WriteText(const wchar_t* name, const std::string& text) const {
        std::wstring wide(text.begin(), text.end());
        return Write(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }

private:
    std::wstring path_;
};
