/*
 * Runs one hook call in a child copy of the program and reads the outcome back over two anonymous
 * pipes. The parent makes a request pipe and a reply pipe and starts the child with the child's
 * two ends named in its switch value. It then sends a magic number, form and check, then four
 * length-prefixed fields, and reads DWORD reply codes until a final code arrives or the pipe
 * breaks. A watchdog thread ends a child that runs past the limit and, if the child still lingers,
 * cancels the parent's blocked read. The child checks the handles, reads the request, holds and
 * verifies the DLL, loads it, calls the export, writes one final reply and ends itself.
 */
#include "engine/HookHost.h"

#include <cwchar>
#include <mutex>
#include <vector>

#include "base/LastResort.h"
#include "base/Module.h"
#include "base/SmartLogger.h"
#include "base/Owners.h"
#include "engine/PathSafety.h"
#include "base/Signature.h"

namespace {

// Messages of the child, each a DWORD code; kReturned is followed by the text (DWORD length in
// characters, then the characters).
enum ReplyCode : DWORD {
    kReplyCalling = 1,
    kReplyReturned = 2,
    kReplyRefused = 3,
    kReplyNotLoaded = 4,
    kReplyNoExport = 5,
    kReplyTooLong = 6,  // followed by the length the hook asked for (DWORD)
};
constexpr DWORD kRequestMagic = 0x4B4F4F48;  // "HOOK"
// Each field of a request (paths, names, the argument).
constexpr DWORD kMaxFieldChars = 32768;

// Guards gHostProgram, which SetHookHostProgram may set while a call reads it; an empty value
// means the running module.
std::mutex gHostLock;
std::wstring gHostProgram;

std::wstring HostProgram() {
    std::lock_guard<std::mutex> guard(gHostLock);
    return gHostProgram.empty() ? base::ModulePath() : gHostProgram;
}

// --- the wire: whole writes and reads over an anonymous pipe ---

bool WriteAll(HANDLE pipe, const void* data, DWORD size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // Loops because WriteFile on a pipe may take fewer bytes than asked; a write of zero bytes
    // counts as failure, so the loop cannot spin.
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(pipe, bytes, size, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool ReadAll(HANDLE pipe, void* data, DWORD size) {
    BYTE* bytes = static_cast<BYTE*>(data);
    while (size > 0) {
        DWORD read = 0;
        // A read of zero bytes or a failed read means the other end closed or broke, so a short
        // message ends as failure rather than as a part-filled success.
        if (!::ReadFile(pipe, bytes, size, &read, nullptr) || read == 0) return false;
        bytes += read;
        size -= read;
    }
    return true;
}

bool WriteDword(HANDLE pipe, DWORD value) { return WriteAll(pipe, &value, sizeof(value)); }
bool ReadDword(HANDLE pipe, DWORD& value) { return ReadAll(pipe, &value, sizeof(value)); }

template <typename Char>
bool WriteField(HANDLE pipe, const std::basic_string<Char>& text) {
    // Wire form of a field: a DWORD count of characters, then count times sizeof(Char) bytes; a
    // wide string of 3 characters takes 4 + 6 bytes.
    DWORD count = static_cast<DWORD>(text.size());
    return WriteDword(pipe, count) && WriteAll(pipe, text.data(), count * sizeof(Char));
}

template <typename Char>
bool ReadField(HANDLE pipe, std::basic_string<Char>& text, DWORD maxChars = kMaxFieldChars) {
    DWORD count = 0;
    // A count above maxChars fails before any allocation, so a bad length from the other side
    // cannot make this side reserve a huge string.
    if (!ReadDword(pipe, count) || count > maxChars) return false;
    text.assign(count, Char());
    return count == 0 || ReadAll(pipe, &text[0], count * sizeof(Char));
}

// --- the parent ---

struct Pipe {
    base::UniqueHandle read, write;
};

// One end is inherited by the child, the other stays here.
bool MakePipe(Pipe& pipe, bool childReads) {
    // The whole pipe is made inheritable, then the end that stays with the parent loses
    // inheritance: the write end for a request pipe (childReads), the read end for a reply pipe.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
    pipe.read.Reset(read);
    pipe.write.Reset(write);
    return ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
}

bool StartChild(HANDLE childIn, HANDLE childOut, base::UniqueHandle& process) {
    std::wstring program = HostProgram();
    wchar_t value[64];
    // The handle values are passed as hex, so handles 0x1a4 and 0x1b0 give the argument
    // "/HOOKCALL=1a4:1b0"; inherited handles keep their values in the child.
    _snwprintf(value, 63, L"=%llx:%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(childIn)),
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(childOut)));
    // _snwprintf leaves no terminator when it fills all 63 characters, hence the explicit one.
    value[63] = L'\0';
    std::wstring commandLine = L"\"" + program + L"\" " + kHookCallSwitch + value;

    // Only the two pipe ends go to the child.
    HANDLE inherited[2] = {childIn, childOut};
    // The first call only asks for the size. A size of 0 or any later failure leaves haveList
    // false, and the child is then started with plain inheritance of every inheritable handle.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> listMemory(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    bool haveList = size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                    ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof(inherited), nullptr, nullptr);
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.lpAttributeList = haveList ? list : nullptr;
    PROCESS_INFORMATION info = {};
    // bInheritHandles must be TRUE even with the handle list, which only narrows what is
    // inherited.
    BOOL started = ::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                    (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0) | CREATE_NO_WINDOW, nullptr, nullptr,
                                    &startup.StartupInfo, &info);
    if (haveList) ::DeleteProcThreadAttributeList(list);
    if (!started) return false;
    process.Reset(info.hProcess);
    // The thread handle is taken only to be closed at scope end; the process handle is what the
    // caller waits on.
    base::UniqueHandle thread(info.hThread);
    return true;
}

bool SendRequest(HANDLE pipe, const HookCall& call) {
    // The order must match what RunHookHost reads: magic, form, check, then dll, exportName,
    // signer, argument; exportName goes as narrow characters.
    return WriteDword(pipe, kRequestMagic) && WriteDword(pipe, static_cast<DWORD>(call.form)) &&
           WriteDword(pipe, static_cast<DWORD>(call.check)) && WriteField(pipe, call.dll) &&
           WriteField(pipe, call.exportName) && WriteField(pipe, call.signer) && WriteField(pipe, call.argument);
}

// --- the child ---

using OneArgumentExport = void(WINAPI*)(const wchar_t*);
using BufferExport = int(WINAPI*)(const wchar_t*, wchar_t*, int);

bool ParseHandles(const std::wstring& value, HANDLE& in, HANDLE& out) {
    unsigned long long a = 0, b = 0;
    if (swscanf(value.c_str(), L"%llx:%llx", &a, &b) != 2) return false;
    in = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(a));
    out = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(b));
    // The values come from the command line, so both must name pipes in this process before they
    // are used; anything else is refused.
    return ::GetFileType(in) == FILE_TYPE_PIPE && ::GetFileType(out) == FILE_TYPE_PIPE;
}

