// The product's hooks against the fixture's journaling hooks: what runs, with what, in which
// process and order; what is refused; and what a misbehaving hook costs.
#include "engine/ProgramCalls.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/SystemInfo.h"
#include "base/testsupport/TestSupport.h"
#include "base/Owners.h"
#include "base/RegistryKey.h"
#include "config/SetupConfig.h"
#include "engine/HookHost.h"
#include "engine/PathSafety.h"
#include "engine/ProcessKill.h"
#include "engine/tests/HookTestSupport.h"
#include "base/testsupport/TrustedTestRoot.h"

using namespace hook_tests;
using testing_support::FileExists;

namespace {

// Log text is read as bytes, so each path is converted with Utf8Of before it is searched for in a
// log.
std::string Narrow(const std::wstring& text) { return Utf8Of(text); }

// The from position lets a test search for one log line only after an earlier match, which checks
// the order of lines as well as their presence.
size_t Find(const std::string& log, const std::string& text, size_t from = 0) { return log.find(text, from); }

// Lists the value names of an HKLM key in its 32-bit registry view, in the order the registry
// enumerates them; an empty list when the key cannot be opened.
std::vector<std::wstring> ValueNames(const wchar_t* subKey) {
    std::vector<std::wstring> names;
    base::CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, subKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) return names;
    std::wstring name;
    // The loop ends at the first index that does not return ERROR_SUCCESS, which includes the end
    // of the list, so a failure partway through returns the names read so far.
    for (DWORD i = 0; key.EnumValueName(i, name, MAX_PATH) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

}  // namespace

// 0, negative and too-large waits all become 50000 ms, and waits of 1 to 50000 pass through
// unchanged; for example 50001 gives 50000, while 1 stays 1.
TEST(ProgramCalls, ProgramItemWaitIsClamped) {
    struct Case {
        INT32 waitTime;
        DWORD expected;
    } cases[] = {{0, 50000}, {120000, 50000}, {3000, 3000}, {50000, 50000}, {50001, 50000}, {-1, 50000}, {1, 1}};
    for (const Case& c : cases) EXPECT_EQ(ProgramItemWaitMs(c.waitTime), c.expected) << c.waitTime;
}

// A differing pid in the journal shows the export ran in a child process rather than in the test,
// and the argument arrives byte for byte, quotes and spaces included.
TEST(ProgramCalls, DllExportRunsInAChildWithItsArgument) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\wallpaperhelper\\Hexmoor12.dll";
    Place(L"fixture-hook.dll", dll);
    CallDllExport(dll.c_str(), "Uninst", L"an argument with \"quotes\" and spaces", true);
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].name, "Hexmoor12.dll!Uninst");
    EXPECT_EQ(journal[0].arguments, "an argument with \"quotes\" and spaces");
    EXPECT_NE(journal[0].pid, ::GetCurrentProcessId());
    std::string log = scope.Log();
    size_t start = Find(log, "call dll func start, path=[" + Narrow(dll) + "]");
    ASSERT_NE(start, std::string::npos) << log;
    // The end line is searched for from the start line's position, so it must follow it; both
    // texts are matched exactly as the engine writes them.
    EXPECT_NE(Find(log, "call dll fun end, path=[" + Narrow(dll) + "]", start), std::string::npos) << log;
}

// With the signature check requested, an unsigned library leaves no journal line and no start
// line, so the refusal happens before any child is started.
TEST(ProgramCalls, UnsignedDllIsNotLoaded) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\wallpaperhelper\\Hexmoor12.dll";
    Place(L"fixture-hook-unsigned.dll", dll);
    CallDllExport(dll.c_str(), "Uninst", L"", true);
    EXPECT_TRUE(scope.Journal().empty());
    std::string log = scope.Log();
    EXPECT_NE(Find(log, "file[" + Narrow(dll) + "] check sign fail."), std::string::npos) << log;
    EXPECT_EQ(Find(log, "call dll func start"), std::string::npos) << log;
}

// The crash is reported as kCrashed with the child's access-violation exit code; the test keeps
// running, and no end line is logged for the call.
TEST(ProgramCalls, CrashingHookCostsOnlyItsChild) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\provider\\wpprovider.dll";
    Place(L"fixture-hook-crash.dll", dll);
    HookCall call;
    call.dll = dll;
    call.exportName = "DS";
    HookResult result = CallHookInChild(call);
    EXPECT_EQ(result.outcome, HookOutcome::kCrashed);
    EXPECT_TRUE(result.exportFound);
    EXPECT_EQ(result.childExitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    // A single journal line shows the hook was entered before it crashed, so the crash is the
    // hook's own and not a failure to load it.
    ASSERT_EQ(scope.Journal().size(), 1u);  // it ran, then crashed
    std::string log = scope.Log();
    EXPECT_NE(Find(log, "hook " + Narrow(dll) + " (DS) crashed"), std::string::npos) << log;
    EXPECT_EQ(Find(log, "call dll fun end"), std::string::npos) << log;
}

