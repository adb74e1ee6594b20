// diag.exe end to end in the test prefix: the identifiers it reports are well-formed, stable across
// processes and cached where the uninstaller caches them; its cipher agrees with a standard
// Blowfish-ECB implementation.
#include <gtest/gtest.h>

#include <regex>

#include "base/Owners.h"
#include "base/testsupport/TestSupport.h"
#include "report/identity/IdentityHashes.h"
#include "report/identity/MachineIdFormats.h"
#include "report/identity/TextCipher.h"
#include "report/identity/tests/TestRegistryKey.h"

namespace {

// The path is fixed when the tests are built; RunDiag quotes it so that a path with spaces stays a
// single argument on the child's command line.
const std::wstring kDiagExe = DIAG_EXE_PATH;

// The exit code starts at -1 so that a run whose pipes or process could not be created fails every
// exit-code check instead of passing as 0.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Reads until ReadFile fails or returns zero bytes, which a pipe does only after every write end
// is closed; that is why RunDiag drops its own write handles before reading.
std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

// Runs diag.exe with the arguments (a command line tail) and collects both output streams.
RunResult RunDiag(const std::wstring& arguments) {
    RunResult result;
    // The pipes are made inheritable so the child can receive the write ends; the read ends are
    // then made non-inheritable so the child holds no reader that would keep a pipe open.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
    base::UniqueHandle outReader(outRead), outWriter(outWrite);
    // If the second pipe cannot be made, the first pipe's handles are closed by their owners and
    // the result goes back with exit code -1.
    if (!::CreatePipe(&errRead, &errWrite, &inherit, 0)) return result;
    base::UniqueHandle errReader(errRead), errWriter(errWrite);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine = L"\"" + kDiagExe + L"\" " + arguments;
    PROCESS_INFORMATION info = {};
    // Handle inheritance must be on for the child to get the pipe ends. CREATE_NO_WINDOW gives it
    // no console, so GetConsoleMode fails in diag's WriteLine and the output arrives as raw UTF-8
    // bytes.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return result;
    base::UniqueHandle process(info.hProcess), thread(info.hThread);
    // While the test still holds a write end, ReadAll never sees the end of the pipe and would
    // block forever.
    outWriter.Reset();  // the child holds the only write ends now
    errWriter.Reset();
    result.out = ReadAll(outRead);
    result.err = ReadAll(errRead);
    // The wait comes after both streams have ended and allows the child up to 60 seconds to exit.
    result.exitCode = testing_support::WaitForExitCode(process.Get(), 60000);
    return result;
}

// With no line break, find_first_of gives npos and the whole text is returned.
std::string Line(const std::string& out) {
    size_t end = out.find_first_of("\r\n");
    return out.substr(0, end);
}

// Runs the command twice; answers the identifier after checking both runs report it the same.
std::string StableIdentifier(const wchar_t* command, const std::string& pattern) {
    // Two separate processes, so the check covers stability across runs and not just within one
    // process.
    RunResult first = RunDiag(command), second = RunDiag(command);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    std::string line = Line(first.out);
    EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << line;
    EXPECT_EQ(Line(second.out), line);
    std::printf("this prefix reports %s\n", line.c_str());
    // Drops the command name and the '='; for "mid=0a1b..." find gives 3 and the identifier starts
    // at index 4.
    return line.substr(line.find('=') + 1);
}

TEST(DiagTool, MidIsWellFormedStableAndCached) {
    std::string mid = StableIdentifier(L"mid", "mid=[0-9a-f]{32}");
    // The cache holds the 32 digits followed by MidHash of them, 64 characters in all, so the mid
    // command must have written or confirmed it.
    EXPECT_EQ(TestRegistryKey::TextAt(L"Software\\Pelquin2\\Liveup", L"mid"), mid + MidHash(mid));
}

TEST(DiagTool, Mid2IsWellFormedStableAndCached) {
    std::string mid2 = StableIdentifier(L"mid2", "mid2=[0-9a-f]{44}");
    EXPECT_TRUE(HasValidMid2Check(mid2));
    EXPECT_EQ(TestRegistryKey::TextAt(L"SOFTWARE\\Ombrevale", L"m2"), mid2);
}

TEST(DiagTool, CipherAgreesWithAStandardImplementation) {
    // Made with another Blowfish-ECB implementation over the key's and the text's UTF-8 bytes.
    const std::wstring key = L"0F3B2A1C-6E5D-4C7B-8A9F-1E2D3C4B5A69";
    // The expected outputs come from an independent implementation; any change to the padding, to
    // the key bytes or to how the text is converted to UTF-8 would change them.
    const std::string expected = "Zu1iijOyY6Pld3C3NKV9lRfUoTEdQESC";
    // The text is quoted so that it reaches diag as one argument; diag converts both the key and
    // the text to UTF-8 before encrypting.
    RunResult encrypted = RunDiag(L"encrypt " + key + L" \"期待下次再会~\"");
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    EXPECT_EQ(Line(encrypted.out), expected);

    RunResult decrypted = RunDiag(L"decrypt " + key + L" i2MA0zPIfDOex3Tzx/ryfl1bPC5kZjgrWaIgSp82bJk=");
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    // DecryptString stops at the first zero byte, so the padding does not appear in the printed
    // line.
    EXPECT_EQ(Line(decrypted.out), "{\"mid\":\"x\",\"ver\":\"1.0.0.1\"}");
}

TEST(DiagTool, BadInputAndBadArguments) {
    const std::wstring key = L"0F3B2A1C-6E5D-4C7B-8A9F-1E2D3C4B5A69";
    // Exit code 1 is for input that the cipher rejects; exit code 2 is for an unknown command or
    // the wrong number of arguments.
    const std::pair<std::wstring, int> cases[] = {
        {L"decrypt " + key + L" \"Zu1iijOy\nY6Pld3C3NKV9lRfUoTEdQESC\"", 1},  // a line break
        {L"decrypt " + key + L" abc", 1},                                     // not Base64
        {L"decrypt " + key + L" \"\"", 1},                                    // empty
        {L"encrypt " + key + L" \"\"", 1},
        {L"", 2},
        {L"mid extra", 2},
        {L"encrypt onlykey", 2},
        {L"unknown", 2},
    };
    for (const auto& [arguments, code] : cases) {
        RunResult run = RunDiag(arguments);
        EXPECT_EQ(run.exitCode, code) << base::WideToUtf8(arguments);
        // On failure nothing may reach standard output; the message goes to standard error only.
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
        if (code == 2) {
            // Only the argument errors print the usage line; the cipher failures print their own
            // message.
            EXPECT_NE(run.err.find("usage: diag"), std::string::npos);
        }
    }
}

}  // namespace
