/*
 * Text helpers built on the standard character classes and the Win32 code-page calls. One Trim
 * template serves all three trims, each with its own predicate. ASCII-only folding backs the
 * case-blind comparison. Each UTF conversion asks the API for the output size, then fills a buffer
 * of exactly that size.
 */
#include "base/Text.h"

#include <windows.h>

#include <cctype>
#include <cwctype>

namespace base {

namespace {

template <typename Text, typename Pred>
Text Trim(const Text& text, Pred pred) {
    // Begin moves right past matching characters, then end moves left but never past begin, so a
    // text made only of matching characters comes back empty instead of crossing over.
    size_t begin = 0, end = text.size();
    while (begin < end && pred(text[begin])) ++begin;
    while (end > begin && pred(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Only A-Z are folded, so EqualsAsciiNoCase does not depend on the current locale the way
// UpperCase does.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::wstring UpperCase(const wchar_t* text) {
    std::wstring upper = text ? text : L"";
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    return upper;
}

std::wstring TrimSpace(const std::wstring& text) {
    return Trim(text, [](wchar_t c) { return std::iswspace(c) != 0; });
}

std::string TrimBlanks(const std::string& text) {
    return Trim(text, [](char c) { return c == ' '; });
}

std::string TrimWhiteSpace(const std::string& text) {
    return Trim(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

bool EqualsAsciiNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::wstring ShortenedForLog(const std::wstring& text, size_t maxChars) {
    const wchar_t kMark[] = L"...";
    const size_t markChars = 3;
    if (maxChars < markChars + 2) maxChars = markChars + 2;
    if (text.size() <= maxChars) return text;
    size_t kept = maxChars - markChars;
    // Example: 10 characters with maxChars 7 give kept 4, head 2 and tailStart 8, so two
    // characters, the mark and the last two. Head takes the odd character when kept is odd. A pair
    // split at either cut is dropped whole, so the result can be one or two characters shorter
    // than maxChars.
    size_t head = kept - kept / 2, tailStart = text.size() - kept / 2;
    if (IS_HIGH_SURROGATE(text[head - 1])) --head;
    if (IS_LOW_SURROGATE(text[tailStart])) ++tailStart;
    return text.substr(0, head) + kMark + text.substr(tailStart);
}

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

std::string WideToUtf8(const std::wstring& text) {
    // Empty returns before the API is asked, so an empty text and a failed conversion both yield
    // empty.
    if (text.empty()) return std::string();
    int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

}  // namespace base