// The journaled pid must be gone once the call returns, so a timed-out child is ended and not left
// running; the upper bound gives the ending 12 s of slack.
TEST(ProgramCalls, HookThatNeverReturnsIsEndedAtTheLimit) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\wallpaperhelper\\Hexmoor12.dll";
    Place(L"fixture-hook-hang.dll", dll);
    HookCall call;
    call.dll = dll;
    call.exportName = "Uninst";
    // The limit must leave the child time to start, check the signature and call the hook before it
    // ends the child, or the journal cannot show that the hook ran: on a loaded two-core machine 3 s
    // was too short for that.
    const DWORD limitMs = 10000;
    DWORD start = ::GetTickCount();
    HookResult result = CallHookInChild(call, limitMs);
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_EQ(result.outcome, HookOutcome::kTimedOut);
    EXPECT_GE(elapsed, limitMs);
    EXPECT_LT(elapsed, limitMs + 12000u);
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_FALSE(ProcessAlive(journal[0].pid));
    // The log line carries the limit in milliseconds, here 10000.
    EXPECT_NE(Find(scope.Log(), "hook " + Narrow(dll) + " (Uninst) did not return within 10000 ms"), std::string::npos);
}

// Each refusal comes from the child itself: the parent asks only for any signature or for a named
// signer, and the journal stays empty for both the unsigned file and the file signed by another
// signer.
TEST(ProgramCalls, ChildChecksTheSignatureItself) {
    // As if the file had been swapped after the parent's check: the child refuses it.
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\Utils\\VorlixHp.dll";
    Place(L"fixture-hook-unsigned.dll", dll);
    HookCall call;
    call.dll = dll;
    call.exportName = "Uninst";
    // kAny on an unsigned file, then kSigner with a signer name that does not match the signed
    // fixture; both give kRefused.
    call.check = HookSignCheck::kAny;
    EXPECT_EQ(CallHookInChild(call).outcome, HookOutcome::kRefused);
    Place(L"fixture-hook.dll", dll);
    call.check = HookSignCheck::kSigner;
    call.signer = L"Someone Else";
    EXPECT_EQ(CallHookInChild(call).outcome, HookOutcome::kRefused);
    EXPECT_TRUE(scope.Journal().empty());
}

// Unlike program items, a rundll wait of 0 stays 0 and 120000 passes through; only negative waits,
// down to INT32_MIN, become 50000 ms.
TEST(ProgramCalls, RundllItemWaitIsBounded) {
    struct Case {
        INT32 waitTime;
        DWORD expected;
    } cases[] = {{-1, 50000}, {INT32_MIN, 50000}, {0, 0}, {3000, 3000}, {120000, 120000}};
    for (const Case& c : cases) EXPECT_EQ(RundllItemWaitMs(c.waitTime), c.expected) << c.waitTime;
}

// Anyone can start the signed program with the switch and a request of their own: one that waives
// the check (as the opt-out of a list entry once did) still gets an unsigned library refused.
TEST(ProgramCalls, ChildRefusesAnUnsignedLibraryWhateverTheRequestSays) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\plugin\\rl_unsigned.dll";
    Place(L"fixture-hook-unsigned.dll", dll);
    // 0, 3 and 0xFFFFFFFF are cast to HookSignCheck whatever they name, so the child's refusal
    // cannot depend on the request naming a valid check.
    for (DWORD check : {0u, 3u, 0xFFFFFFFFu}) {
        HookCall call;
        call.dll = dll;
        call.exportName = "Uninst";
        call.check = static_cast<HookSignCheck>(check);
        EXPECT_EQ(CallHookInChild(call).outcome, HookOutcome::kRefused) << check;
    }
    // With false as the last argument the parent does not check the signature, and the journal
    // stays empty, so the child still refuses.
    CallDllExport(dll.c_str(), "Uninst", L"", false);  // the parent's own check waived
    EXPECT_TRUE(scope.Journal().empty());
}

// One limit for a buffer-form reply, kept by the child and the caller alike.
TEST(ProgramCalls, BufferFormReplyLimit) {
    // The fixture replies with as many 'y' as the number after "size:", so each case sets the
    // reply length exactly.
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\plugin\\rl_plugin.tpi";
    Place(L"fixture-hook-buffer-long.dll", dll);
    struct Case {
        DWORD size;
        HookOutcome outcome;
    } cases[] = {{40000, HookOutcome::kReturned},
                 {kMaxHookReplyChars, HookOutcome::kReturned},
                 {kMaxHookReplyChars + 1, HookOutcome::kReplyTooLong}};
    for (const Case& c : cases) {
        HookCall call;
        call.dll = dll;
        call.exportName = "Uninst";
        call.form = HookForm::kBuffer;
        call.argument = L"size:" + std::to_wstring(c.size);
        HookResult result = CallHookInChild(call);
        EXPECT_EQ(result.outcome, c.outcome) << c.size;
        EXPECT_TRUE(result.exportFound) << c.size;
        // A dropped reply leaves empty text even though the export was found and called.
        EXPECT_EQ(result.text, c.outcome == HookOutcome::kReturned ? std::wstring(c.size, L'y') : std::wstring())
            << c.size;
    }
    std::string log = scope.Log();
    // An over-long reply is reported as dropped, not as a crash of the child.
    EXPECT_EQ(Find(log, "crashed"), std::string::npos) << log;
    EXPECT_NE(Find(log, "hook " + Narrow(dll) + " (Uninst) asked to hand back " +
                            std::to_string(kMaxHookReplyChars + 1) + " characters, more than the " +
                            std::to_string(kMaxHookReplyChars) + " allowed: its reply was dropped"),
              std::string::npos)
        << log;
}

