#pragma once
// Helpers of the UI tests: GDI+ for the test run, 32-bpp surfaces to draw into, golden PNGs, a
// test window, a recording ILayerWindow and a message pump.
#include <windows.h>
#include <gdiplus.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/layer/LayerWindow.h"
#include "ui/layer/LayerWindowBase.h"

namespace layer_test {

// Premultiplied BGRA pixels, top-down rows.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<DWORD> data;
    DWORD At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
    bool SameRegion(const Pixels& other, RECT mine, POINT theirs) const;
};

// Draws with fn into a fresh 32-bpp DIB section filled with `fill` (premultiplied BGRA).
Pixels RenderToDib(int width, int height, DWORD fill, const std::function<void(HDC)>& fn);
// A window's surface (bottom-up) as top-down pixels.
Pixels SurfacePixels(layer::CLayerWindowCore& window);

// Compares with <golden folder>/<name>.png: each channel within tolerance. With
// UNINST_UPDATE_GOLDEN=1 in the environment the golden is written instead. A mismatch leaves the
// actual image beside the test program and answers a description; empty means equal.
std::string CompareWithGolden(const Pixels& actual, const std::string& name, int tolerance = 24);

// The folder of the golden images of the running program's subsystem (ui/layer/tests/golden,
// ui/windows/tests/golden) as Wine sees it. Not in this library: each program links the golden set
// of its subsystem (GoldenFolder.cpp, built once per set).
const char* GoldenFolder();

// Writes pixels to a PNG file; false when GDI+ cannot.
bool SavePng(const Pixels& pixels, const std::wstring& path);

// PNG bytes of an image given by a function of (x, y) answering straight ARGB.
std::string MakePng(int width, int height, const std::function<DWORD(int, int)>& argb);

// Runs the thread's messages for ms milliseconds, or until done answers true.
void Pump(DWORD ms, const std::function<bool()>& done = nullptr);

// A layered window of the given size at a fixed screen position, with a hook for every message.
class TestWindow : public layer::CLayerWindowBase<TestWindow> {
public:
    explicit TestWindow(int width, int height, COLORREF background = RGB(0x20, 0x20, 0x30), bool ownBackground = true,
                        bool layered = true);
    ~TestWindow() override;

    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;
    void DrawBackground(HDC hdc, RECT client) override;
    void OnLayerTimer(UINT id) override;
    void DrawAfterControls(HDC, RECT) override { ++compositions; }

    // Composes now, as the queued redraw would.
    void RedrawNow() { ::SendMessageW(hwnd_, WM_LAYER_REDRAW, 0, 0); }
    // How often the window has handed its surface to the system.
    long Presents() { return Presenter().GetPresentCount(); }
    // Screen point of a client point.
    POINT ToScreen(int x, int y) const;

    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<UINT> timerTicks;
    int compositions = 0;

private:
    COLORREF background_;
    bool ownBackground_;
};

// A new control of type T created in window at rect and added to its root view.
template <typename T>
T* AddControl(layer::CLayerWindowCore& window, int id, RECT rect) {
    T* control = new T;
    control->Create(window.GetHWND(), &window, id, rect, 0);
    window.GetRootView()->AddChild(control);
    return control;
}

// Records what controls ask of their window, without a window.
class RecordingWindow : public layer::ILayerWindow {
public:
    ~RecordingWindow();
    int GetShowFrames() override { return 0; }
    void SetShowFrames(int) override {}
    HWND GetHWND() override { return nullptr; }
    void SetToolTip(BOOL show, const std::wstring& text) override;
    BOOL SetTimer(UINT id, UINT) override;
    BOOL KillTimer(UINT id) override;
    BOOL PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void Invalidate(RECT* area, BOOL redrawBackground) override;

    std::vector<RECT> invalidated;       // {-1,-1,-1,-1} for a whole-window request
    std::vector<std::wstring> toolTips;  // "" for hide
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    std::vector<std::pair<bool, UINT>> timers;  // (started, id)
};

}  // namespace layer_test
