#pragma once
// The product's autorun: a logon task "VuzeziRA" in the root task folder (Task Scheduler 2.0) or,
// where the scheduler cannot be reached, a value under the Run key; and the auto_run switch of
// the product's config.set.
#include <windows.h>

#include <string>

#include "base/ProductConstants.h"

struct ITaskService;

constexpr wchar_t kAutorunDescription[] = L"Starts vorlixwp when a user logs on.";
constexpr wchar_t kAutorunArguments[] = L"/autorun --from=task";
constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr int kKeepModeAutorunDelaySeconds = 60;

struct AutorunRequest {
    bool enable = true;
    std::wstring executable;
    const wchar_t* name = nullptr;         // null: kAutorunName
    const wchar_t* description = nullptr;  // null: kAutorunDescription
    int delaySeconds = 0;
};

// Writes open=0 to config.set and removes the task and every Run value of the product.
void RemoveAutorun(const std::wstring& installDir);
// Deletes the Run value under HKCU and HKLM. Answers 1.
int DeleteAutorunRegistry(const wchar_t* name);
// 1 when the root task folder was reached, else 0.
int DeleteAutorunTask(const wchar_t* name);
// Writes open=1 to config.set and asks for the product's autorun.
int EnableAutorun(const std::wstring& installDir);
int SetAutorun(const AutorunRequest& request);
// Nonzero when the task exists with an executable action (enabled now) or was registered anew.
int CreateAutorunTask(const wchar_t* name, const AutorunRequest& request);
// 1 when the Run key could be opened, else 0.
int AddRunValue(const wchar_t* name, const AutorunRequest& request);

// The auto_run switch of config.set in the installation directory; nothing (and a log line) for a
// directory the uninstaller must not write into (a drive root, a system folder).
void WriteAutorunSetting(const std::wstring& installDir, bool on);

// Creates the scheduler's service object. Replaceable by tests, to stand for a machine whose
// scheduler cannot be reached.
using TaskServiceFactory = HRESULT (*)(ITaskService** service);
extern TaskServiceFactory gCreateTaskService;
