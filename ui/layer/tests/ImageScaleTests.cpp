// Images drawn at a window's scale: 1 exactly as before, 2 from the 200 % pixels, the scales in
// between smoothly resampled from the nearer resolution, frame by frame, at the size asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/layer/Image.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::MakePng;
using layer_test::Pixels;
using layer_test::RenderToDib;

namespace {

constexpr DWORD kFill = 0x00000000;  // transparent: every pixel an opaque image draws shows
constexpr int kFrames = 3;
constexpr int kFrameWidth = 8;  // logical pixels
constexpr int kHeight = 4;

// Each frame has a left half and a right half of opaque colours. The 200 % version is the same
// drawing at twice the size, except that its left halves have colours of their own, so a draw
// shows which resolution it came from.
constexpr DWORD kLeft100[kFrames] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
constexpr DWORD kLeft200[kFrames] = {0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
constexpr DWORD kRight[kFrames] = {0xFF000000, 0xFFFFFFFF, 0xFF000000};

std::string Halves(int factor, const DWORD* left) {
    const int frameWidth = kFrameWidth * factor;
    return MakePng(kFrames * frameWidth, kHeight * factor, [&](int x, int) {
        const int frame = x / frameWidth;
        return x % frameWidth < frameWidth / 2 ? left[frame] : kRight[frame];
    });
}

// The strip at 100 %, with its 200 % version when asked.
void LoadStrip(CImage& image, bool withDouble) {
    const std::string normal = Halves(1, kLeft100);
    ASSERT_TRUE(image.LoadFromMemory(normal.data(), normal.size()));
    if (!withDouble) return;
    const std::string twice = Halves(2, kLeft200);
    ASSERT_TRUE(image.LoadDoubleFromMemory(twice.data(), twice.size()));
    ASSERT_TRUE(image.HasDouble());
}

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

TEST(ImageScale, ScaleOneDrawsExactlyWhatTheUnscaledOverloadsDraw) {
    CImage image(kFrames);
    LoadStrip(image, true);
    struct Case {
        const char* what;
        std::function<void(HDC)> unscaled, scaled;
    };
    const Case cases[] = {
        {"a frame", [&](HDC dc) { image.DrawFrame(dc, 1, 2, 8, 4, 1); },
         [&](HDC dc) { image.DrawFrame(dc, 1, 2, 8, 4, 1, 1.0); }},
        {"a frame's leading columns stretched in height", [&](HDC dc) { image.DrawFrame(dc, 0, 0, 5, 9, 2); },
         [&](HDC dc) { image.DrawFrame(dc, 0, 0, 5, 9, 2, 1.0); }},
        {"a frame past the last", [&](HDC dc) { image.DrawFrame(dc, 0, 0, 8, 4, 7); },
         [&](HDC dc) { image.DrawFrame(dc, 0, 0, 8, 4, 7, 1.0); }},
        {"a frame reaching into the next", [&](HDC dc) { image.DrawFrame(dc, 0, 0, 13, 4, 0); },
         [&](HDC dc) { image.DrawFrame(dc, 0, 0, 13, 4, 0, 1.0); }},
        {"a source rectangle stretched", [&](HDC dc) { image.Draw(dc, 2, 1, 17, 7, 3, 1, 9, 2); },
         [&](HDC dc) { image.Draw(dc, 2, 1, 17, 7, 3, 1, 9, 2, 1.0); }},
        {"a source past the image", [&](HDC dc) { image.Draw(dc, 0, 0, 20, 8, 14, 0, 20, 8); },
         [&](HDC dc) { image.Draw(dc, 0, 0, 20, 8, 14, 0, 20, 8, 1.0); }},
    };
    for (const Case& c : cases) {
        const Pixels expected = RenderToDib(30, 12, kFill, c.unscaled);
        EXPECT_EQ(expected.data, RenderToDib(30, 12, kFill, c.scaled).data) << c.what;
    }
}

TEST(ImageScale, TwoHundredPercentDrawsTheDoublePixelsThemselves) {
    CImage image(kFrames);
    LoadStrip(image, true);
    // The 200 % picture on its own, drawn one to one: what a scale-2 draw must show.
    const std::string twice = Halves(2, kLeft200);
    CImage reference(kFrames);
    ASSERT_TRUE(reference.LoadFromMemory(twice.data(), twice.size()));

    for (int frame = 0; frame < kFrames; ++frame) {
        const Pixels drawn = RenderToDib(20, 10, kFill, [&](HDC dc) { image.DrawFrame(dc, 1, 1, 16, 8, frame, 2.0); });
        EXPECT_EQ(kLeft200[frame], drawn.At(1, 1)) << frame;
        EXPECT_EQ(RenderToDib(20, 10, kFill, [&](HDC dc) { reference.DrawFrame(dc, 1, 1, 16, 8, frame); }).data,
                  drawn.data)
            << frame;
    }
    // A source rectangle in logical pixels: columns 6-17 and rows 1-2 of the 100 % image.
    EXPECT_EQ(RenderToDib(30, 10, kFill, [&](HDC dc) { reference.Draw(dc, 0, 0, 24, 4, 12, 2, 24, 4); }).data,
              RenderToDib(30, 10, kFill, [&](HDC dc) { image.Draw(dc, 0, 0, 24, 4, 6, 1, 12, 2, 2.0); }).data);
    // A source reaching past the image is clipped, the destination with it.
    const Pixels clipped = RenderToDib(
        40, 10, kFill, [&](HDC dc) { image.Draw(dc, 0, 0, 24, 8, kFrames * kFrameWidth - 6, 0, 12, 4, 2.0); });
    EXPECT_EQ(RenderToDib(40, 10, kFill, [&](HDC dc) { reference.Draw(dc, 0, 0, 12, 8, 36, 0, 12, 8); }).data,
              clipped.data);
}

TEST(ImageScale, WithoutAFittingDoubleTheHundredPercentPixelsAreScaledUp) {
    struct Case {
        const char* what;
        std::string twice;  // empty: no 200 % version offered
    };
    const Case cases[] = {
        {"none offered", ""},
        {"one of the wrong size",
         MakePng(kFrames * kFrameWidth * 2, kHeight * 2 + 1, [](int, int) -> DWORD { return 0xFFFFFF00; })},
        {"not a PNG", "not a picture at all, only text of some length"},
    };
    for (const Case& c : cases) {
        CImage image(kFrames);
        LoadStrip(image, false);
        if (!c.twice.empty()) {
            EXPECT_FALSE(image.LoadDoubleFromMemory(c.twice.data(), c.twice.size())) << c.what;
        }
        EXPECT_FALSE(image.HasDouble()) << c.what;
        const Pixels drawn = RenderToDib(20, 10, kFill, [&](HDC dc) { image.DrawFrame(dc, 0, 0, 16, 8, 1, 2.0); });
        EXPECT_EQ(kLeft100[1], drawn.At(0, 0)) << c.what;
        EXPECT_EQ(kRight[1], drawn.At(15, 7)) << c.what;
        EXPECT_EQ(kFill, drawn.At(16, 0)) << c.what;
        EXPECT_EQ(kFill, drawn.At(0, 8)) << c.what;
    }
}

// Between 100 % and 200 %: the nearer resolution, each frame resampled on its own (its edges keep
// their colours, nothing of the neighbours), the step between its halves smoothed (colours between
// the two, not a hard nearest-pixel edge), and exactly the size asked for.
TEST(ImageScale, InBetweenScalesAreSmoothPerFrameAndTheRightSize) {
    struct Case {
        double scale;
        bool withDouble;
        bool fromDouble;  // the resolution the draw must come from
    };
    const Case cases[] = {
        {1.25, true, false}, {1.5, true, true}, {1.75, true, true}, {1.5, false, false}, {2.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.withDouble ? " with" : " without") << " 200 %");
        CImage image(kFrames);
        LoadStrip(image, c.withDouble);
        const int cell = Round(kFrameWidth * c.scale);
        const int height = Round(kHeight * c.scale);
        const DWORD* left = c.fromDouble ? kLeft200 : kLeft100;
        for (int frame = 0; frame < kFrames; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            const Pixels drawn = RenderToDib(cell + 4, height + 4, kFill,
                                             [&](HDC dc) { image.DrawFrame(dc, 2, 2, cell, height, frame, c.scale); });
            for (int y = 0; y < drawn.height; ++y) {
                for (int x = 0; x < drawn.width; ++x) {
                    const bool inside = x >= 2 && x < 2 + cell && y >= 2 && y < 2 + height;
                    if (!inside) {
                        ASSERT_EQ(kFill, drawn.At(x, y)) << "outside at " << x << "," << y;
                        continue;
                    }
                    ASSERT_EQ(0xFFu, drawn.At(x, y) >> 24) << "not opaque at " << x << "," << y;
                }
            }
            for (int y = 2; y < 2 + height; ++y) {
                EXPECT_EQ(left[frame], drawn.At(2, y));
                EXPECT_EQ(kRight[frame], drawn.At(2 + cell - 1, y));
                int between = 0;
                for (int x = 2; x < 2 + cell; ++x) {
                    const DWORD p = drawn.At(x, y);
                    if (p == left[frame] || p == kRight[frame]) continue;
                    ++between;
                    for (int shift : {0, 8, 16}) {
                        const int a = (left[frame] >> shift) & 0xFF, b = (kRight[frame] >> shift) & 0xFF;
                        const int v = (p >> shift) & 0xFF;
                        EXPECT_TRUE(v >= std::min(a, b) && v <= std::max(a, b)) << std::hex << p;
                    }
                }
                EXPECT_GE(between, 1) << "a hard edge in row " << y;
            }
        }
        // The whole strip through a source rectangle: the frames' cells side by side.
        const int width = kFrames * cell;
        const Pixels strip = RenderToDib(width + 2, height + 2, kFill, [&](HDC dc) {
            image.Draw(dc, 0, 0, width, height, 0, 0, kFrames * kFrameWidth, kHeight, c.scale);
        });
        for (int frame = 0; frame < kFrames; ++frame) {
            EXPECT_EQ(left[frame], strip.At(frame * cell, 0));
            EXPECT_EQ(kRight[frame], strip.At(frame * cell + cell - 1, height - 1));
        }
        EXPECT_EQ(kFill, strip.At(width, 0));
        EXPECT_EQ(kFill, strip.At(0, height));
    }
}

// A pattern finer than the target's pixels is averaged away when shrinking (nearest-pixel would
// keep pure black and white).
TEST(ImageScale, ShrinkingAveragesDetailFinerThanAPixel) {
    const std::string normal = MakePng(8, 8, [](int, int) -> DWORD { return 0xFF808080; });
    const std::string checker =
        MakePng(16, 16, [](int x, int y) -> DWORD { return (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000; });
    CImage image;
    ASSERT_TRUE(image.LoadFromMemory(normal.data(), normal.size()));
    ASSERT_TRUE(image.LoadDoubleFromMemory(checker.data(), checker.size()));
    const Pixels drawn = RenderToDib(12, 12, kFill, [&](HDC dc) { image.DrawFrame(dc, 0, 0, 12, 12, 0, 1.5); });
    for (DWORD p : drawn.data) {
        const int grey = p & 0xFF;
        EXPECT_TRUE(grey > 64 && grey < 192) << std::hex << p;
    }
}

// A strip whose width is not a whole number of frames: the columns left over belong to the last
// frame's cell and are drawn, alone too, at the scaled size.
TEST(ImageScale, ColumnsPastTheLastWholeFrameAreDrawnWithTheLastFrame) {
    constexpr int kWidth = kFrames * kFrameWidth + 2;
    // The last frame and the columns after it green, the others blue.
    const std::string png = MakePng(kWidth, kHeight, [](int x, int) -> DWORD {
        return x >= (kFrames - 1) * kFrameWidth ? 0xFF00FF00 : 0xFF0000FF;
    });
    for (double scale : {1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        CImage image(kFrames);
        ASSERT_TRUE(image.LoadFromMemory(png.data(), png.size()));
        const int w = Round(2 * scale), h = Round(kHeight * scale);
        const Pixels drawn = RenderToDib(w + 2, h + 2, kFill, [&](HDC dc) {
            image.Draw(dc, 0, 0, w, h, kFrames * kFrameWidth, 0, 2, kHeight, scale);
        });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(0xFF00FF00u, drawn.At(x, y)) << x << "," << y;
        EXPECT_EQ(kFill, drawn.At(w, 0));
        EXPECT_EQ(kFill, drawn.At(0, h));
    }
}

const int kArtwork[] = {
    kImageButton,        kImageSecondaryButton, kImageDialogButton,      kImageMessageBox,
    kImageProgressTrack, kImageCheckBox,        kImageProgressAnimation, kImageFinishAnimation,
    kImageFinishIdle,    kImageStartAnimation,  kImageStartIdle,         kImageClose,
    kImageMinimize,      kImageBackground,
};

// The cache loads both resolutions of every image with artwork into one image, and a draw at 2
// shows the 200 % resource one to one.
TEST(ImageScale, TheCachedArtworkCarriesItsTwoHundredPercentVersion) {
    CResourceCache& cache = CResourceCache::Instance();
    for (int id : kArtwork) {
        SCOPED_TRACE(testing::Message() << "image " << id);
        CImage* image = cache.GetImage(id);
        ASSERT_TRUE(image && image->IsUsable());
        EXPECT_TRUE(image->HasDouble());
        CImage twice(image->GetFrameCount());
        ASSERT_TRUE(twice.LoadFromResource(id + kDoubleArtworkOffset, ::GetModuleHandleW(nullptr)));
        const int width = twice.GetFrameWidth(), height = twice.GetHeight();
        const int frame = image->GetFrameCount() - 1;
        EXPECT_EQ(
            RenderToDib(width, height, kFill, [&](HDC dc) { twice.DrawFrame(dc, 0, 0, width, height, frame); }).data,
            RenderToDib(width, height, kFill, [&](HDC dc) {
                image->DrawFrame(dc, 0, 0, width, height, frame, 2.0);
            }).data);
    }
}

// Each 200 % resource is the same drawing as its 100 % image, in the same place: shrunk to half,
// it matches the 100 % pixels but for the antialiasing of edges.
TEST(ImageScale, TheTwoHundredPercentArtworkIsTheSameDrawing) {
    for (int id : kArtwork) {
        SCOPED_TRACE(testing::Message() << "image " << id);
        CImage* image = CResourceCache::Instance().GetImage(id);
        ASSERT_TRUE(image && image->IsUsable());
        CImage twice(image->GetFrameCount());
        ASSERT_TRUE(twice.LoadFromResource(id + kDoubleArtworkOffset, ::GetModuleHandleW(nullptr)));
        const int width = image->GetWidth(), height = image->GetHeight();
        const Pixels normal = RenderToDib(width, height, kFill,
                                          [&](HDC dc) { image->Draw(dc, 0, 0, width, height, 0, 0, width, height); });
        const Pixels halved = RenderToDib(width, height, kFill, [&](HDC dc) {
            twice.Draw(dc, 0, 0, width, height, 0, 0, 2 * width, 2 * height, 0.5);
        });
        long long total = 0;
        int worst = 0;
        for (size_t i = 0; i < normal.data.size(); ++i) {
            for (int shift : {0, 8, 16, 24}) {
                const int d = std::abs(static_cast<int>((normal.data[i] >> shift) & 0xFF) -
                                       static_cast<int>((halved.data[i] >> shift) & 0xFF));
                total += d;
                worst = std::max(worst, d);
            }
        }
        const double mean = static_cast<double>(total) / (normal.data.size() * 4);
        EXPECT_LT(mean, 3.0) << "worst channel difference " << worst;
    }
}

}  // namespace
