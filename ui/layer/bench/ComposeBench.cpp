// Times the 450 x 491 progress page (background, running animation, progress bar, labels) through
// the window's own redraw path, N frames per case. For each case it prints the median time per
// frame to compose, to present and both, and their ratios to a plain copy of the same area's pixels
// measured in the same run; then what presenting alone costs for a dirty area of each size.
// Medians, because the machine is shared and a few frames always wait for it. These cases present
// every frame at once, whatever the window's pacing would do, so that each shows what one frame
// costs.
// Then the page running for a few seconds under its message loop, as the uninstall shows it: the
// animation on its timer and progress values sent from another thread. For each round it prints the
// CPU time of the process (kernel and user) per second of animation, that is per as many frames as
// the animation shows in a second (a loaded machine shows fewer frames per second of clock), then
// per second of clock, and presents, compositions, frames and values per second of clock; once as
// the window paces its presents by the animation's ticks and once presenting every change at once,
// rounds taking turns, with the medians of the rounds.
//   ui_layer_bench.exe [N [seconds [rounds]]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

#include "base/GdiOwners.h"
#include "base/Owners.h"
#include "base/GdiplusSession.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/layer/ResourceCache.h"

using namespace layer;

namespace {

constexpr int kPageWidth = 450;
constexpr int kPageHeight = 491;
// A progress value for the page (wParam), sent as the uninstall's worker sends its values.
constexpr UINT kProgressValueMessage = WM_APP + 1;

LONGLONG Now() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Milliseconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One case's times per frame, in milliseconds.
struct Times {
    std::vector<double> compose, present, total;
};

// The main window's progress page as its layout places it: background, close and minimise
// buttons, the looping animation, the progress bar, the percentage and the status text. It splits
// each redraw's time at the end of composition (DrawAfterControls).
class ProgressPage : public CLayerWindowBase<ProgressPage> {
public:
    void DrawBackground(HDC, RECT) override {}
    void OnLayerCreate() override {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, kPageWidth, kPageHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
        CResourceCache& cache = CResourceCache::Instance();
        Add<CLayerImageCtrl>(0, 0, kPageWidth, kPageHeight)->SetImage(cache.GetImage(kImageBackground), 0);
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
    BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override {
        if (msg == kProgressValueMessage) {
            SetPosition(static_cast<unsigned long long>(wParam), 1);
            result = 0;
            return TRUE;
        }
        if (msg != WM_LAYER_REDRAW)
            return CLayerWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
        const LONGLONG start = Now();
        composed_ = start;
        BOOL handled = CLayerWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
        const LONGLONG end = Now();
        composeTicks_ += composed_ - start;
        presentTicks_ += end - composed_;
        return handled;
    }
    void DrawAfterControls(HDC, RECT) override {
        composed_ = Now();
        ++compositions_;
    }

    // Runs the redraws the controls have queued, as the message loop would.
    void RunQueuedRedraws() {
        MSG msg;
        while (::PeekMessageW(&msg, hwnd_, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    // Times one frame into times: what frame() changes, then the redraws it queued.
    template <typename Frame>
    void TimeFrame(Times& times, Frame frame) {
        composeTicks_ = presentTicks_ = 0;
        frame();
        RunQueuedRedraws();
        times.compose.push_back(Milliseconds(composeTicks_));
        times.present.push_back(Milliseconds(presentTicks_));
        times.total.push_back(Milliseconds(composeTicks_ + presentTicks_));
    }

    // Drops the redraws the controls have queued, for a case that redraws the whole page instead.
    void DiscardQueuedRedraws() {
        MSG msg;
        while (::PeekMessageW(&msg, hwnd_, WM_LAYER_REDRAW, WM_LAYER_REDRAW, PM_REMOVE))
            delete reinterpret_cast<RECT*>(msg.lParam);
    }
    void NextAnimationFrame() { animation_->OnTimer(static_cast<UINT>(animation_->GetID())); }
    // A new position: the bar and the percentage.
    void SetPosition(unsigned long long position, int redraw) {
        progress_->SetPos(position, redraw);
        wchar_t text[16];
        std::swprintf(text, 16, L"%llu%%", position);
        percent_->SetText(text, redraw);
    }
    RECT AreaOf(ILayerControl* control) const {
        RECT area;
        control->GetWindowRect(&area);
        return area;
    }
    CLayerAnimateCtrl* Animation() const { return animation_; }
    long Presents() { return Presenter().GetPresentCount(); }
    void HoldPresentsForTicks(bool hold) { Presenter().SetHoldForTicks(hold); }
    long Compositions() const { return compositions_; }
    InstallProgressBar* Progress() const { return progress_; }
    CLayerLabelCtrl* Percent() const { return percent_; }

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
    LONGLONG composed_ = 0;
    LONGLONG composeTicks_ = 0;
    LONGLONG presentTicks_ = 0;
    long compositions_ = 0;
};

// The floor of any redraw of these areas: copying their pixels, row by row, from one 32-bpp
// buffer of the page's size to another. The median of batches, in milliseconds per copy.
double PlainCopyMs(const std::vector<RECT>& areas, int frames) {
    const size_t stride = kPageWidth;
    constexpr int kBatch = 50;  // a small area copies faster than the counter ticks
    std::vector<DWORD> from(stride * kPageHeight, 0x80402010u), to(stride * kPageHeight);
    std::vector<double> samples;
    for (int i = 0; i < frames; ++i) {
        const LONGLONG start = Now();
        for (int j = 0; j < kBatch; ++j) {
            from[static_cast<size_t>(i + j) % from.size()] = static_cast<DWORD>(i + j);
            for (const RECT& area : areas)
                for (LONG y = area.top; y < area.bottom; ++y)
                    std::memcpy(&to[y * stride + area.left], &from[y * stride + area.left],
                                static_cast<size_t>(area.right - area.left) * sizeof(DWORD));
        }
        samples.push_back(Milliseconds(Now() - start) / kBatch);
    }
    volatile DWORD sink = to[static_cast<size_t>(frames) % to.size()];
    (void)sink;
    return Median(samples);
}

long Pixels(const std::vector<RECT>& areas) {
    long pixels = 0;
    for (const RECT& area : areas) pixels += (area.right - area.left) * (area.bottom - area.top);
    return pixels;
}

void PrintHeader() {
    std::printf("%-34s %8s %9s %10s %10s %9s %9s %9s\n", "case (per frame)", "pixels", "copy ms", "compose ms",
                "present ms", "total ms", "compose/", "total/");
    std::printf("%-34s %8s %9s %10s %10s %9s %9s %9s\n", "", "", "", "", "", "", "copy", "copy");
}

void PrintCase(const char* name, const std::vector<RECT>& areas, double copyMs, const Times& times) {
    const double compose = Median(times.compose);
    const double present = Median(times.present);
    const double total = Median(times.total);
    auto ratio = [&](double ms) { return copyMs > 0 ? ms / copyMs : 0.0; };
    std::printf("%-34s %8ld %9.4f %10.3f %10.3f %9.3f %9.0f %9.0f\n", name, Pixels(areas), copyMs, compose, present,
                total, ratio(compose), ratio(total));
}

// Presenting alone: one UpdateLayeredWindowIndirect of an unchanged surface with the given dirty
// area (null: the whole window), with or without the window's place and size. Milliseconds.
double PresentOnceMs(HWND hwnd, HDC surfaceDc, const RECT* dirty, bool withPlace) {
    base::ScopedGetDC screen(nullptr);
    RECT window;
    ::GetWindowRect(hwnd, &window);
    POINT destination = {window.left, window.top};
    SIZE size = {window.right - window.left, window.bottom - window.top};
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info = {};
    info.cbSize = sizeof(info);
    info.hdcDst = screen.Get();
    info.pptDst = withPlace ? &destination : nullptr;
    info.psize = withPlace ? &size : nullptr;
    info.hdcSrc = surfaceDc;
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = dirty;
    const LONGLONG start = Now();
    if (!::UpdateLayeredWindowIndirect(hwnd, &info))
        std::printf("UpdateLayeredWindowIndirect failed: %lu\n", ::GetLastError());
    return Milliseconds(Now() - start);
}

// A fresh DIB of the page's size, the pixels copied into it and back out.
void CopyThroughNewDib(const void* from, void* to) {
    void* bits = nullptr;
    base::UniqueBitmap dib(layer::CreateDib32(kPageWidth, kPageHeight, &bits));
    if (!dib) return;
    const size_t bytes = static_cast<size_t>(kPageWidth) * kPageHeight * 4;
    std::memcpy(bits, from, bytes);
    std::memcpy(to, bits, bytes);
}

ULONGLONG ProcessCpu100ns() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto value = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

// One round of the running page: its figures per second of animation.
struct RunningRound {
    double cpuMsPerAnimationSecond = 0, cpuMs = 0, presents = 0, compositions = 0, frames = 0, values = 0;
};

// Sends the page a new progress value every interval until told to stop, counting them.
struct ValueSender {
    HWND page;
    DWORD intervalMs;
    HANDLE stop;
    long sent = 0;
    static DWORD WINAPI Run(void* self) {
        auto* sender = static_cast<ValueSender*>(self);
        while (::WaitForSingleObject(sender->stop, sender->intervalMs) == WAIT_TIMEOUT)
            ::SendMessageW(sender->page, kProgressValueMessage, static_cast<WPARAM>(sender->sent++ % 99 + 1), 0);
        return 0;
    }
};

RunningRound RunPage(ProgressPage& page, double seconds, DWORD valueIntervalMs) {
    HWND hwnd = page.GetHWND();
    base::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ValueSender sender{hwnd, valueIntervalMs, stop.Get()};
    const long presents = page.Presents(), compositions = page.Compositions();
    int lastFrame = page.Animation()->GetCurrentFrame();
    long frames = 0;
    const ULONGLONG cpu = ProcessCpu100ns();
    const LONGLONG start = Now();
    base::UniqueHandle thread(::CreateThread(nullptr, 0, &ValueSender::Run, &sender, 0, nullptr));
    while (Milliseconds(Now() - start) < seconds * 1000.0) {
        const double left = seconds * 1000.0 - Milliseconds(Now() - start);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, left > 1 ? static_cast<DWORD>(left) : 1, QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
            const int frame = page.Animation()->GetCurrentFrame();
            if (frame != lastFrame) ++frames, lastFrame = frame;
        }
    }
    ::SetEvent(stop.Get());
    // The sender may be inside a send to this thread: keep answering until it has gone.
    HANDLE sending = thread.Get();
    while (sending && ::MsgWaitForMultipleObjects(1, &sending, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    const double elapsed = Milliseconds(Now() - start) / 1000.0;
    RunningRound round;
    const double cpuMs = static_cast<double>(ProcessCpu100ns() - cpu) / 10000.0;
    const double animationSeconds = frames * page.Animation()->GetInterval() / 1000.0;
    round.cpuMsPerAnimationSecond = animationSeconds > 0 ? cpuMs / animationSeconds : 0;
    round.cpuMs = cpuMs / elapsed;
    round.presents = (page.Presents() - presents) / elapsed;
    round.compositions = (page.Compositions() - compositions) / elapsed;
    round.frames = frames / elapsed;
    round.values = sender.sent / elapsed;
    return round;
}

void PrintRunning(const char* name, const std::vector<RunningRound>& rounds) {
    auto median = [&](double RunningRound::*field) {
        std::vector<double> values;
        for (const RunningRound& round : rounds) values.push_back(round.*field);
        return Median(values);
    };
    std::printf("  %-32s", name);
    for (const RunningRound& round : rounds) std::printf(" %6.1f", round.cpuMsPerAnimationSecond);
    const double cpu = median(&RunningRound::cpuMsPerAnimationSecond);
    std::printf("  | %7.1f %6.1f%% %8.1f %8.1f %8.1f %8.1f %8.1f\n", cpu, cpu / 10.0, median(&RunningRound::cpuMs),
                median(&RunningRound::presents), median(&RunningRound::compositions), median(&RunningRound::frames),
                median(&RunningRound::values));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int frames = argc > 1 ? _wtoi(argv[1]) : 500;
    const double runSeconds = argc > 2 ? _wtof(argv[2]) : 3.0;
    const int rounds = argc > 3 ? _wtoi(argv[3]) : 5;
    if (frames <= 0 || runSeconds <= 0 || rounds <= 0) return 2;
    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();

    ProgressPage page;
    if (!page.Create(L"LayerBenchWindow")) return 1;
    page.SetAntialiasedTextFlag(1);
    HWND hwnd = page.GetHWND();
    ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    page.HoldPresentsForTicks(false);  // one present per frame case, as it comes
    page.Animation()->Start();
    page.RunQueuedRedraws();  // the creation's full redraw renders the background
    const RECT animation = page.AreaOf(page.Animation());
    const RECT bar = page.AreaOf(page.Progress());
    const RECT percent = page.AreaOf(page.Percent());
    const std::vector<RECT> wholePage = {RECT{0, 0, kPageWidth, kPageHeight}};

    std::printf("frames: %d per case, page %d x %d\n\n", frames, kPageWidth, kPageHeight);
    PrintHeader();

    // The cases take turns frame by frame, so that each sees the same load of a shared machine.
    Times full, tick, value, both;
    for (int i = 0; i < frames; ++i) {
        const auto position = static_cast<unsigned long long>(i % 100 + 1);
        // Every control composed and the whole surface presented: a full redraw.
        page.TimeFrame(full, [&] {
            page.NextAnimationFrame();
            page.SetPosition(position, 0);
            page.DiscardQueuedRedraws();
            page.Invalidate(nullptr, FALSE);
        });
        // An animation tick as the running page sees it: the control invalidates its rectangle.
        page.TimeFrame(tick, [&] { page.NextAnimationFrame(); });
        // A new progress value: the bar and the percentage label invalidate themselves.
        page.TimeFrame(value, [&] { page.SetPosition(position + 1, 1); });
        // Both in one frame, as when a progress value arrives with an animation tick.
        page.TimeFrame(both, [&] {
            page.NextAnimationFrame();
            page.SetPosition(position + 2, 1);
        });
    }
    PrintCase("full page redraw", wholePage, PlainCopyMs(wholePage, frames), full);
    PrintCase("animation frame 154 x 154", {animation}, PlainCopyMs({animation}, frames), tick);
    PrintCase("progress value (bar + label)", {bar, percent}, PlainCopyMs({bar, percent}, frames), value);
    PrintCase("animation + progress value", {animation, bar, percent}, PlainCopyMs({animation, bar, percent}, frames),
              both);

    // What the driver does with the dirty area: the same unchanged surface presented whole and
    // with smaller dirty areas. Equal times mean the dirty area saves nothing.
    {
        base::ScopedGetDC screen(nullptr);
        base::UniqueMemDc surfaceDc(::CreateCompatibleDC(screen.Get()));
        void* bits = nullptr;
        std::vector<DWORD> surfaceCopy(static_cast<size_t>(kPageWidth) * kPageHeight);
        base::UniqueBitmap surface(layer::CreateDib32(kPageWidth, kPageHeight, &bits));
        if (!surface) return 1;
        std::memcpy(bits, page.GetSurfaceBits(), static_cast<size_t>(kPageWidth) * kPageHeight * 4);
        base::ScopedSelectObject select(surfaceDc.Get(), surface.Get());
        const RECT tiny = {0, 0, 1, 1};
        struct {
            const char* name;
            const RECT* dirty;
            bool withPlace;
        } presents[] = {
            {"no dirty area (whole window)", nullptr, true},
            {"dirty area 450 x 491", &wholePage[0], true},
            {"dirty area 154 x 154", &animation, true},
            {"dirty area 1 x 1", &tiny, true},
            {"no dirty area, no place or size", nullptr, false},
            {"dirty area 154 x 154, no place or size", &animation, false},
            {"dirty area 1 x 1, no place or size", &tiny, false},
        };
        std::vector<std::vector<double>> samples(std::size(presents) + 2);
        for (int i = 0; i < frames; ++i) {
            for (size_t k = 0; k < std::size(presents); ++k)
                samples[k].push_back(PresentOnceMs(hwnd, surfaceDc.Get(), presents[k].dirty, presents[k].withPlace));
            // What every call does before the driver copies a pixel: Wine's UpdateLayeredWindow
            // first moves the window to where it already is.
            LONGLONG start = Now();
            ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            samples[std::size(presents)].push_back(Milliseconds(Now() - start));
            // What the driver then does whatever the dirty area: a new DIB of the window's size,
            // the window's pixels copied into it and back.
            start = Now();
            CopyThroughNewDib(page.GetSurfaceBits(), surfaceCopy.data());
            samples[std::size(presents) + 1].push_back(Milliseconds(Now() - start));
        }
        std::printf("\npresenting alone (UpdateLayeredWindowIndirect, median per call)\n");
        const double whole = Median(samples[0]);
        auto print = [&](const char* name, double ms) {
            std::printf("  %-44s %8.3f ms  (%.2f of the whole window)\n", name, ms, whole > 0 ? ms / whole : 0.0);
        };
        for (size_t k = 0; k < std::size(presents); ++k) print(presents[k].name, Median(samples[k]));
        print("part: SetWindowPos changing nothing", Median(samples[std::size(presents)]));
        print("part: 450 x 491 DIB made, copied in and out", Median(samples[std::size(presents) + 1]));
    }

    // The running page. A value every 45 ms: about the animation's own rate, never in step with it.
    {
        constexpr DWORD kValueIntervalMs = 45;
        page.Animation()->Stop();
        page.Animation()->Start();
        std::vector<RunningRound> paced, unpaced;
        for (int round = 0; round < rounds; ++round) {
            page.HoldPresentsForTicks(true);
            paced.push_back(RunPage(page, runSeconds, kValueIntervalMs));
            page.HoldPresentsForTicks(false);
            unpaced.push_back(RunPage(page, runSeconds, kValueIntervalMs));
        }
        std::printf("\nthe running page: %.1f s per round, animation every %d ms, a progress value every %lu ms\n",
                    runSeconds, page.Animation()->GetInterval(), kValueIntervalMs);
        std::printf("  %-32s %-*s  | %7s %7s %8s %8s %8s %8s %8s\n", "CPU ms per animation second", rounds * 7 - 1,
                    " each round", "median", "of core", "CPU ms", "presents", "composed", "frames", "values");
        std::printf("  %-32s %*s  | %7s %7s %8s %8s %8s %8s %8s\n", "", rounds * 7 - 1, "", "", "", "per s", "per s",
                    "per s", "per s", "per s");
        PrintRunning("presents paced by the ticks", paced);
        PrintRunning("every change presented at once", unpaced);
    }

    page.DestroyWindow();
    layer::ResInitializer::Uninitialize();
    return 0;
}
