// Shows the showcase window until it is closed, or for the given number of milliseconds:
//   ui_layer_viewer.exe [--exit-after MS]
// A screenshot of the display (xwd -root) then shows every control as the window draws it.
#include <windows.h>

#include <cwchar>

#include "base/GdiplusSession.h"
#include "ui/layer/MessageLoop.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/viewer/ShowcaseWindow.h"

int wmain(int argc, wchar_t** argv) {
    UINT exitAfter = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], L"--exit-after") == 0)
            exitAfter = static_cast<UINT>(std::wcstoul(argv[i + 1], nullptr, 10));

    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();
    int result = 1;
    {
        layer_viewer::ShowcaseWindow window(true);
        if (window.Create(L"LayerViewerWindow")) {
            window.SetAntialiasedTextFlag(1);
            ::ShowWindow(window.GetHWND(), SW_SHOWNORMAL);
            window.Animation()->Start();
            if (exitAfter) ::SetTimer(nullptr, 0, exitAfter, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); });
            layer::CMessageLoop loop;
            result = loop.Run();
        }
    }
    layer::ResInitializer::Uninitialize();
    return result;
}
