/*
 * Registers and removes the product's start at logon: a logon task in the scheduler's root folder,
 * or a Run-key value when no task could be registered, together with the auto_run switch in the
 * installation directory's config file. SetAutorun strips quotes from the executable and tries
 * CreateAutorunTask first. It falls back to AddRunValue only when that answers 0. Each scheduler
 * call builds a TaskRoot on its own stack, which sets up COM on the calling thread, creates the
 * service through the replaceable gCreateTaskService, connects it and opens the root folder, then
 * releases all of it in reverse order when the call returns.
 */
#include "engine/AutorunTask.h"

#include <lmcons.h>
#include <taskschd.h>
#define SECURITY_WIN32
#include <secext.h>

#include <mutex>

#include "base/SmartLogger.h"
#include "base/SystemInfo.h"
#include "base/ComPtr.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/RegistryKey.h"
#include "engine/IniFile.h"
#include "engine/PathSafety.h"

// mingw's task scheduler header stops short of the logon trigger; its layout is the SDK's.
MIDL_INTERFACE("72DADE38-FAE4-4b3e-BAF4-5D009AF02B1C")
ILogonTrigger : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR * delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR * user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
// Binds the interface ID to ILogonTrigger so that __uuidof for it resolves under mingw.
__CRT_UUID_DECL(ILogonTrigger, 0x72dade38, 0xfae4, 0x4b3e, 0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c)

namespace {

// {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}
constexpr CLSID kTaskSchedulerClsid = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

// The default of gCreateTaskService: an in-process instance of the scheduler's service object.
HRESULT CreateRealTaskService(ITaskService** service) {
    return ::CoCreateInstance(kTaskSchedulerClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                              reinterpret_cast<void**>(service));
}

base::UniqueBstr Bstr(const std::wstring& text) { return base::UniqueBstr(::SysAllocString(text.c_str())); }

// Owns a VT_BSTR VARIANT whose string VariantClear frees; copying is deleted so that no two
// destructors free the same string.
class VariantString {
public:
    explicit VariantString(const std::wstring& text) {
        ::VariantInit(&value_);
        value_.vt = VT_BSTR;
        value_.bstrVal = ::SysAllocString(text.c_str());
    }
    ~VariantString() { ::VariantClear(&value_); }
    VariantString(const VariantString&) = delete;
    VariantString& operator=(const VariantString&) = delete;
    const VARIANT& Get() const { return value_; }

private:
    VARIANT value_;
};

// A VT_EMPTY VARIANT, passed for the optional server, user, domain and password arguments of the
// scheduler calls.
VARIANT Empty() {
    VARIANT value;
    ::VariantInit(&value);
    return value;
}

// Empty when GetUserNameW fails; the size passed in counts characters, including the terminator.
std::wstring UserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    return ::GetUserNameW(name, &size) ? name : L"";
}