// kNoExport with exportFound false, and no start line in the log, so nothing is called when the
// name is not exported.
TEST(ProgramCalls, MissingExportCallsNothing) {
    HookScope scope;
    std::wstring dll = scope.Install() + L"\\Utils\\VorlixHp.dll";
    Place(L"fixture-hook.dll", dll);
    HookCall call;
    call.dll = dll;
    call.exportName = "NoSuchExport";
    HookResult result = CallHookInChild(call);
    EXPECT_EQ(result.outcome, HookOutcome::kNoExport);
    EXPECT_FALSE(result.exportFound);
    EXPECT_EQ(Find(scope.Log(), "call dll func start"), std::string::npos);
}

// The first call offers a capacity of 260. The short reply fits and is not asked again; the long
// reply is asked a second time with its length plus one. For example, "long-reply:xyz:" is 15
// characters, plus 300 'x' and ":end" makes 319, so the second capacity is 320.
TEST(ProgramCalls, BufferFormAsksAgainOnlyWhenTheHookNeedsMore) {
    HookScope scope;
    std::wstring shortReply = scope.Install() + L"\\plugin\\rl_plugin.dll";
    std::wstring longReply = scope.Install() + L"\\plugin\\rl_plugin.tpi";
    Place(L"fixture-hook-buffer.dll", shortReply);
    Place(L"fixture-hook-buffer-long.dll", longReply);

    EXPECT_EQ(CallDllInterfaceEx(shortReply.c_str(), "Uninst", L"abc", true), L"reply:abc");
    std::wstring expected = L"long-reply:xyz:" + std::wstring(300, L'x') + L":end";
    EXPECT_EQ(CallDllInterfaceEx(longReply.c_str(), "Uninst", L"xyz", true), expected);

    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].arguments, "abc [capacity 260]");  // answered 0: not called again
    EXPECT_EQ(journal[1].arguments, "xyz [capacity 260]");
    EXPECT_EQ(journal[2].arguments, "xyz [capacity " + std::to_string(expected.size() + 1) + "]");
    // The same pid for both calls shows the repeated call is made in the child that made the
    // first.
    EXPECT_EQ(journal[1].pid, journal[2].pid);  // both calls in one child
    EXPECT_NE(Find(scope.Log(), "Call Dll Interface Ex ,path=[" + Narrow(shortReply) + "]"), std::string::npos);
}

// A hanging copy started with --first is running when CallExe starts the same path with --second;
// the first must have ended by the time CallExe returns.
TEST(ProgramCalls, CallExeEndsARunningInstanceFirst) {
    HookScope scope;
    std::wstring program = scope.Install() + L"\\plugin\\stuck.exe";
    Place(L"fixture-hook-exe-hang.exe", program);
    base::UniqueHandle first = testing_support::StartProcess(program, L"--first");
    ASSERT_TRUE(first);
    // Polls for up to 5 s (100 × 50 ms) until the first instance has journaled its start.
    for (int i = 0; i < 100 && scope.Journal().empty(); ++i) ::Sleep(50);
    ASSERT_EQ(scope.Journal().size(), 1u);

    DWORD start = ::GetTickCount();
    CallExe(program.c_str(), L"--second", false, true, 2000);
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_EQ(::WaitForSingleObject(first.Get(), 0), WAIT_OBJECT_0);  // ended before the start
    // The second instance never exits, so CallExe must wait the whole 2000 ms it is given before
    // returning.
    EXPECT_GE(elapsed, 2000u);  // waited for the second, which never exits, the time given
    for (int i = 0; i < 100 && scope.Journal().size() < 2; ++i) ::Sleep(50);
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].arguments, "--second");
    EXPECT_NE(journal[0].pid, journal[1].pid);
    std::string log = scope.Log();
    std::string path = Narrow(program);
    EXPECT_NE(Find(log, "call exe begin, path=[" + path + "] cmd=[--second]"), std::string::npos) << log;
    EXPECT_NE(Find(log, "call exe return [1], path=[" + path + "], cmd=[--second], sync[1]"), std::string::npos) << log;
    EXPECT_TRUE(IsProcessRunning(program.c_str(), true));  // the second never exits by itself
    // Ends the second instance, which would otherwise outlive the test.
    KillProcessByPath(program.c_str());
}

