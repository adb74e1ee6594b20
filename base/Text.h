#pragma once
// Small text helpers shared by every subsystem. Where two behaviours are needed, two names say
// how they differ.
#include <string>

namespace base {

// Upper-cased by the rules of the current locale (towupper per code unit), as the program's keys
// are stored; a null text counts as empty.
std::wstring UpperCase(const wchar_t* text);
inline std::wstring UpperCase(const std::wstring& text) { return UpperCase(text.c_str()); }

// Trims what the current locale classes as white space (iswspace) from both ends.
std::wstring TrimSpace(const std::wstring& text);
// Narrow trims from both ends: spaces only, or every C white-space character (isspace).
std::string TrimBlanks(const std::string& text);
std::string TrimWhiteSpace(const std::string& text);

// Equal when the texts differ at most in the case of ASCII letters (identifiers, hex digits).
bool EqualsAsciiNoCase(const std::string& a, const std::string& b);

// A text for a log line, whose logger drops a line that is too long together with what it reports:
// a text longer than maxChars is shown by its two ends with "..." between them, maxChars in all
// (at least 5). A surrogate pair is never cut in two; its half goes with the cut instead.
std::wstring ShortenedForLog(const std::wstring& text, size_t maxChars);

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(wchar_t c);

// UTF-16 <-> UTF-8; empty when the conversion fails.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

}  // namespace base