// domain\user, read once. secur32 is not a known library: it comes from the system directory.
std::wstring SamUserName() {
    // The lookup runs once per process. When the library, its entry point or the call fails,
    // cached stays empty for every later call.
    static std::once_flag once;
    static std::wstring cached;
    std::call_once(once, [] {
        base::UniqueModule secur32(::LoadLibraryExW(L"secur32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!secur32) return;
        using Fn = BOOLEAN(WINAPI*)(EXTENDED_NAME_FORMAT, LPWSTR, PULONG);
        auto getName = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(secur32.Get(), "GetUserNameExW")));
        wchar_t name[512] = {};
        ULONG size = 512;
        if (getName && getName(NameSamCompatible, name, &size)) cached = name;
    });
    return cached;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// COM on this thread, the process's COM security, the service connected and the root folder open.
class TaskRoot {
public:
    // Every failed step returns early and leaves folder_ null, so IsOpen is false and callers
    // answer 0.
    TaskRoot() {
        HRESULT init = ::CoInitialize(nullptr);
        // S_FALSE (COM already set up on this thread) also counts as success, so each successful
        // CoInitialize is balanced by the destructor's CoUninitialize.
        comReady_ = SUCCEEDED(init);
        if (!comReady_) return;
        ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        if (FAILED(gCreateTaskService(service_.Put()))) return;
        VARIANT none = Empty();
        if (FAILED(service_->Connect(none, none, none, none))) return;
        base::UniqueBstr root = Bstr(L"\\");
        service_->GetFolder(root.Get(), folder_.Put());
    }
    // The interfaces are released before CoUninitialize, while COM is still set up on this thread.
    ~TaskRoot() {
        folder_.Reset();
        service_.Reset();
        if (comReady_) ::CoUninitialize();
    }
    TaskRoot(const TaskRoot&) = delete;
    TaskRoot& operator=(const TaskRoot&) = delete;

    bool IsOpen() const { return static_cast<bool>(folder_); }
    ITaskService* Service() const { return service_.Get(); }
    ITaskFolder* Folder() const { return folder_.Get(); }

private:
    bool comReady_ = false;
    base::ComPtr<ITaskService> service_;
    base::ComPtr<ITaskFolder> folder_;
};

// The action collection is indexed from 1. Any failed step yields false, and CreateAutorunTask
// then replaces the task.
bool FirstActionIsExecutable(IRegisteredTask* task) {
    base::ComPtr<ITaskDefinition> definition;
    base::ComPtr<IActionCollection> actions;
    base::ComPtr<IAction> action;
    TASK_ACTION_TYPE type = TASK_ACTION_EXEC;
    return SUCCEEDED(task->get_Definition(definition.Put())) && SUCCEEDED(definition->get_Actions(actions.Put())) &&
           SUCCEEDED(actions->get_Item(1, action.Put())) && SUCCEEDED(action->get_Type(&type)) &&
           type == TASK_ACTION_EXEC;
}

// Answers false only when the registration info, the logon trigger or the exec action cannot be
// had. A missing principal or settings object still leaves a usable definition.
bool FillDefinition(ITaskDefinition* definition, const AutorunRequest& request) {
    std::wstring user = UserName();
    base::ComPtr<IRegistrationInfo> info;
    if (FAILED(definition->get_RegistrationInfo(info.Put()))) return false;
    info->put_Author(Bstr(user).Get());
    info->put_Description(Bstr(request.description ? request.description : kAutorunDescription).Get());

    base::ComPtr<ITriggerCollection> triggers;
    base::ComPtr<ITrigger> trigger;
    base::ComPtr<ILogonTrigger> logon;
    if (FAILED(definition->get_Triggers(triggers.Put())) ||
        FAILED(triggers->Create(TASK_TRIGGER_LOGON, trigger.Put())) || FAILED(trigger.As(logon)))
        return false;
    wchar_t delay[32];
    // An ISO 8601 duration, for example 60 seconds gives "PT1M0S" and 90 gives "PT1M30S". At most
    // 31 characters are written, and the terminator is set by hand because _snwprintf leaves it
    // out on truncation.
    _snwprintf(delay, 31, L"PT%dM%dS", request.delaySeconds / 60, request.delaySeconds % 60);
    delay[31] = L'\0';
    logon->put_Enabled(VARIANT_TRUE);
    logon->put_Id(Bstr(L"Trigger1").Get());
    logon->put_UserId(Bstr(SamUserName()).Get());
    logon->put_Delay(Bstr(delay).Get());

    base::ComPtr<IActionCollection> actions;
    base::ComPtr<IAction> action;
    base::ComPtr<IExecAction> exec;
    if (FAILED(definition->get_Actions(actions.Put())) || FAILED(actions->Create(TASK_ACTION_EXEC, action.Put())) ||
        FAILED(action.As(exec)))
        return false;
    // Quoted so that a path with spaces stays one program name; the arguments are set separately.
    exec->put_Path(Bstr(Quoted(request.executable)).Get());
    exec->put_WorkingDirectory(Bstr(L"").Get());
    exec->put_Arguments(Bstr(kAutorunArguments).Get());

    base::ComPtr<IPrincipal> principal;
    if (SUCCEEDED(definition->get_Principal(principal.Put()))) {
        principal->put_Id(Bstr(user).Get());
        principal->put_GroupId(Bstr(L"BUILTIN\\Administrators").Get());
        // Combined with the administrators group, asks for the elevated token when the task runs.
        principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST);
    }
    base::ComPtr<ITaskSettings> settings;
    if (SUCCEEDED(definition->get_Settings(settings.Put()))) {
        settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
        settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
        settings->put_AllowHardTerminate(VARIANT_FALSE);
        // "PT0S" sets no execution time limit; together with the battery and idle flags, the
        // program is neither kept from starting nor stopped.
        settings->put_ExecutionTimeLimit(Bstr(L"PT0S").Get());
        base::ComPtr<IIdleSettings> idle;
        if (SUCCEEDED(settings->get_IdleSettings(idle.Put()))) idle->put_StopOnIdleEnd(VARIANT_FALSE);
    }
    return true;
}

