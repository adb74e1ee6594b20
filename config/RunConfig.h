#pragma once
// Facts about the installed product read from the machine: installation directory, channel id,
// file versions. Every call reads afresh; failures are answers, never messages.
#include <windows.h>

#include <string>

// The App Paths "path" value of the main program (32-bit registry view); 1 only when it was
// read and names an existing directory.
BOOL ReadInstallDir(std::wstring& out);
// The channel id ("pid" of the product's per-user key), trimmed; empty when missing.
std::wstring ReadChannelId();
// The file's version: on 32-bit Windows 10 or later the FileVersion text (commas made dots,
// blanks removed) when there is one, else the numbers of the fixed version information.
// 0 when the file has no readable version information; out is then unchanged.
BOOL GetFileVersionText(const wchar_t* path, std::wstring& out);

// The same lookups against a key and a decision the tests choose.
BOOL ReadInstallDirFrom(HKEY root, const wchar_t* subKey, REGSAM view, std::wstring& out);
std::wstring ReadChannelIdFrom(HKEY root, const wchar_t* subKey);
BOOL GetFileVersionText(const wchar_t* path, std::wstring& out, bool preferVersionString);
