#pragma once
// The product table of the maker's family: which product this uninstaller serves, found by the
// product's main program standing beside it, and that product's fixed names.
#include <windows.h>

#include <string>

constexpr int kThisProductId = 63;

// The id of the product whose main program is in the running executable's folder (levels folders
// further up), 0 when none is.
int ResolveProductId(int levels);
// The same for the executable at modulePath.
int ResolveProductIdFrom(const std::wstring& modulePath, int levels);

// The product code and the PID of the resolved product; empty when there is none.
std::wstring GetProfileProductCode(int levels);
std::wstring GetProfilePid(int levels);

// The table's fields for an id; empty for an id the table does not carry.
std::wstring ProfileProductCode(int id);
std::wstring ProfileRegistryKey(int id);
// Whether the product keeps its PID under HKEY_CURRENT_USER rather than HKEY_LOCAL_MACHINE.
bool ProfilePidIsPerUser(int id);
// The "PID" value under keyPath, in the hive the id's rule names; empty on every failure.
std::wstring ReadProfilePid(int id, const std::wstring& keyPath);
