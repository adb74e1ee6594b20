#pragma once
// The product's registry keys and its entry in the list of installed programs.
#include <windows.h>

#include <string>

#include "base/ProductConstants.h"

class ISetupConfig;

// Deletes the setup project's App Paths key and the three product keys, each with its sub-keys;
// nothing when the project names no App Paths key.
void RemoveProductKeys(ISetupConfig* config);
// Answers 1.
int DeleteUninstallRegistry();
// The App Paths "path" value, or empty.
std::wstring GetRegisteredInstallDir();
void WriteUninstallEntry(const std::wstring& installDir);
// "%d.%d.%d.%d" of the file's fixed version information; empty without one or when the version
// information is larger than 0x3FFF bytes.
std::wstring DisplayVersionOf(const std::wstring& path);
