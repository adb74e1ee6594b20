// Test helper: plays a first instance of the uninstaller.
//
//   instance-holder.exe NAME [--window]
//
// Takes the single-instance guard (optionally creating the main window class's window), sets the
// event NAME-ready, and pumps messages. NAME-release makes it release the guard (and set
// NAME-released) while it keeps running; NAME-exit ends it. The exit code is the number of
// bring-to-front messages its window received; 100 means the guard could not be taken.
#include <windows.h>

#include <string>

#include "app/runmode/InstanceMutex.h"
#include "base/ProductConstants.h"
#include "base/Owners.h"
#include "base/WindowMessages.h"

namespace {
int gBringToFrontCount = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_UNINST_BRING_TO_FRONT) ++gBringToFrontCount;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

base::UniqueHandle NamedEvent(const std::wstring& name) {
    return base::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 101;
    std::wstring name = argv[1];
    bool withWindow = argc > 2 && std::wstring(argv[2]) == L"--window";
    base::UniqueHandle ready = NamedEvent(name + L"-ready"), release = NamedEvent(name + L"-release"),
                       released = NamedEvent(name + L"-released"), exit = NamedEvent(name + L"-exit");

    if (!InstanceMutex().CheckSingleInstance()) return 100;
    base::UniqueWindow window;
    if (withWindow) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kMainWindowClass;
        ::RegisterClassW(&windowClass);
        window.Reset(::CreateWindowExW(0, kMainWindowClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       windowClass.hInstance, nullptr));
        if (!window) return 102;
    }
    ::SetEvent(ready.Get());

    HANDLE waits[] = {release.Get(), exit.Get()};
    for (;;) {
        DWORD which = ::MsgWaitForMultipleObjects(2, waits, FALSE, 30000, QS_ALLINPUT);
        if (which == WAIT_OBJECT_0) {
            InstanceMutex().ReleaseAll();
            ::ResetEvent(release.Get());
            ::SetEvent(released.Get());
        } else if (which == WAIT_OBJECT_0 + 2) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        } else {
            break;  // exit asked for, or nobody asked within 30 s
        }
    }
    // Messages posted just before the exit request still count.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    return gBringToFrontCount;
}
