// e2e-driver.exe: what the end-to-end runs need from inside the prefix.
//
//   e2e-driver.exe start PROGRAM [ARGUMENTS]
//       Starts PROGRAM as a user's shell would (ShellExecuteEx, verb "open", its own folder as the
//       current directory), follows every process it starts in turn, waits for it and for each
//       copy of PROGRAM among them (any other child, such as Wine's desktop process, is only
//       reported) and prints one line per process: "stage1 pid=N exit=C ms=T path=P", then
//       "child pid=N exit=C ms=T path=P" (T: the process's lifetime in milliseconds, from its
//       creation to its end).
//       A process's exit code is read from a handle opened while it runs, so it is the real one.
//       Exit code 0 when every process ended within the time limit, 1 otherwise.
//   e2e-driver.exe window CLASS TIMEOUT-MS
//       Waits until a visible top-level window of CLASS exists; prints "x y width height".
//   e2e-driver.exe click CLASS X Y
//       Posts a mouse move, a left button press and its release at the client point (X, Y) of the
//       visible window of CLASS: the input a click there would give the window.
//   e2e-driver.exe key CLASS VIRTUAL-KEY
//       Posts the key's press and release to the visible window of CLASS.
//   e2e-driver.exe a11y-press CLASS NAME pushbutton|checkbutton TIMEOUT-MS
//       Works as a screen reader does, from this process and through the accessibility interface
//       alone: reads the children of the client-area object of the visible window of CLASS (name,
//       role, state), waits until the child of NAME and the role is shown and available, and runs
//       its default action. A check box must answer with the opposite checked state. Prints each
//       child it read as "child id=N role=R state=0xS name=..." and then "pressed NAME".
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/ProcessImage.h"
#include "base/ProcessTime.h"
#include "base/Text.h"
#include "ui/windows/tests/AccessibleTestSupport.h"

namespace {

// The whole uninstall, engine time-outs included, ends well inside this.
constexpr DWORD kProcessLimitMs = 240000;
constexpr DWORD kPollMs = 10;

struct Followed {
    DWORD id = 0;
    base::UniqueHandle process;
    std::wstring path;
};

std::wstring ImagePath(HANDLE process) {
    std::wstring path;
    return base::ReadProcessImagePath(process, path) ? path : std::wstring();
}

// A process just created has no image to name yet: asked again until it has one or has ended.
void LearnPath(Followed& followed) {
    while (followed.path.empty()) {
        followed.path = ImagePath(followed.process.Get());
        if (!followed.path.empty() || ::WaitForSingleObject(followed.process.Get(), kPollMs) == WAIT_OBJECT_0) break;
    }
    if (followed.path.empty()) followed.path = L"(unknown)";
}

// Opens every process whose parent is `parent` and that is not followed yet. A process is opened
// while it runs, so its exit code stays readable after it ends. Process ids are reused: a process
// older than the parent only names a parent of the same id that has ended.
void FollowChildren(DWORD parent, HANDLE parentProcess, std::vector<Followed>& children) {
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID != parent || entry.th32ProcessID == parent) continue;
        bool known = false;
        for (const Followed& child : children) known = known || child.id == entry.th32ProcessID;
        if (known) continue;
        Followed child;
        child.id = entry.th32ProcessID;
        child.process.Reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.id));
        if (!child.process || base::ProcessCreationTime(child.process.Get()) < base::ProcessCreationTime(parentProcess))
            continue;
        children.push_back(std::move(child));
    }
}

// From the process's creation to its end, in milliseconds; "?" when the system cannot tell.
std::string Lifetime(HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!::GetProcessTimes(process, &created, &ended, &kernel, &user)) return "?";
    ULARGE_INTEGER from = {{created.dwLowDateTime, created.dwHighDateTime}};
    ULARGE_INTEGER to = {{ended.dwLowDateTime, ended.dwHighDateTime}};
    return to.QuadPart >= from.QuadPart ? std::to_string((to.QuadPart - from.QuadPart) / 10000) : "?";
}

