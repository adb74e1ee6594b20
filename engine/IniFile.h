#pragma once
// One key of a settings file (INI) set the way WritePrivateProfileString sets it, but written
// through a checked handle (engine/SafeWrite): that API opens the file by name and follows links.
#include <string>

// The file's bytes with key=value in [section]: the key's line replaced, or the key added at the
// end of its section, or the section added at the end of the file. Everything else stays byte for
// byte, in the file's own encoding (UTF-16 or UTF-8 by its byte-order mark, else the ANSI code
// page); section and key names compare without regard to case.
std::string WithIniValue(const std::string& bytes, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value);

// Sets the key in folder\name (made when missing) through a checked handle; false, logged, when the
// file or folder is refused or cannot be written.
bool WriteIniValue(const std::wstring& folder, const std::wstring& name, const std::wstring& section,
                   const std::wstring& key, const std::wstring& value);