// Whatever the request says, the file must be signed.
bool SignatureAccepted(DWORD check, const std::wstring& path, const std::wstring& signer) {
    // Any check value other than kSigner, including values outside the enum, falls through to the
    // plain signature check.
    if (static_cast<HookSignCheck>(check) == HookSignCheck::kSigner)
        return IsFileSignedBy(path.c_str(), signer.c_str());
    return IsFileSigned(path.c_str());
}

// Answers false when the hook needs more than the limit (needed receives how much): nothing is
// asked for twice then.
bool CallBufferForm(BufferExport function, const std::wstring& argument, std::wstring& text, DWORD& needed) {
    std::vector<wchar_t> buffer(260, L'\0');
    int answer = function(argument.c_str(), buffer.data(), 260);
    buffer.back() = L'\0';
    text = buffer.data();
    // A positive answer is taken as the length the hook needs. Once that length passes the limit,
    // the hook is called again with needed + 1 characters. A zero or negative answer keeps the
    // text of the first 260-character call. The last unit is forced to zero each time, so a hook
    // that fills the buffer still leaves a terminated string.
    needed = answer > 0 ? static_cast<DWORD>(answer) : 0;
    if (needed > kMaxHookReplyChars) return false;
    if (needed > 0) {
        std::vector<wchar_t> second(static_cast<size_t>(needed) + 1, L'\0');
        function(argument.c_str(), second.data(), static_cast<int>(needed) + 1);
        second.back() = L'\0';
        text = second.data();
    }
    return true;
}