// A missing key or value is ignored. view selects the 32- or 64-bit registry view, and 0 leaves
// the default view.
void DeleteRunValue(HKEY root, REGSAM view, const wchar_t* name) {
    base::CRegistryKey key;
    if (key.OpenNoLink(root, kRunKey, KEY_SET_VALUE | view) == ERROR_SUCCESS) key.DeleteValue(name);
}

}  // namespace

TaskServiceFactory gCreateTaskService = CreateRealTaskService;

void WriteAutorunSetting(const std::wstring& installDir, bool on) {
    // A drive root or a system folder is not the product's: its config.set is nobody's to write.
    std::wstring reason;
    if (IsDangerousInstallDir(installDir.c_str(), &reason)) {
        WriteLog(L"installation directory %s is %s: its config.set is left alone", installDir.c_str(), reason.c_str());
        return;
    }
    // Through a checked handle: the profile API would follow a link to a user's file.
    if (!WriteIniValue(installDir, kAutorunConfigFile, L"auto_run", L"open", on ? L"1" : L"0"))
        WriteLog(L"auto_run of %s\\%s not set", installDir.c_str(), kAutorunConfigFile);
}

// The old name is removed from the 32-bit view, and also from the 64-bit view on a 64-bit system.
void RemoveAutorun(const std::wstring& installDir) {
    WriteAutorunSetting(installDir, false);
    WriteLog(L"Delete AutoRun Registry, ret = %d", DeleteAutorunRegistry(kAutorunName));
    WriteLog(L"Delete AutoRun Task Schedule, ret = %d", DeleteAutorunTask(kAutorunName));
    DeleteRunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kOldAutorunName);
    if (Is64BitSystem()) DeleteRunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kOldAutorunName);
}

int DeleteAutorunRegistry(const wchar_t* name) {
    DeleteRunValue(HKEY_CURRENT_USER, 0, name);
    DeleteRunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, name);
    // Answers 1 whether or not any value existed or was deleted.
    return 1;
}

int DeleteAutorunTask(const wchar_t* name) {
    TaskRoot root;
    if (!root.IsOpen()) return 0;
    // The result of DeleteTask is not checked, so a task that does not exist still answers 1.
    root.Folder()->DeleteTask(Bstr(name).Get(), 0);
    return 1;
}

int EnableAutorun(const std::wstring& installDir) {
    WriteAutorunSetting(installDir, true);
    AutorunRequest request;
    request.enable = true;
    request.executable = base::JoinPath(installDir, kMainProgramFile);
    request.delaySeconds = kKeepModeAutorunDelaySeconds;
    return SetAutorun(request);
}

