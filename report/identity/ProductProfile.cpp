/*
 * Maps the running program to a product id by looking for a main executable beside it, then
 * answers that product's code, registry key and PID. The table has one row, so the resolved id is
 * kThisProductId or 0, and an id of 0 yields empty text for every lookup. The PID comes from
 * HKEY_CURRENT_USER or from HKEY_LOCAL_MACHINE's 32-bit view, depending on the id.
 */
#include "report/identity/ProductProfile.h"

#include <shlwapi.h>

#include "base/Module.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/RegistryKey.h"

namespace {

struct ProductRow {
    int id;
    const wchar_t* mainExecutable;
    const wchar_t* productCode;
    const wchar_t* registryKey;
};

// Only this product's row: the others' names are not ours to carry, and no other product's main
// program ever stands beside this uninstaller. Rows stay in ascending id order.
constexpr ProductRow kProducts[] = {
    {kThisProductId, kMainProgramFile, kProductCode, kProductMachineKey},
};

// A linear search; no match gives null, which the callers turn into empty strings.
const ProductRow* FindRow(int id) {
    for (const auto& row : kProducts)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

std::wstring ProfileProductCode(int id) {
    const ProductRow* row = FindRow(id);
    return row ? row->productCode : L"";
}

std::wstring ProfileRegistryKey(int id) {
    const ProductRow* row = FindRow(id);
    return row ? row->registryKey : L"";
}

// This list is kept apart from the table, so it also answers for ids that have no row.
bool ProfilePidIsPerUser(int id) { return id == 3 || id == 60 || id == 63 || id == 64 || id == 65; }

int ResolveProductIdFrom(const std::wstring& modulePath, int levels) {
    // levels counts folders above the module's own, e.g. C:\A\B\x.exe with levels 1 looks in C:\A.
    if (levels < 0) return 0;
    std::wstring directory = base::ParentPath(modulePath);
    for (int i = 0; i < levels && !directory.empty(); ++i) directory = base::ParentPath(directory);
    // An empty folder from ParentPath gives 0 without a file check.
    if (directory.empty()) return 0;
    for (const auto& row : kProducts)
        if (base::PathExists(base::JoinPath(directory, row.mainExecutable))) return row.id;
    return 0;
}

int ResolveProductId(int levels) { return ResolveProductIdFrom(base::ModulePath(), levels); }

std::wstring GetProfileProductCode(int levels) { return ProfileProductCode(ResolveProductId(levels)); }

std::wstring ReadProfilePid(int id, const std::wstring& keyPath) {
    if (keyPath.empty()) return std::wstring();
    if (ProfilePidIsPerUser(id)) {
        wchar_t value[130] = {};  // 260 bytes
        // One character is held back, so even a full 258-byte answer still ends in a zero.
        DWORD type = 0, size = sizeof value - sizeof(wchar_t);
        if (::SHGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), L"PID", &type, value, &size) != ERROR_SUCCESS)
            return std::wstring();
        return value;
    }
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t value[260] = {};  // 520 bytes
    DWORD type = 0, size = sizeof value;
    if (::RegQueryValueExW(key.Get(), L"PID", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
        return std::wstring();
    // Only string types count, and stored data must end in a zero character; an empty value leaves
    // the zeroed buffer, which gives empty text.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
    size_t chars = size / sizeof(wchar_t);
    if (chars > 0 && value[chars - 1] != L'\0') return std::wstring();
    return value;
}

std::wstring GetProfilePid(int levels) {
    int id = ResolveProductId(levels);
    return ReadProfilePid(id, ProfileRegistryKey(id));
}