// Ends a child that runs past its limit. The caller's reads end when the child has gone; should it
// not go within its own bound, the reads are cancelled, so the caller never waits unbounded.
struct Watchdog {
    HANDLE process = nullptr;
    HANDLE reader = nullptr;  // the caller's thread, for CancelSynchronousIo
    DWORD limitMs = 0;
    // Set by the watchdog thread and read by the caller only after it has waited for that thread
    // to end.
    volatile LONG timedOut = 0;

    static DWORD WINAPI Run(void* parameter) {
        auto* self = static_cast<Watchdog*>(parameter);
        // Any answer other than a timeout, whether the child ended or the wait failed, leaves the
        // child alone.
        if (::WaitForSingleObject(self->process, self->limitMs) != WAIT_TIMEOUT) return 0;
        ::InterlockedExchange(&self->timedOut, 1);
        ::TerminateProcess(self->process, ERROR_TIMEOUT);
        DWORD boundMs = base::WaitLimit(kEndedHookHostWaitMs);
        if (::WaitForSingleObject(self->process, boundMs) == WAIT_TIMEOUT) {
            WriteLog(L"hook host still runs %lu ms after it was ended: its reply is no longer read", boundMs);
            ::CancelSynchronousIo(self->reader);
        }
        return 0;
    }
};

}  // namespace

void SetHookHostProgram(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(gHostLock);
    gHostProgram = path;
}

HookResult CallHookInChild(const HookCall& call, DWORD limitMs) {
    // result starts as kNotStarted, the answer for every return before the request is sent.
    HookResult result;
    Pipe request, reply;
    base::UniqueHandle process;
    // Request pipe: the child reads and the parent writes; reply pipe: the child writes and the
    // parent reads.
    if (!MakePipe(request, true) || !MakePipe(reply, false) ||
        !StartChild(request.read.Get(), reply.write.Get(), process)) {
        WriteLog(L"hook %s: the hook host could not be started (%lu)", call.dll.c_str(), ::GetLastError());
        return result;
    }
    // The child holds its own copies now; ours would keep the pipes open past its end.
    request.read.Reset();
    reply.write.Reset();

    // The watchdog ends a child that runs past the limit; the reads below then end too. Without
    // one the child is not left to run unbounded: it is ended and the call answers failure.
    Watchdog watch;
    watch.process = process.Get();
    watch.limitMs = limitMs;
    HANDLE reader = nullptr;
    // GetCurrentThread gives a pseudo-handle that only means something on this thread, so a real
    // handle is made for the watchdog. If duplication fails, reader stays null.
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &reader, THREAD_TERMINATE,
                          FALSE, 0))
        watch.reader = reader;
    base::UniqueHandle readerOwner(reader);
    base::UniqueHandle watchdog(::CreateThread(nullptr, 0, &Watchdog::Run, &watch, 0, nullptr));
    if (!watchdog) {
        WriteLog(L"hook %s: its watchdog could not be started (%lu), its host was ended", call.dll.c_str(),
                 ::GetLastError());
        ::TerminateProcess(process.Get(), ERROR_TIMEOUT);
        return result;
    }
    // The send's result is not checked: a child whose request is cut short exits without a reply
    // code, and the parent's read loop then ends with kCrashed.
    SendRequest(request.write.Get(), call);
    // Closing the write end lets the child's reads see the end of the pipe.
    request.write.Reset();

    // kCrashed is the answer when the reply pipe breaks before a final code, as when the child
    // dies inside the export after kReplyCalling.
    result.outcome = HookOutcome::kCrashed;
    DWORD code = 0, tooLong = 0;
    // kReplyCalling only records that the export was found, and the loop reads on; any other code
    // ends the loop. An unknown code, or a field that fails to read or exceeds kMaxHookReplyChars,
    // leaves kCrashed.
    while (ReadDword(reply.read.Get(), code)) {
        if (code == kReplyCalling) {
            result.exportFound = true;
            WriteLog(L"call dll func start, path=[%s]", call.dll.c_str());
            continue;
        }
        if (code == kReplyReturned) {
            if (ReadField(reply.read.Get(), result.text, kMaxHookReplyChars)) result.outcome = HookOutcome::kReturned;
        } else if (code == kReplyTooLong) {
            if (ReadDword(reply.read.Get(), tooLong)) result.outcome = HookOutcome::kReplyTooLong;
        } else if (code == kReplyRefused) {
            result.outcome = HookOutcome::kRefused;
        } else if (code == kReplyNotLoaded) {
            result.outcome = HookOutcome::kNotLoaded;
        } else if (code == kReplyNoExport) {
            result.outcome = HookOutcome::kNoExport;
        }
        break;
    }
    // The read end is closed before waiting, so a child still writing gets a broken pipe instead
    // of blocking.
    reply.read.Reset();
    ::WaitForSingleObject(watchdog.Get(), INFINITE);  // bounded: the limit plus the ended child's bound
    ::GetExitCodeProcess(process.Get(), &result.childExitCode);
    // exportName is narrow; it is widened unit by unit for the wide log's %s, which keeps ASCII
    // names intact.
    std::wstring exportName(call.exportName.begin(), call.exportName.end());
    if (result.outcome == HookOutcome::kReplyTooLong) {
        WriteLog(L"hook %s (%s) asked to hand back %lu characters, more than the %lu allowed: its reply was dropped",
                 call.dll.c_str(), exportName.c_str(), tooLong, kMaxHookReplyChars);
    } else if (watch.timedOut && result.outcome == HookOutcome::kCrashed) {
        result.outcome = HookOutcome::kTimedOut;
        WriteLog(L"hook %s (%s) did not return within %lu ms: its host was ended", call.dll.c_str(), exportName.c_str(),
                 limitMs);
    } else if (result.outcome == HookOutcome::kCrashed) {
        WriteLog(L"hook %s (%s) crashed: its host ended with 0x%08lX", call.dll.c_str(), exportName.c_str(),
                 result.childExitCode);
    } else if (result.outcome == HookOutcome::kRefused) {
        WriteLog(L"hook %s refused by its host: signature or path changed", call.dll.c_str());
    }
    return result;
}

