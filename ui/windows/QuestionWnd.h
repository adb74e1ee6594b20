#pragma once
// The reason window's object. It never creates a window: in a silent run it only relays the start
// of the uninstall to the main window, so that the silent and the interactive start take one path.
#include "ui/windows/BaseWnd.h"

class CQuestionWnd : public IBaseWnd {
public:
    // Silent runs only: posts WM_UNINST_RESULT (3, 1) to the main window. Nothing otherwise.
    void ShowWnd() override;
    void HideWnd() override {}
    void SetMainWnd(HWND mainWnd) override { mainWnd_ = mainWnd; }
    void SetRefWnd(HWND refWnd) override { refWnd_ = refWnd; }
    void DestroyWnd() override {}

    // Null: the relay has no window of its own.
    HWND Handle() const { return nullptr; }

private:
    HWND mainWnd_ = nullptr;
    HWND refWnd_ = nullptr;
};
