/*
 * Sets one key in an INI file's bytes and leaves the rest of the file byte for byte. The
 * byte-order mark decides how the bytes are decoded into units: a byte each for ANSI and UTF-8, a
 * 16-bit unit each for UTF-16. The section, key and value are converted into the same units, and
 * the lines are scanned for the first section of that name. The key's line is replaced or a new
 * line is inserted, and encoding the units back restores every untouched byte. WriteIniValue wraps
 * this in a checked open, a bounded read and a whole rewrite through one handle.
 */
#include "engine/IniFile.h"

#include <windows.h>

#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "engine/SafeWrite.h"

namespace {

// Larger settings files are not the product's: left alone rather than read whole.
constexpr DWORD kMaxIniBytes = 4u << 20;

enum class Encoding { kAnsi, kUtf8, kUtf16Le, kUtf16Be };

struct Text {
    Encoding encoding = Encoding::kAnsi;
    std::string mark;    // the byte-order mark, kept as it was
    std::wstring units;  // a byte or a UTF-16 unit each, so that the rest round-trips unchanged
};

bool StartsWith(const std::string& bytes, const char* mark, size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, mark, length) == 0;
}

Text Decode(const std::string& bytes) {
    Text text;
    // Only a mark decides the encoding; a file without one is handled as ANSI bytes, e.g. UTF-16
    // without a mark is kept byte for byte.
    if (StartsWith(bytes, "\xFF\xFE", 2)) {
        text.encoding = Encoding::kUtf16Le;
    } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
        text.encoding = Encoding::kUtf16Be;
    } else if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        text.encoding = Encoding::kUtf8;
    }
    bool wide = text.encoding == Encoding::kUtf16Le || text.encoding == Encoding::kUtf16Be;
    size_t markLength = text.encoding == Encoding::kAnsi ? 0 : wide ? 2 : 3;
    text.mark = bytes.substr(0, markLength);
    std::string body = bytes.substr(markLength);
    if (!wide) {
        for (unsigned char c : body) text.units += static_cast<wchar_t>(c);
        return text;
    }
    if (body.size() % 2) body += '\0';  // an odd last byte stays a unit of its own
    bool little = text.encoding == Encoding::kUtf16Le;
    // Bytes FF FE 41 00 give the single unit 0x0041; for UTF-16BE the same pair 41 00 would give
    // 0x4100.
    for (size_t i = 0; i + 1 < body.size(); i += 2) {
        unsigned char a = static_cast<unsigned char>(body[i]), b = static_cast<unsigned char>(body[i + 1]);
        text.units += static_cast<wchar_t>(little ? (a | (b << 8)) : ((a << 8) | b));
    }
    return text;
}

std::string Encode(const Text& text) {
    std::string bytes = text.mark;
    bool wide = text.encoding == Encoding::kUtf16Le || text.encoding == Encoding::kUtf16Be;
    for (wchar_t unit : text.units) {
        if (!wide) {
            // Byte encodings write each unit's low byte, which is the byte Decode or Units stored
            // there.
            bytes += static_cast<char>(unit);
        } else if (text.encoding == Encoding::kUtf16Le) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        } else {
            bytes += static_cast<char>(unit >> 8);
            bytes += static_cast<char>(unit & 0xFF);
        }
    }
    return bytes;
}