// An empty executable answers 0 even for a disable request. A disable request removes the task and
// both Run values and answers 1.
int SetAutorun(const AutorunRequest& given) {
    if (given.executable.empty()) return 0;
    const wchar_t* name = given.name ? given.name : kAutorunName;
    if (!given.enable) {
        DeleteAutorunTask(name);
        DeleteRunValue(HKEY_CURRENT_USER, 0, name);
        DeleteRunValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, name);
        return 1;
    }
    // Works on a copy, so the caller's request keeps its quotes. For example "\"C:\\a b\\x.exe\""
    // becomes C:\a b\x.exe, and Quoted adds the quotes again later.
    AutorunRequest request = given;
    std::wstring& path = request.executable;
    if (!path.empty() && path.front() == L'"') path.erase(0, 1);
    if (!path.empty() && path.back() == L'"') path.pop_back();
    int result = CreateAutorunTask(name, request);
    if (result) {
        WriteLog(L"Add auto run task schedule success, %s", given.executable.c_str());
        return result;
    }
    result = AddRunValue(name, request);
    WriteLog(L"Add auto run register, %s", given.executable.c_str());
    return result;
}

// An existing task whose first action runs a program is kept as it is, re-enabled if needed. Its
// path, arguments and delay are not compared with the request.
int CreateAutorunTask(const wchar_t* name, const AutorunRequest& request) {
    TaskRoot root;
    if (!root.IsOpen()) return 0;
    base::UniqueBstr taskName = Bstr(name);
    base::ComPtr<IRegisteredTask> existing;
    if (SUCCEEDED(root.Folder()->GetTask(taskName.Get(), existing.Put())) && existing &&
        FirstActionIsExecutable(existing.Get())) {
        VARIANT_BOOL enabled = VARIANT_TRUE;
        if (SUCCEEDED(existing->get_Enabled(&enabled)) && !enabled) existing->put_Enabled(VARIANT_TRUE);
        return 1;
    }
    existing.Reset();
    // The result is not checked: a task that does not exist yet is the usual case here.
    root.Folder()->DeleteTask(taskName.Get(), 0);
    base::ComPtr<ITaskDefinition> definition;
    if (FAILED(root.Service()->NewTask(0, definition.Put())) || !FillDefinition(definition.Get(), request)) return 0;
    VariantString user(UserName());
    VARIANT none = Empty();
    base::ComPtr<IRegisteredTask> registered;
    // Registered for the current user with the interactive token, so no password is stored;
    // TASK_CREATE_OR_UPDATE also covers a task the deletion did not remove.
    HRESULT hr =
        root.Folder()->RegisterTaskDefinition(taskName.Get(), definition.Get(), TASK_CREATE_OR_UPDATE, user.Get(), none,
                                              TASK_LOGON_INTERACTIVE_TOKEN, none, registered.Put());
    return SUCCEEDED(hr) ? 1 : 0;
}

// Works only in the 32-bit HKLM view. Opening with OpenNoLink refuses a key that is a link, and
// that refusal is logged.
int AddRunValue(const wchar_t* name, const AutorunRequest& request) {
    base::CRegistryKey key;
    LONG status = key.OpenNoLink(HKEY_LOCAL_MACHINE, kRunKey, KEY_READ | KEY_SET_VALUE | KEY_WOW64_32KEY);
    if (status == base::CRegistryKey::kLinkRefused) WriteLog(L"registry key %s is a link: not written", kRunKey);
    if (status != ERROR_SUCCESS) return 0;
    std::wstring wanted = Quoted(request.executable) + L" " + kAutorunArguments;
    std::wstring current;
    // A failed query, for example a missing value, counts as no value, so the wanted command line
    // is written.
    if (key.QueryString(name, current, (MAX_PATH - 1) * sizeof(wchar_t)) != ERROR_SUCCESS) current.clear();
    // Compared without regard to case. An equal value is left as it is, and the answer is 1 even
    // when SetValue fails.
    if (_wcsicmp(current.c_str(), wanted.c_str()) != 0)
        key.SetValue(name, REG_SZ, wanted.c_str(), static_cast<DWORD>((wanted.size() + 1) * sizeof(wchar_t)));
    return 1;
}