bool Report(const char* label, Followed& followed, DWORD limitMs) {
    bool ended = ::WaitForSingleObject(followed.process.Get(), limitMs) == WAIT_OBJECT_0;
    DWORD code = 0;
    if (ended) ::GetExitCodeProcess(followed.process.Get(), &code);
    printf("%s pid=%lu exit=%s ms=%s path=%s\n", label, followed.id,
           ended ? std::to_string(code).c_str() : "still-running",
           ended ? Lifetime(followed.process.Get()).c_str() : "?", base::WideToUtf8(followed.path).c_str());
    fflush(stdout);
    return ended;
}

int Start(int argc, wchar_t** argv) {
    std::wstring program = argv[2], arguments, folder = program.substr(0, program.find_last_of(L'\\'));
    for (int i = 3; i < argc; ++i) arguments += (i > 3 ? L" " : L"") + std::wstring(argv[i]);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = arguments.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info) || !info.hProcess) {
        printf("start failed: error %lu\n", ::GetLastError());
        return 1;
    }
    Followed stage1;
    stage1.process.Reset(info.hProcess);
    stage1.id = ::GetProcessId(info.hProcess);
    stage1.path = ImagePath(info.hProcess);
    // Children are looked for until the first process has ended, and once more after that: the copy
    // it starts lives on (seconds, at least) after it.
    std::vector<Followed> children;
    DWORD begin = ::GetTickCount();
    while (::WaitForSingleObject(stage1.process.Get(), kPollMs) == WAIT_TIMEOUT &&
           ::GetTickCount() - begin < kProcessLimitMs)
        FollowChildren(stage1.id, stage1.process.Get(), children);
    FollowChildren(stage1.id, stage1.process.Get(), children);
    for (Followed& child : children) LearnPath(child);
    bool ended = Report("stage1", stage1, 0);
    for (Followed& child : children) {
        // Only a copy of the program is waited for: the first window of a Wine session starts the
        // desktop process (explorer.exe) as a child of whoever made it, and that one lives on.
        bool copy = _wcsicmp(base::PathFileName(child.path).c_str(), base::PathFileName(stage1.path).c_str()) == 0;
        DWORD spent = ::GetTickCount() - begin;
        bool childEnded = Report("child", child, copy && spent < kProcessLimitMs ? kProcessLimitMs - spent : 0);
        if (copy) ended = childEnded && ended;
    }
    return ended ? 0 : 1;
}

HWND VisibleWindow(const wchar_t* className) {
    for (HWND window = ::FindWindowExW(nullptr, nullptr, className, nullptr); window;
         window = ::FindWindowExW(nullptr, window, className, nullptr))
        if (::IsWindowVisible(window)) return window;
    return nullptr;
}

HWND AwaitWindow(const wchar_t* className, DWORD limitMs) {
    DWORD begin = ::GetTickCount();
    for (;;) {
        if (HWND window = VisibleWindow(className)) return window;
        if (::GetTickCount() - begin >= limitMs) return nullptr;
        ::Sleep(kPollMs * 5);
    }
}

int Window(const wchar_t* className, DWORD limitMs) {
    HWND window = AwaitWindow(className, limitMs);
    RECT rect = {};
    if (!window || !::GetWindowRect(window, &rect)) {
        printf("no visible window of class %s\n", base::WideToUtf8(className).c_str());
        return 1;
    }
    printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

int Click(const wchar_t* className, int x, int y) {
    HWND window = VisibleWindow(className);
    if (!window) return 1;
    LPARAM point = MAKELPARAM(x, y);
    bool posted = ::PostMessageW(window, WM_MOUSEMOVE, 0, point) &&
                  ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point) &&
                  ::PostMessageW(window, WM_LBUTTONUP, 0, point);
    return posted ? 0 : 1;
}

