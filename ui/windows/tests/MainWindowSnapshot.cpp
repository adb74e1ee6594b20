// Saves the main window's surface on one of its pages as a PNG (premultiplied alpha kept, so the
// window's shape shows), with a recording task object behind it and the animations at a fixed frame:
//   main_window_snapshot.exe start|progress|finish <file.png>
// Exit code 0 when the file was written.
#include <windows.h>

#include <cwchar>

#include "base/GdiplusSession.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/tests/WindowTestSupport.h"

using windows_test::Page;

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: main_window_snapshot start|progress|finish <file.png>\n");
        return 2;
    }
    Page page;
    if (std::wcscmp(argv[1], L"start") == 0)
        page = Page::kStart;
    else if (std::wcscmp(argv[1], L"progress") == 0)
        page = Page::kProgress;
    else if (std::wcscmp(argv[1], L"finish") == 0)
        page = Page::kFinish;
    else
        return 2;

    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();
    int result = 1;
    {
        windows_test::FakeTask task;
        CMainWnd window(&task);
        if (window.CreateMainWindow() && windows_test::DriveToPage(window, task, page) &&
            layer_test::SavePng(layer_test::SurfacePixels(window), argv[2]))
            result = 0;
    }
    layer::ResInitializer::Uninitialize();
    return result;
}