// An empty path and a missing file are refused whatever the flags are. The unsigned program is
// refused with the fourth argument true, and runs with it false; code starts at 77 so that the
// later 0 shows the exit code was written.
TEST(ProgramCalls, RunProgramRefusesWhatItCannotOrMustNotStart) {
    HookScope scope;
    std::wstring unsignedProgram = scope.Install() + L"\\unsigned.exe";
    Place(L"fixture-hook-exe-unsigned.exe", unsignedProgram);
    DWORD code = 77;
    EXPECT_FALSE(RunProgram(L"", L"", SW_HIDE, false, true, &code, 1000));
    EXPECT_FALSE(RunProgram((scope.Install() + L"\\missing.exe").c_str(), L"", SW_HIDE, false, true, &code, 1000));
    EXPECT_FALSE(RunProgram(unsignedProgram.c_str(), L"", SW_HIDE, true, true, &code, 1000));
    EXPECT_TRUE(scope.Journal().empty());
    EXPECT_TRUE(RunProgram(unsignedProgram.c_str(), L"--plain", SW_HIDE, false, true, &code, 10000));
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(scope.Journal().size(), 1u);
    EXPECT_EQ(scope.Journal()[0].arguments, "--plain");
}

// What is run must be reached without a link: a program behind one is refused before anything
// starts, and the same program by its own path runs.
TEST(ProgramCalls, AProgramReachedThroughALinkIsNeverStarted) {
    // The link under inst and its target under outside are prepared outside this test; without
    // them the test is skipped rather than failed.
    HookScope scope;
    const std::wstring base = L"C:\\uninst-link-fixture\\hooks\\";
    std::wstring target = base + L"outside\\tool.exe", link = base + L"inst\\tool.exe";
    if (::GetFileAttributesW((base + L"inst").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "link fixture missing (run through CTest)";
    Place(L"fixture-hook-exe-unsigned.exe", target);
    ASSERT_TRUE(FileExists(link));

    DWORD code = 77;
    // RunProgram returns false and CallExe starts nothing for the path through the link, while the
    // same file by its own path runs; the journal separates the two by their arguments.
    EXPECT_FALSE(RunProgram(link.c_str(), L"--through-link", SW_HIDE, false, true, &code, 10000));
    CallExe(link.c_str(), L"--through-link", false, true, 10000);
    EXPECT_TRUE(scope.Journal().empty());
    std::string log = scope.Log();
    EXPECT_NE(Find(log, "file[" + Narrow(link) + "] is reached through a link or cannot be held, not started"),
              std::string::npos)
        << log;

    EXPECT_TRUE(RunProgram(target.c_str(), L"--direct", SW_HIDE, false, true, &code, 10000));
    ASSERT_EQ(scope.Journal().size(), 1u);
    EXPECT_EQ(scope.Journal()[0].arguments, "--direct");
}

// The hold lets others read the program but neither change, replace nor delete it.
TEST(ProgramCalls, AHeldProgramCannotBeChangedUntilItIsLetGo) {
    // While the hold is open, a reader sharing everything opens the file, but opening it for
    // writing, deleting it and replacing it by a move all fail; after Reset the delete succeeds.
    HookScope scope;
    std::wstring program = scope.Install() + L"\\held.exe";
    Place(L"fixture-hook-exe-unsigned.exe", program);
    Place(L"fixture-hook-exe-unsigned.exe", scope.Install() + L"\\other.exe");
    base::UniqueFile held = HoldWithoutLinks(program);
    ASSERT_TRUE(held);
    base::UniqueFile reader(::CreateFileW(program.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader);
    base::UniqueFile writer(::CreateFileW(program.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_FALSE(::DeleteFileW(program.c_str()));
    EXPECT_FALSE(::MoveFileExW((scope.Install() + L"\\other.exe").c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING));
    held.Reset();
    EXPECT_TRUE(::DeleteFileW(program.c_str()));
}

TEST(ProgramCalls, ProgramItemsFollowTheirSignerExecutableAndWait) {
    // Installs a test root so that the fixture's test signatures verify; the test stops if the
    // root cannot be installed.
    TrustedTestRoot root(true);
    ASSERT_TRUE(root.Ok());
    HookScope scope;
    std::wstring dir = scope.Install();
    Place(L"fixture-hook.dll", dir + L"\\provider\\wpprovider.dll");
    Place(L"fixture-hook-other-signer.dll", dir + L"\\provider\\other.dll");
    Place(L"fixture-hook-exe-hang.exe", dir + L"\\utils\\slow.exe");
    CSetupConfig config;
    // The seven items cover an empty SignType, a matching signer named with an upper-case Type, a
    // wrong signer name, a file signed by another signer, a missing file, an executable with its
    // own wait, and an unsupported type. Only the first two and the executable may reach the
    // journal.
    ASSERT_TRUE(
        LoadTestProject(config, scope.Root(),
                        L"<CallProgramOnUninst>\r\n"
                        L"<Program FileName=\"provider\\wpprovider.dll\" Type=\"dll\" FuncName=\"DS\" "
                        L"Para=\"by-anyone\" SignType=\"\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"provider\\wpprovider.dll\" Type=\"DLL\" FuncName=\"DS\" Para=\"by-name\" "
                        L"SignType=\"Kestrune Test Signing\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"provider\\wpprovider.dll\" Type=\"dll\" FuncName=\"DS\" "
                        L"Para=\"wrong-name\" SignType=\"Someone Else\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"provider\\other.dll\" Type=\"dll\" FuncName=\"DS\" Para=\"other-signer\" "
                        L"SignType=\"Kestrune Test Signing\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"provider\\missing.dll\" Type=\"dll\" FuncName=\"DS\" Para=\"\" "
                        L"SignType=\"\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"utils\\slow.exe\" Type=\"EXE\" Cmdline=\"--slow\" SignType=\"\" "
                        L"WaitTime=\"3000\" Sync=\"1\" />\r\n"
                        L"<Program FileName=\"provider\\wpprovider.dll\" Type=\"script\" FuncName=\"DS\" "
                        L"Para=\"never\" SignType=\"\" WaitTime=\"0\" Sync=\"1\" />\r\n"
                        L"</CallProgramOnUninst>\r\n"));

    DWORD start = ::GetTickCount();
    // The call returns 1 although several items are refused or missing, so one item's failure does
    // not fail the run.
    EXPECT_EQ(CallProgramsOnUninst(&config, dir.c_str(), dir.size()), 1);
    DWORD elapsed = ::GetTickCount() - start;
    EXPECT_GE(elapsed, 3000u);   // the executable item's own wait
    // The executable item runs synchronously with a WaitTime of 3000 ms, so at least that long
    // passes, and the 45 s bound shows the 50000 ms default was not used.
    EXPECT_LT(elapsed, 45000u);  // and not the 50,000 ms of an unset one
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].name + "|" + journal[0].arguments, "wpprovider.dll!DS|by-anyone");
    EXPECT_EQ(journal[1].name + "|" + journal[1].arguments, "wpprovider.dll!DS|by-name");
    EXPECT_EQ(journal[2].name + "|" + journal[2].arguments, "slow.exe|--slow");
    std::string log = scope.Log();
    EXPECT_NE(
        Find(log, "check sign fail, signType[Someone Else], filepath[" + Narrow(dir) + "\\provider\\wpprovider.dll]"),
        std::string::npos)
        << log;
    EXPECT_NE(Find(log, "check sign fail, signType[Kestrune Test Signing], filepath[" + Narrow(dir) +
                            "\\provider\\other.dll]"),
              std::string::npos)
        << log;
    EXPECT_NE(Find(log, "file[" + Narrow(dir) + "\\provider\\missing.dll] is not exist"), std::string::npos) << log;
    // A null directory returns 0.
    EXPECT_EQ(CallProgramsOnUninst(&config, nullptr, 0), 0);
    // Ends slow.exe, which never exits by itself.
    KillProcessByPath((dir + L"\\utils\\slow.exe").c_str());
}

TEST(ProgramCalls, RundllItemsRunThroughTheSignedHost) {
    HookScope scope;
    std::wstring dir = scope.Install();
    // The host's name and the System attribute both follow the machine's bitness, so the items
    // match the host that is placed.
    const wchar_t* hostName = Is64BitSystem() ? L"Utils\\rundll64.exe" : L"Utils\\rundll.exe";
    const wchar_t* system = Is64BitSystem() ? L"64" : L"32";
    Place(L"fixture-hook.dll", dir + L"\\utils\\wpshell.dll");
    CSetupConfig config;
    ASSERT_TRUE(LoadTestProject(
        config, scope.Root(),
        std::wstring(L"<RundllUnRegisterOnUnInst>\r\n<Item System=\"") + system +
            L"\" FileName=\"utils\\wpshell.dll\" Entry=\"Unregister\" Cmdline=\"/silent /all\" WaitTime=\"5000\" />\r\n"
            L"<Item System=\"" +
            system +
            L"\" FileName=\"utils\\absent.dll\" Entry=\"Unregister\" Cmdline=\"\" WaitTime=\"5000\" />\r\n"
            L"</RundllUnRegisterOnUnInst>\r\n"));

    // An unsigned program at the host's path makes the step return 0 before any item is looked at:
    // there is no journal line and no "is not exist" line.
    Place(L"fixture-hook-exe-unsigned.exe", dir + L"\\" + hostName);
    EXPECT_EQ(RundllUnregisterOnUninst(&config, dir.c_str()), 0);
    EXPECT_TRUE(scope.Journal().empty());
    EXPECT_EQ(Find(scope.Log(), "is not exist"), std::string::npos);  // no item was looked at

    Place(L"fixture-rundll.exe", dir + L"\\" + hostName);
    // With the signed host in place the step returns 1. The host journals its own command line
    // first, built from the dll, the entry and Cmdline, and then the dll's export journals
    // Cmdline.
    EXPECT_EQ(RundllUnregisterOnUninst(&config, dir.c_str()), 1);
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 2u);
    std::string dll = Narrow(dir + L"\\utils\\wpshell.dll");
    EXPECT_EQ(journal[0].arguments, "--dll=\"" + dll + "\" --entry=Unregister /silent /all");
    EXPECT_EQ(journal[1].name + "|" + journal[1].arguments, "wpshell.dll!Unregister|/silent /all");
    EXPECT_NE(Find(scope.Log(), "file[" + Narrow(dir) + "\\utils\\absent.dll] is not exist"), std::string::npos);
}

// Entries that should leave no journal line are the unsigned library, the unsigned executable
// without /Regtest, the absent file and the path leading out of the directory. The library with
// the .tpi extension is asked twice because its reply exceeds 260 characters.
TEST(ProgramCalls, RunListPluginsRunInListOrderWithTheirArguments) {
    HookScope scope;
    std::wstring dir = scope.Install();
    Place(L"fixture-hook-buffer.dll", dir + L"\\plugin\\rl_plugin.dll");
    Place(L"fixture-hook-buffer-long.dll", dir + L"\\plugin\\rl_plugin.tpi");
    Place(L"fixture-hook-buffer-unsigned.dll", dir + L"\\plugin\\rl_unsigned.dll");
    Place(L"fixture-hook-exe.exe", dir + L"\\plugin\\rl_tool.exe");
    Place(L"fixture-hook-exe-unsigned.exe", dir + L"\\plugin\\rl_regtest.exe");
    Place(L"fixture-hook-exe-unsigned.exe", dir + L"\\plugin\\rl_unsigned.exe");
    HookKey key(kRunListKey, {{L"plugin\\rl_plugin.dll", L"rl-dll-arg"},
                              {L"plugin\\rl_plugin.tpi", L"rl-tpi-arg"},
                              {L"plugin\\rl_unsigned.dll", L"rl-unsigned-arg"},
                              {L"plugin\\rl_tool.exe", L"--rl-exe"},
                              {L"plugin\\rl_regtest.exe", L"/Regtest --rl-regtest"},
                              {L"plugin\\rl_unsigned.exe", L"--not-signed"},
                              {L"plugin\\absent.dll", L"x"},
                              {L"..\\outside.dll", L"x"}});
    CallRunListPlugins(dir.c_str());
    // What each entry leaves in the journal; the entries run in the order the key enumerates them.
    std::string longLength = std::to_string(std::string("long-reply:rl-tpi-arg:").size() + 300 + 4 + 1);
    std::map<std::wstring, std::vector<std::string>> expected = {
        {L"plugin\\rl_plugin.dll", {"rl_plugin.dll!Uninst|rl-dll-arg [capacity 260]"}},
        {L"plugin\\rl_plugin.tpi",
         {"rl_plugin.tpi!Uninst|rl-tpi-arg [capacity 260]",
          "rl_plugin.tpi!Uninst|rl-tpi-arg [capacity " + longLength + "]"}},
        {L"plugin\\rl_tool.exe", {"rl_tool.exe|--rl-exe --PRODUCT= --PID="}},
        {L"plugin\\rl_regtest.exe", {"rl_regtest.exe|/Regtest --rl-regtest --PRODUCT= --PID="}},
    };
    std::vector<std::string> wanted;
    // operator[] yields an empty list for names absent from the map, so the entries meant to leave
    // nothing add no expected lines.
    for (const std::wstring& name : ValueNames(kRunListKey))
        for (const std::string& line : expected[name]) wanted.push_back(line);
    std::vector<std::string> seen;
    for (const JournalLine& line : scope.Journal()) seen.push_back(line.name + "|" + line.arguments);
    EXPECT_EQ(seen, wanted);
    std::string log = scope.Log();
    EXPECT_NE(Find(log, "file extension:.tpi"), std::string::npos);
    EXPECT_NE(Find(log, "CallDllInterfaceEx return value=reply:rl-dll-arg"), std::string::npos) << log;
    EXPECT_NE(Find(log, "file[" + Narrow(dir) + "\\plugin\\rl_unsigned.dll] check sign fail"), std::string::npos);
    // An unsigned executable whose arguments carry /Regtest is not checked, and so it runs; the
    // plain unsigned executable returns [0].
    EXPECT_NE(Find(log, "Regtest, no need to check sign."), std::string::npos);
    EXPECT_NE(
        Find(log, "call exe begin, path=[" + Narrow(dir) + "\\plugin\\rl_tool.exe] ,cmd=[--rl-exe --PRODUCT= --PID=]"),
        std::string::npos)
        << log;
    EXPECT_NE(Find(log, "call exe return [1],path=[" + Narrow(dir) +
                            "\\plugin\\rl_tool.exe],cmd[--rl-exe --PRODUCT= --PID=],sync[1]"),
              std::string::npos)
        << log;
    EXPECT_NE(Find(log, "call exe return [0],path=[" + Narrow(dir) + "\\plugin\\rl_unsigned.exe]"), std::string::npos);
    EXPECT_NE(Find(log, "hook entry ..\\outside.dll is not a path below"), std::string::npos);
}

// A hook that hands back more than a log line holds, or an executable hook started with such a
// command line: the line with its result is logged all the same, the long text by its two ends,
// and the hook itself gets its whole argument.
TEST(ProgramCalls, ALongReplyOrCommandLineKeepsItsResultLine) {
    // The reply of 3000 characters makes the library be asked twice, and the argument of 1500 'a'
    // makes the executable's command line longer than a log line holds.
    HookScope scope;
    std::wstring dir = scope.Install();
    Place(L"fixture-hook-buffer-long.dll", dir + L"\\plugin\\rl_plugin.tpi");
    Place(L"fixture-hook-exe.exe", dir + L"\\plugin\\fpe_tool.exe");
    {
        HookKey runList(kRunListKey, {{L"plugin\\rl_plugin.tpi", L"size:3000"}});  // a reply of 3,000 'y'
        CallRunListPlugins(dir.c_str());
    }
    const std::wstring argument = L"--from-" + std::wstring(1500, L'a') + L"-to";
    {
        HookKey filePe(kFilePeKey, {{L"plugin\\fpe_tool.exe", argument}});
        CallFilePeHooks(dir.c_str());
    }
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 3u);  // the library asked twice, then the executable
    // The executable gets its whole argument with " /uninstall /product=ziver" appended; only the
    // log line is shortened.
    EXPECT_EQ(journal[2].arguments, Narrow(argument) + " /uninstall /product=ziver");

    const std::string log = scope.Log();
    const struct {
        std::string start, end;  // of the logged line
    } lines[] = {
        {"CallDllInterfaceEx return value=yyyy", "yyyy"},
        {"call exe return [1], path=[" + Narrow(dir) + "\\plugin\\fpe_tool.exe], cmd=[--from-aaaa",
         "aaaa-to /uninstall /product=ziver], sync[1]"},
    };
    for (const auto& expected : lines) {
        size_t at = Find(log, expected.start);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no line starts " << expected.start << "\n" << log;
            continue;
        }
        // The line runs to the first CR or LF; with neither, npos minus at takes the rest of the
        // log.
        std::string line = log.substr(at, log.find_first_of("\r\n", at) - at);
        // Each result line stays under 512 bytes, holds "..." where its middle was dropped, and
        // ends with the text's true end.
        EXPECT_LT(line.size(), 512u) << line;
        EXPECT_NE(line.find("..."), std::string::npos) << line;
        // std::min keeps substr in range when the logged line is shorter than the expected end.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), expected.end.size())), expected.end) << line;
    }
}