int RunHookHost(const std::wstring& value, bool otherArguments) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    InstallLastResortHandler(FaultExit::kExceptionCode);  // the parent tells a crash by the exit code
    HANDLE in = nullptr, out = nullptr;
    // Refused calls write no reply, so the parent sees a broken pipe.
    if (otherArguments || !ParseHandles(value, in, out)) {
        WriteLog(L"hook call refused: the internal switch goes alone");
        return 0;
    }
    // A hook that starts programs must not hand them our pipes.
    ::SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    base::UniqueHandle input(in), output(out);

    DWORD magic = 0, form = 0, check = 0;
    HookCall call;
    // A wrong magic ends the child before any field is read, and ReadField caps each field at
    // kMaxFieldChars.
    if (!ReadDword(in, magic) || magic != kRequestMagic || !ReadDword(in, form) || !ReadDword(in, check) ||
        !ReadField(in, call.dll) || !ReadField(in, call.exportName) || !ReadField(in, call.signer) ||
        !ReadField(in, call.argument))
        return 0;
    input.Reset();

    // held stays open until the child ends, across both the signature check and LoadLibraryExW of
    // the same path.
    base::UniqueFile held = HoldWithoutLinks(call.dll);
    if (!held || !SignatureAccepted(check, call.dll, call.signer)) {
        WriteDword(out, kReplyRefused);
        return 0;
    }
    base::UniqueModule library(
        ::LoadLibraryExW(call.dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) {
        WriteDword(out, kReplyNotLoaded);
        return 0;
    }
    FARPROC function = ::GetProcAddress(library.Get(), call.exportName.c_str());
    if (!function) {
        WriteDword(out, kReplyNoExport);
        return 0;
    }
    // kReplyCalling goes out before the call, so a crash inside the export reaches the parent as
    // exportFound with kCrashed.
    WriteDword(out, kReplyCalling);
    std::wstring text;
    DWORD needed = 0;
    if (static_cast<HookForm>(form) == HookForm::kBuffer &&
        !CallBufferForm(reinterpret_cast<BufferExport>(reinterpret_cast<void*>(function)), call.argument, text,
                        needed)) {
        WriteDword(out, kReplyTooLong);
        WriteDword(out, needed);
    } else {
        // In the one-argument form, text stays empty and an empty field follows kReplyReturned.
        if (static_cast<HookForm>(form) != HookForm::kBuffer)
            reinterpret_cast<OneArgumentExport>(reinterpret_cast<void*>(function))(call.argument.c_str());
        WriteDword(out, kReplyReturned);
        WriteField(out, text);
    }
    output.Reset();
    // The reply has left: end here, so that a hook that hangs while it is unloaded costs nothing.
    ::TerminateProcess(::GetCurrentProcess(), 0);
    return 0;
}
