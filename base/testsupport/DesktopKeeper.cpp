// desktop_keeper.exe: keeps the session's desktop in use until the session ends (it is ended with
// the wineserver). Wine closes the desktop process when nothing uses it any more and starts it again
// for the next program that needs it, as a child of that program: a test started in such a gap
// would hand the desktop process its output, and the test runner would wait for it after the test
// had ended. With this program the desktop is started once, detached from every test's output.
#include <windows.h>

int wmain() {
    if (!::GetDesktopWindow()) return 1;
    // A message-only window: the process stays attached to the desktop and shows nothing.
    HWND window =
        ::CreateWindowExW(0, L"STATIC", L"desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window) return 1;
    for (;;) ::Sleep(INFINITE);
}
