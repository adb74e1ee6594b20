// Composes the 450 x 491 progress page (background, running animation, progress bar, labels) and
// presents it with UpdateLayeredWindow, N times; prints the time per frame, the composition alone,
// a clipped animation tick, and each one's ratio to a plain copy of the surface's bytes measured in
// the same run.
//   ui_layer_bench.exe [N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/GdiOwners.h"
#include "base/GdiplusSession.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/layer/ResourceCache.h"

using namespace layer;

namespace {

// The main window's progress page as its layout places it: background, close and minimise
// buttons, the looping animation, the progress bar, the percentage and the status text.
class ProgressPage : public CLayerWindowBase<ProgressPage> {
public:
    void DrawBackground(HDC, RECT) override {}
    void OnLayerCreate() override {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, 450, 491, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
        CResourceCache& cache = CResourceCache::Instance();
        Add<CLayerImageCtrl>(0, 0, 450, 491)->SetImage(cache.GetImage(kImageBackground), 0);
        animation_ = Add<CLayerAnimateCtrl>(144, 120, 154, 154);
        animation_->SetStrip(cache.GetImage(kImageProgressAnimation), 40, 1);
        progress_ = Add<InstallProgressBar>(50, 358, 308, 6);
        progress_->SetTrackImage(cache.GetImage(kImageProgressTrack), 3, 3);
        percent_ = AddLabel(370, 351, 50, 22, L"0%");
        AddLabel(50, 379, 250, 20, L"正在卸载.. ");
        Add<CLayerButtonCtrl>(378, 36, 21, 18)->SetImage(cache.GetImage(kImageClose));
        Add<CLayerButtonCtrl>(338, 36, 21, 18)->SetImage(cache.GetImage(kImageMinimize));
        CenterWindow();
    }
    // One step of the running page: the next animation frame and a new position.
    void Step(unsigned long long position) {
        animation_->OnTimer(static_cast<UINT>(animation_->GetID()));
        progress_->SetPos(position, 1);
        wchar_t text[16];
        std::swprintf(text, 16, L"%llu%%", position);
        percent_->SetText(text, 1);
    }
    CLayerAnimateCtrl* Animation() const { return animation_; }

private:
    template <typename T>
    T* Add(int x, int y, int cx, int cy) {
        T* control = new T;
        control->Create(hwnd_, this, nextId_++, x, y, cx, cy, 0);
        GetRootView()->AddChild(control);
        return control;
    }
    CLayerLabelCtrl* AddLabel(int x, int y, int cx, int cy, const wchar_t* text) {
        auto* label = Add<CLayerLabelCtrl>(x, y, cx, cy);
        label->SetFormat(0);
        label->SetFont(CResourceCache::Instance().GetFont(kFont14));
        label->SetTextColor(RGB(255, 255, 255), 0);
        label->SetText(text, 0);
        return label;
    }

    int nextId_ = 2000;
    CLayerAnimateCtrl* animation_ = nullptr;
    InstallProgressBar* progress_ = nullptr;
    CLayerLabelCtrl* percent_ = nullptr;
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int frames = argc > 1 ? _wtoi(argv[1]) : 500;
    if (frames <= 0) return 2;
    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();

    ProgressPage window;
    if (!window.Create(L"LayerBenchWindow")) return 1;
    window.SetAntialiasedTextFlag(1);
    ::ShowWindow(window.GetHWND(), SW_SHOWNOACTIVATE);
    window.Animation()->Start();
    HWND hwnd = window.GetHWND();
    ::SendMessageW(hwnd, WM_LAYER_REDRAW, 0, 0);  // first composition renders the background

    // Full page: every control composed and the whole surface pushed, N times.
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        window.Step(static_cast<unsigned long long>(i % 100));
        ::SendMessageW(hwnd, WM_LAYER_REDRAW, 0, 0);
    }
    ::QueryPerformanceCounter(&end);
    const double frameMs = Seconds(start, end) * 1000.0 / frames;

    // The same composition without presenting it (WM_PRINTCLIENT into a memory DC).
    base::ScopedGetDC screen(nullptr);
    base::UniqueMemDc target(::CreateCompatibleDC(screen.Get()));
    base::UniqueBitmap targetBitmap(::CreateCompatibleBitmap(screen.Get(), 450, 491));
    base::ScopedSelectObject select(target.Get(), targetBitmap.Get());
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        window.Step(static_cast<unsigned long long>(i % 100));
        ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.Get()), PRF_CLIENT);
    }
    ::QueryPerformanceCounter(&end);
    const double composeMs = Seconds(start, end) * 1000.0 / frames;

    // An animation tick as the running page sees it: only the animation's rectangle recomposed.
    RECT area;
    window.Animation()->GetWindowRect(&area);
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        window.Animation()->OnTimer(static_cast<UINT>(window.Animation()->GetID()));
        ::SendMessageW(hwnd, WM_LAYER_REDRAW, 0, reinterpret_cast<LPARAM>(new RECT(area)));
    }
    ::QueryPerformanceCounter(&end);
    const double tickMs = Seconds(start, end) * 1000.0 / frames;

    // The baseline: copying the surface's bytes once per frame.
    const size_t bytes = 450u * 491u * 4u;
    std::vector<char> from(bytes, 1), to(bytes);
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<char>(i);
        std::memcpy(to.data(), from.data(), bytes);
    }
    ::QueryPerformanceCounter(&end);
    const double copyMs = Seconds(start, end) * 1000.0 / frames;
    volatile char sink = to[static_cast<size_t>(frames) % bytes];
    (void)sink;

    auto ratio = [&](double ms) { return copyMs > 0 ? ms / copyMs : 0.0; };
    std::printf("frames: %d, surface 450 x 491\n", frames);
    std::printf("copy of %zu bytes (baseline)      %8.4f ms\n", bytes, copyMs);
    std::printf("full page: compose + present         %8.3f ms  (%.0f x the copy)\n", frameMs, ratio(frameMs));
    std::printf("full page: compose only              %8.3f ms  (%.0f x the copy)\n", composeMs, ratio(composeMs));
    std::printf("animation tick: clipped + present    %8.3f ms  (%.0f x the copy)\n", tickMs, ratio(tickMs));
    window.DestroyWindow();
    layer::ResInitializer::Uninitialize();
    return 0;
}