// A signed library gets its argument unchanged, an unsigned one is refused with a log line, and an
// executable gets " /uninstall /product=ziver" after its argument.
TEST(ProgramCalls, FilePeHooksGetTheirArguments) {
    HookScope scope;
    std::wstring dir = scope.Install();
    Place(L"fixture-hook.dll", dir + L"\\plugin\\fpe_hook.dll");
    Place(L"fixture-hook-unsigned.dll", dir + L"\\plugin\\fpe_unsigned.dll");
    Place(L"fixture-hook-exe.exe", dir + L"\\plugin\\fpe_tool.exe");
    HookKey key(kFilePeKey, {{L"plugin\\fpe_hook.dll", L"fpe-dll-arg"},
                             {L"plugin\\fpe_unsigned.dll", L"fpe-unsigned-arg"},
                             {L"plugin\\fpe_tool.exe", L"--fpe-exe"}});
    CallFilePeHooks(dir.c_str());
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].name + "|" + journal[0].arguments, "fpe_hook.dll!Uninst|fpe-dll-arg");
    EXPECT_EQ(journal[1].name + "|" + journal[1].arguments, "fpe_tool.exe|--fpe-exe /uninstall /product=ziver");
    EXPECT_NE(Find(scope.Log(), "file[" + Narrow(dir) + "\\plugin\\fpe_unsigned.dll] check sign fail."),
              std::string::npos);
}

