// Times drawing the artwork at window scales: the 50-frame progress strip (154 x 154 a frame) and
// the 450 x 491 background, at 100 % (the baseline), at 200 % (the 200 % pixels as they are) and at
// 150 % (a resample of the 200 % pixels, made on a frame's first draw and kept). For each it prints
// the median milliseconds per draw and the ratio to the same image's 100 % draw in this run.
//   ui_image_bench.exe [N]   (N rounds of every frame; default 20)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "base/GdiOwners.h"
#include "base/GdiplusSession.h"
#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/ResourceIds.h"

using namespace layer;

namespace {

double NowMs() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

bool Load(CImage& image, int id) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    return image.LoadFromResource(static_cast<UINT>(id), module) &&
           image.LoadDoubleFromResource(static_cast<UINT>(id) + kDoubleArtworkOffset, module);
}

// Draws every frame of a freshly loaded image at `scale` `rounds` times. first: the very first draw
// (it decodes the 200 % pixels when the scale needs them); firstFrames: each other frame's first
// draw (its resample); later: every draw after a frame's first.
struct Figures {
    double first = 0, firstFrames = 0, later = 0;
};
Figures Measure(HDC dc, int id, int frames, double scale, int rounds) {
    CImage image(frames);
    if (!Load(image, id)) return {};
    const int w = static_cast<int>(image.GetFrameWidth() * scale + 0.5);
    const int h = static_cast<int>(image.GetHeight() * scale + 0.5);
    std::vector<double> firsts, laters;
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        for (int frame = 0; frame < frames; ++frame) {
            const double start = NowMs();
            image.DrawFrame(dc, 0, 0, w, h, frame, scale);
            ::GdiFlush();
            const double ms = NowMs() - start;
            if (round == 0 && frame == 0)
                figures.first = ms;
            else
                (round == 0 ? firsts : laters).push_back(ms);
        }
    }
    figures.firstFrames = Median(firsts);
    figures.later = Median(laters);
    return figures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(2, _wtoi(argv[1])) : 20;
    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    base::ScopedGetDC screen(nullptr);
    base::UniqueMemDc dc(::CreateCompatibleDC(screen.Get()));
    void* bits = nullptr;
    base::UniqueBitmap target(CreateDib32(1000, 1000, &bits));
    if (!target) return 1;
    base::ScopedSelectObject select(dc.Get(), target.Get());

    struct Subject {
        const char* name;
        int id, frames;
    } subjects[] = {
        {"progress strip, 50 frames of 154 x 154", kImageProgressAnimation, 50},
        {"background 450 x 491", kImageBackground, 1},
    };
    std::printf("median ms per draw (ratio to the same image at 100 %%), %d rounds\n", rounds);
    for (const Subject& subject : subjects) {
        const Figures base = Measure(dc.Get(), subject.id, subject.frames, 1.0, rounds);
        std::printf("%s\n", subject.name);
        auto print = [&](const char* what, double ms) {
            std::printf("  %-52s %9.3f ms  (%.2f)\n", what, ms, base.later > 0 ? ms / base.later : 0.0);
        };
        print("100 %", base.later);
        for (double scale : {2.0, 1.5}) {
            const Figures f = Measure(dc.Get(), subject.id, subject.frames, scale, rounds);
            std::printf("  at %.0f %%\n", scale * 100);
            print("  very first draw (decodes the 200 % pixels)", f.first);
            if (subject.frames > 1) print("  first draw of each other frame", f.firstFrames);
            print("  later draws", f.later);
        }
    }
    return 0;
}