// New text in the file's encoding, as units.
std::wstring Units(const std::wstring& text, Encoding encoding) {
    if (encoding == Encoding::kUtf16Le || encoding == Encoding::kUtf16Be || text.empty()) return text;
    // For byte encodings the text is converted to UTF-8 or the ANSI code page and each byte
    // becomes one unit; "é" becomes two units in a UTF-8 file and one unit in a Windows-1252 file.
    UINT codePage = encoding == Encoding::kUtf8 ? CP_UTF8 : CP_ACP;
    int length =
        ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // A failed conversion (length 0) yields no units.
    std::string bytes(length > 0 ? length : 0, '\0');
    if (length > 0)
        ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr,
                              nullptr);
    std::wstring units;
    for (unsigned char c : bytes) units += static_cast<wchar_t>(c);
    return units;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Trimmed(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Letter case folded for ASCII only: other units of a byte encoding are parts of characters.
bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only units below 128 are folded, so a code-page byte or a byte of a UTF-8 sequence is
        // compared exactly.
        wchar_t x = a[i] < 128 ? towlower(a[i]) : a[i], y = b[i] < 128 ? towlower(b[i]) : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string WithIniValue(const std::string& bytes, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value) {
    Text text = Decode(bytes);
    std::wstring& units = text.units;
    const std::wstring wantedSection = Units(section, text.encoding), wantedKey = Units(key, text.encoding);
    const std::wstring line = wantedKey + L"=" + Units(value, text.encoding);

    size_t firstBreak = units.find(L'\n');
    // The newline of the first line break is reused: "\r\n" when the break follows a CR, otherwise
    // "\n"; a file with no break at all gets "\r\n".
    const std::wstring newline = firstBreak != std::wstring::npos && firstBreak > 0 && units[firstBreak - 1] == L'\r'
                                     ? L"\r\n"
                                 : firstBreak != std::wstring::npos ? L"\n"
                                                                    : L"\r\n";
    bool inSection = false;
    size_t insertAt = std::wstring::npos;  // after the section's last line that is not blank
    for (size_t start = 0; start < units.size();) {
        size_t next = units.find(L'\n', start);
        next = next == std::wstring::npos ? units.size() : next + 1;
        // end drops the line's CR and LF, so content is the bare line, and a replacement of
        // start..end keeps the original line break.
        size_t end = next;
        while (end > start && (units[end - 1] == L'\n' || units[end - 1] == L'\r')) --end;
        std::wstring content = units.substr(start, end - start);
        std::wstring trimmed = Trimmed(content);
        if (!trimmed.empty() && trimmed[0] == L'[') {
            if (inSection) break;  // the first section of the name ends here
            size_t close = trimmed.find(L']');
            // The name runs to the first ']', or to the end of the line when there is none; "[
            // Main ]" is trimmed to "Main" and matches "main".
            inSection =
                SameName(Trimmed(trimmed.substr(1, close == std::wstring::npos ? close : close - 1)), wantedSection);
            // insertAt starts right after the header, so in an empty section the key becomes the
            // first line.
            if (inSection) insertAt = next;
        } else if (inSection && !trimmed.empty()) {
            insertAt = next;
            size_t equals = content.find(L'=');
            // Only the first matching key of the first matching section is replaced, written as
            // key=value with no spaces around the equals sign.
            if (equals != std::wstring::npos && SameName(Trimmed(content.substr(0, equals)), wantedKey)) {
                units.replace(start, end - start, line);
                return Encode(text);
            }
        }
        start = next;
    }
    bool endsOpen = !units.empty() && units.back() != L'\n';
    if (insertAt != std::wstring::npos) {
        // After an unterminated last line a newline comes first: "[a]\r\nx=1" with key y and value
        // 2 becomes "[a]\r\nx=1\r\ny=2\r\n".
        bool atOpenEnd = insertAt == units.size() && endsOpen;
        units.insert(insertAt, (atOpenEnd ? newline : L"") + line + newline);
    } else {
        // With no section of that name, a new section holding the key is appended at the end of
        // the file.
        units += (endsOpen ? newline : L"") + L"[" + wantedSection + L"]" + newline + line + newline;
    }
    return Encode(text);
}

bool WriteIniValue(const std::wstring& folder, const std::wstring& name, const std::wstring& section,
                   const std::wstring& key, const std::wstring& value) {
    std::wstring checked = CheckedFolder(folder);
    // An empty answer from CheckedFolder makes the write fail before any file is opened.
    if (checked.empty()) return false;
    base::UniqueFile file = OpenCheckedFile(checked, name);
    if (!file) return false;
    std::string bytes;
    // A file that cannot be read within kMaxIniBytes is left as it is.
    if (!ReadWholeFile(file.Get(), bytes, kMaxIniBytes)) {
        WriteLog(L"%s\\%s cannot be read: not written", checked.c_str(), name.c_str());
        return false;
    }
    // The new content replaces the whole file through the same handle it was read from.
    if (RewriteWholeFile(file.Get(), WithIniValue(bytes, section, key, value))) return true;
    WriteLog(L"%s\\%s could not be written, error = %d", checked.c_str(), name.c_str(),
             static_cast<int>(::GetLastError()));
    return false;
}