TEST(ProgramCalls, DeskHelperGetsItsCommandLine) {
    HookScope scope;
    std::wstring dir = scope.Install();
    // With the helper absent the call does nothing and writes no log line at all.
    RunDeskHelper(dir);  // missing: nothing, not even a log line
    EXPECT_TRUE(scope.Log().empty());
    std::wstring helper = dir + L"\\utils\\hputils.exe";
    Place(L"fixture-hook-exe.exe", helper);
    RunDeskHelper(dir);
    auto journal = scope.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].name, "hputils.exe");
    // The helper's own full path is passed quoted in /LockHomePagePath, followed by the fixed
    // /Pid=vorlixwp.
    EXPECT_EQ(journal[0].arguments, "/UnInstallDesk /LockHomePagePath=\"" + Narrow(helper) + "\" /Pid=vorlixwp");
}

// The profile as installation directory, its hook lists naming a user's program that runs: the
// run's verdict refuses the directory, so nothing is ended, started or loaded from it.
TEST(ProgramCalls, ARefusedDirectoryRunsAndEndsNothing) {
    // Every hook source names the running tool under the profile: the program item, run_list and
    // file_pe. The desk helper is placed there too, so any step that ran would leave a journal
    // line or end the tool.
    HookScope scope;
    wchar_t profile[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, profile)));
    const std::wstring dir = profile, name = L"Downloads\\vorlix-verdict-tool.exe";
    const std::wstring tool = dir + L"\\" + name, helper = dir + L"\\" + kDeskHelperProgram;
    // Deletes the tool and the helper on any exit from the test, then the helper's folder, which
    // is removed only if it is left empty.
    struct Remove {
        std::wstring tool, helper;
        ~Remove() {
            ::DeleteFileW(tool.c_str());
            ::DeleteFileW(helper.c_str());
            ::RemoveDirectoryW(helper.substr(0, helper.find_last_of(L'\\')).c_str());
        }
    } remove{tool, helper};
    Place(L"fixture-hook-exe-hang.exe", tool);
    Place(L"fixture-hook-exe.exe", helper);
    base::UniqueHandle running = testing_support::StartProcess(tool, L"--running", scope.Root());
    ASSERT_TRUE(running);
    // Polls for up to 5 s (250 × 20 ms) until the tool has journaled its start.
    for (int i = 0; i < 250 && scope.Journal().empty(); ++i) ::Sleep(20);
    ASSERT_EQ(scope.Journal().size(), 1u);
    HookKey runList(kRunListKey, {{name, L"--from-run-list"}});
    HookKey filePe(kFilePeKey, {{name, L"--from-file-pe"}});
    CSetupConfig config;
    ASSERT_TRUE(LoadTestProject(config, scope.Root(),
                                L"<CallProgramOnUninst>\r\n<Program FileName=\"" + name +
                                    L"\" Type=\"exe\" Cmdline=\"--from-programs\" SignType=\"\" WaitTime=\"1000\" "
                                    L"Sync=\"1\" />\r\n</CallProgramOnUninst>\r\n"));

    // Both steps that return a result return 0 when the directory is refused.
    EXPECT_EQ(CallProgramsOnUninst(&config, dir.c_str(), dir.size()), 0);
    EXPECT_EQ(RundllUnregisterOnUninst(&config, dir.c_str()), 0);
    CallRunListPlugins(dir.c_str());
    CallFilePeHooks(dir.c_str());
    RunDeskHelper(dir);

    // The tool must still be running, so nothing was ended by its path below the refused
    // directory.
    EXPECT_EQ(::WaitForSingleObject(running.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the user's program ended";
    auto journal = scope.Journal();
    // On failure the message shows the last journal line, naming whatever ran although it should
    // not have.
    ASSERT_EQ(journal.size(), 1u) << journal.back().name << "|" << journal.back().arguments;
    EXPECT_EQ(journal[0].arguments, "--running");
    std::string log = scope.Log();
    // Each of the five steps logs its own skip line, so the test shows each one checked the
    // refusal itself.
    for (const char* step : {"program calls", "rundll unregistration", "run_list", "file_pe", "desk helper"})
        EXPECT_NE(Find(log, std::string("installation directory refused: ") + step + " skipped"), std::string::npos)
            << step << "\n"
            << log;
    ::TerminateProcess(running.Get(), 0);
    ::WaitForSingleObject(running.Get(), 5000);
}

// Given another argument beside the internal switch, the uninstaller exits with 0 and logs the
// refusal in ziver_uninst.log under the scope's root, which is where the test reads it.
TEST(HookHost, InternalSwitchGoesAlone) {
    HookScope scope;
    // The uninstaller started with the switch and another argument does nothing but say so.
    base::UniqueHandle child = testing_support::StartProcess(std::wstring(FIXTURE_OUT_DIR) + L"Uninstall.exe",
                                                             L"/HOOKCALL=4:8 /S", scope.Root());
    ASSERT_TRUE(child);
    EXPECT_EQ(testing_support::WaitForExitCode(child.Get(), 20000), 0);
    std::string log = testing_support::ReadFileBytes(scope.Root() + L"ziver_uninst.log");
    EXPECT_NE(log.find("hook call refused: the internal switch goes alone"), std::string::npos) << log;
}
