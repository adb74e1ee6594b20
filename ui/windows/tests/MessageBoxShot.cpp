// Saves a picture of the message box, exactly as it is presented, as a PNG:
//   message_box_shot.exe FOLDER [TYPE [TEXT]]
// writes FOLDER\message_box.png. TYPE is the MessageBox type (decimal; default 0, MB_OK), TEXT the
// message (default: the damaged-installation text). The box is shown, captured and closed at once.
// Exit code 0 when the file was written.
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/GdiplusSession.h"
#include "ui/layer/ResourceCache.h"
#include "ui/windows/tests/MessageBoxTestSupport.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: message_box_shot FOLDER [TYPE [TEXT]]\n");
        return 2;
    }
    const std::wstring path = std::wstring(argv[1]) + L"\\message_box.png";
    const UINT type = argc > 2 ? static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)) : MB_OK;
    const wchar_t* text = argc > 3 ? argv[3] : L"卸载程序已被破坏，请重新下载安装后再进行卸载";

    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();
    bool saved = false;
    msgbox_test::RunBox(text, type, {[&](HWND box) {
                            saved = layer_test::SavePng(msgbox_test::CaptureBox(box), path);
                            ::PostMessageW(box, WM_CLOSE, 0, 0);
                        }});
    layer::ResInitializer::Uninitialize();
    if (!saved) std::fwprintf(stderr, L"message_box_shot: could not write %ls\n", path.c_str());
    return saved ? 0 : 1;
}
