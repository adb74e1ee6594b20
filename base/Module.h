#pragma once
// The running module: where it is, and how it loads libraries.
#include <windows.h>

#include <string>

#include "base/Owners.h"

namespace base {

// An entry of ntdll, which is in every process already: asked for by module, never loaded by name.
// Null when the system has no such entry.
template <typename Call>
Call NtdllEntry(const char* name) {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name))) : nullptr;
}

// The running executable's full path (any length), and its folder as base::ParentPath names it
// (no trailing backslash but a drive root's); empty when the system cannot tell.
std::wstring ModulePath();
std::wstring ModuleDirectory();

// Nothing the program loads by name may come from its own (temporary) folder or the current
// directory; libraries of our own are loaded by full path.
void RestrictLibrarySearchToSystem32();

// NtCreateFile on a name (relative to the folder held by root, when given), case-blind, synchronous:
// the system's status (negative on failure), opened set on success. For what the file API cannot
// say: a folder made and opened in one step, a name opened relative to a held folder.
LONG NtCreateByName(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG fileAttributes, ULONG share,
                    ULONG disposition, ULONG options, void* securityDescriptor, UniqueFile& opened);

// Opens a library of our own that is about to be checked and loaded, so that while the handle is
// held nobody can change, replace, rename or delete it (others may only read it, which the loader
// does): what the signature check reads is what gets loaded. Invalid for a link at its end, a
// folder, or a file that cannot be held so (somebody writes to it).
UniqueFile HoldForLoading(const std::wstring& path);

}  // namespace base
