// Composes the 450 x 491 progress page (background, running animation, progress bar, labels) and
// presents it with UpdateLayeredWindow, N times; prints the time per frame, the composition alone,
// a clipped animation tick, and each one's ratio to a plain copy of the surface's bytes measured in
// the same run.
//   ui_layer_bench.exe [N]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/GdiOwners.h"
#include "base/GdiplusSession.h"
#include "ui/layer/LayerWindow.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/viewer/ShowcaseWindow.h"

namespace {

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

    layer_viewer::ShowcaseWindow window(false);
    if (!window.Create(L"LayerBenchWindow")) return 1;
    ::ShowWindow(window.GetHWND(), SW_SHOWNOACTIVATE);
    window.Animation()->Start();
    HWND hwnd = window.GetHWND();
    ::SendMessageW(hwnd, layer::WM_LAYER_REDRAW, 0, 0);  // first composition renders the background

    // Full page: every control composed and the whole surface pushed, N times.
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i) {
        window.Step(static_cast<unsigned long long>(i % 100));
        ::SendMessageW(hwnd, layer::WM_LAYER_REDRAW, 0, 0);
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
        ::SendMessageW(hwnd, layer::WM_LAYER_REDRAW, 0, reinterpret_cast<LPARAM>(new RECT(area)));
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
