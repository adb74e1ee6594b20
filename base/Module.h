#pragma once
// The running module: where it is, and how it loads libraries.
#include <string>

namespace base {

// The running executable's full path (any length), and its folder as base::ParentPath names it
// (no trailing backslash but a drive root's); empty when the system cannot tell.
std::wstring ModulePath();
std::wstring ModuleDirectory();

// Nothing the program loads by name may come from its own (temporary) folder or the current
// directory; libraries of our own are loaded by full path.
void RestrictLibrarySearchToSystem32();

}  // namespace base
