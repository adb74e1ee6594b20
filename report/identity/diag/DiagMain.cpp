// Support staff's view of what this machine reports and of the product's encrypted values.
//   diag mid | mid2 | encrypt KEY TEXT | decrypt KEY BASE64
// One line per command; exit 0, 1 when the input does not encrypt or decrypt, 2 on bad arguments.
#include <windows.h>

#include <string>

#include "base/Module.h"
#include "base/Text.h"
#include "report/identity/MachineId.h"
#include "report/identity/MachineId2.h"
#include "report/identity/TextCipher.h"

namespace {

constexpr wchar_t kUsage[] = L"usage: diag mid | mid2 | encrypt KEY TEXT | decrypt KEY BASE64";

// A console shows wide text; a pipe or file gets the bytes as they are (UTF-8 for our texts).
void WriteLine(DWORD stream, const std::string& utf8Bytes) {
    HANDLE out = ::GetStdHandle(stream);
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(out, &mode)) {
        std::wstring wide = base::Utf8ToWide(utf8Bytes) + L"\r\n";
        ::WriteConsoleW(out, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string line = utf8Bytes + "\r\n";
    ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int Fail(const std::string& message, int code) {
    WriteLine(STD_ERROR_HANDLE, message);
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    base::RestrictLibrarySearchToSystem32();
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"mid" && argc == 2) {
        wchar_t mid[260] = {};
        if (!GetMachineIdW(mid, ARRAYSIZE(mid))) return Fail("diag: the machine identifier is not available", 1);
        WriteLine(STD_OUTPUT_HANDLE, "mid=" + base::WideToUtf8(mid));
        return 0;
    }
    if (command == L"mid2" && argc == 2) {
        wchar_t mid2[260] = {};
        HRESULT hr = GetMachineId2(mid2, ARRAYSIZE(mid2));
        if (FAILED(hr)) return Fail("diag: the second machine identifier is not available", 1);
        WriteLine(STD_OUTPUT_HANDLE, "mid2=" + base::WideToUtf8(mid2));
        return 0;
    }
    if (command == L"encrypt" && argc == 4) {
        std::string base64;
        if (!EncryptString(base::WideToUtf8(argv[3]), base::WideToUtf8(argv[2]), base64))
            return Fail("diag: nothing to encrypt (the text and the key must not be empty)", 1);
        WriteLine(STD_OUTPUT_HANDLE, base64);
        return 0;
    }
    if (command == L"decrypt" && argc == 4) {
        std::string plain;
        if (!DecryptString(base::WideToUtf8(argv[3]), base::WideToUtf8(argv[2]), plain))
            return Fail(
                "diag: the text does not decrypt (it must be non-empty Base64 without white space, "
                "and the key non-empty)",
                1);
        WriteLine(STD_OUTPUT_HANDLE, plain);
        return 0;
    }
    return Fail(base::WideToUtf8(kUsage), 2);
}