int Key(const wchar_t* className, UINT key) {
    HWND window = VisibleWindow(className);
    if (!window) return 1;
    LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    bool posted = ::PostMessageW(window, WM_KEYDOWN, key, scan | 1) &&
                  ::PostMessageW(window, WM_KEYUP, key, scan | 1 | (1 << 30) | (1u << 31));
    return posted ? 0 : 1;
}

void PrintChildren(const std::vector<access_test::Child>& children) {
    for (const access_test::Child& child : children)
        printf("child id=%ld role=%ld state=0x%lx name=%s\n", child.id, child.role, child.state,
               base::WideToUtf8(child.name).c_str());
    fflush(stdout);
}

bool Shown(const access_test::Child* child) {
    return child && !(child->state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE));
}

int AccessiblePress(const wchar_t* className, const std::wstring& name, const std::wstring& roleName, DWORD limitMs) {
    LONG role = roleName == L"pushbutton"    ? ROLE_SYSTEM_PUSHBUTTON
                : roleName == L"checkbutton" ? ROLE_SYSTEM_CHECKBUTTON
                                             : 0;
    if (!role) return 2;
    // COM for this thread: the object lives in the window's process and is reached through a proxy.
    base::ScopedCoInitialize com;
    std::vector<access_test::Child> children;
    const DWORD begin = ::GetTickCount();
    for (;;) {
        HWND window = VisibleWindow(className);
        base::ComPtr<IAccessible> object;
        if (window) object = access_test::ClientObject(window);
        children = object ? access_test::ReadChildren(object.Get()) : std::vector<access_test::Child>();
        const access_test::Child* target = access_test::FindChild(children, role, name);
        if (Shown(target)) {
            PrintChildren(children);
            const LONG id = target->id;
            const bool checked = target->state & STATE_SYSTEM_CHECKED;
            const HRESULT hr = object->accDoDefaultAction(access_test::ChildId(id));
            if (FAILED(hr)) {
                printf("the default action of %s failed: 0x%08lx\n", base::WideToUtf8(name).c_str(), hr);
                return 1;
            }
            if (role == ROLE_SYSTEM_CHECKBUTTON) {
                const access_test::Child* after =
                    access_test::FindChild(access_test::ReadChildren(object.Get()), role, name);
                if (!after || static_cast<bool>(after->state & STATE_SYSTEM_CHECKED) == checked) {
                    printf("%s did not change its checked state\n", base::WideToUtf8(name).c_str());
                    return 1;
                }
            }
            printf("pressed %s\n", base::WideToUtf8(name).c_str());
            return 0;
        }
        if (::GetTickCount() - begin >= limitMs) break;
        ::Sleep(kPollMs * 10);
    }
    printf("no shown, available %s %s on the window of class %s (%s)\n", base::WideToUtf8(roleName).c_str(),
           base::WideToUtf8(name).c_str(), base::WideToUtf8(className).c_str(),
           VisibleWindow(className) ? "its children follow" : "no such window");
    PrintChildren(children);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"start" && argc >= 3) return Start(argc, argv);
    if (command == L"window" && argc == 4) return Window(argv[2], wcstoul(argv[3], nullptr, 10));
    if (command == L"click" && argc == 5) return Click(argv[2], _wtoi(argv[3]), _wtoi(argv[4]));
    if (command == L"key" && argc == 4) return Key(argv[2], wcstoul(argv[3], nullptr, 0));
    if (command == L"a11y-press" && argc == 6) {
        int code = AccessiblePress(argv[2], argv[3], argv[4], wcstoul(argv[5], nullptr, 10));
        if (code != 2) return code;
    }
    fprintf(stderr,
            "usage: e2e-driver.exe start PROGRAM [ARGUMENTS] | window CLASS MS | click CLASS X Y | key CLASS VK"
            " | a11y-press CLASS NAME pushbutton|checkbutton MS\n");
    return 2;
}
