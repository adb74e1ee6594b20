#pragma once
// Self-relocation: the uninstaller never runs the uninstall from the installation directory it is
// about to delete. The first process copies itself and its support libraries into a fresh
// "{GUID}.tmp" folder under the user's temporary directory and starts that copy with
// "/READYUNINSTALL"; the copy checks that it was started that way.
//
// The relaunch ticket. Stage 1 writes a file "relaunch.ticket" into the copy's folder before it
// starts the copy: its own process id and 128 random bits (RtlGenRandom) in hexadecimal. A silent
// copy run must carry the same bits after "/TICKET=" on its command line; a non-silent copy run
// carries none on its command line and needs the ticket only for the mutex hand-over below.
// - Not forgeable: the bits exist only in stage 1's memory, on the copy's command line and in the
//   ticket, which an elevated stage 1 creates readable and writable by Administrators and SYSTEM
//   only, inside a folder of the same kind (base/TempFolders.h). The copy accepts a ticket only in
//   its own folder, when that folder is a "{GUID}.tmp" folder directly under the temporary
//   directory and neither it nor the ticket is a link, and only when the ticket's process id is
//   its parent's, a process made before it.
// - Not reusable: the copy opens the ticket with delete-on-close and no sharing, so it is gone
//   once the copy has looked at it, whether it matched or not; a later run with the same argument
//   finds no ticket and is refused, and a wrong guess burns the ticket.
//
// The mutex hand-over. Stage 1 holds the single-instance mutex while it relocates and must not
// let go before the copy holds it: otherwise a third instance could take it in between, or the
// copy would meet stage 1's mutex and be refused. So stage 1, after starting the copy, waits until
// the ticket is gone (at most kHandOverWaitMs), and the copy closes the ticket only after it has
// opened its own handle to the mutex. A copy that claimed its parent's ticket, while that parent
// still runs, opens the existing mutex as its own (TakeOverFromParent) instead of being refused by
// it. The mutex object exists without a break from stage 1's check to the copy's tear-down.
//
// The end of stage 1. Stage 1 runs from the installation directory, so its executable can go only
// once it has ended. It ends as soon as the copy holds the mutex and its event has left (or been
// given up, within its own bound); the copy keeps the handle to stage 1 that it opened for the
// claim and waits on it, bounded, right before its file phase.
#include <windows.h>

#include <string>

#include "base/Owners.h"

// The switch that carries the ticket's bits on a silent copy run's command line.
constexpr wchar_t kRelaunchTicketSwitch[] = L"/TICKET";
constexpr wchar_t kRelaunchTicketFile[] = L"relaunch.ticket";
// How long stage 1 waits for its copy to take the single-instance mutex over.
constexpr DWORD kHandOverWaitMs = 60000;
constexpr DWORD kNoParentProcess = static_cast<DWORD>(-1);

// Copies the uninstaller to a fresh temporary folder and starts the copy; nonzero when the copy
// was started. commandLine: the process's command-line text without the program name.
BOOL PrepareTempCopy(const wchar_t* commandLine);
// The id of the process that started this one, or kNoParentProcess.
DWORD GetParentProcessId();
// The full path of that process (long form, at most 260 characters), or empty.
std::wstring GetParentProcessPath();
// Nonzero when the run may go on: a silent run of the copy needs its parent's valid ticket.
BOOL VerifyRelaunchCaller();

// Whether this process is a copy that claimed its still running parent's ticket (set by
// VerifyRelaunchCaller): it then takes the single-instance mutex over from that parent.
bool IsHandedOverCopy();
// Lets stage 1 end: closes (and so deletes) the claimed ticket. Call once the mutex is held.
void CompleteHandOver();
// The parent whose ticket this copy claimed (SYNCHRONIZE, opened while it ran and checked to be
// older than this process), for the wait before the file phase; empty without a claim.
base::UniqueHandle TakeHandedOverParent();

// The copy's hold on its own folder, taken before it claims the ticket (stage 1 holds the folder
// until then), for the removal at its tear-down; empty when it did not claim one.
base::UniqueFile TakeOwnFolderHold();

// The ticket stage 1 writes: "<process id> <32 hexadecimal digits>". elevated: the file gets a
// DACL of its own (Administrators and SYSTEM only). Answers whether the file was made.
BOOL WriteRelaunchTicket(const std::wstring& folder, DWORD processId, const std::wstring& bits, bool elevated);
// 128 random bits in hexadecimal; empty when the system's generator fails.
std::wstring NewTicketBits();

// The copy folder's names come from this source instead of CoCreateGuid (tests; null restores).
void SetTempCopyGuidSource(GUID (*source)());
