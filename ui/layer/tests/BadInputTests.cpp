// Images that are missing, broken or asked for a frame they do not have: nothing is drawn, or
// frame 0, and nothing crashes.
#include <gtest/gtest.h>

#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"

using namespace layer;
using layer_test::Pixels;
using layer_test::RenderToDib;

namespace {

// Every render starts from this colour, so a pixel that still holds it was never painted.
constexpr DWORD kFill = 0xFF102030;
// Registered, but no window uses it, so it has no artwork in the executable.
constexpr int kImageWithoutArtwork = 238;
constexpr int kFontNeverRegistered = kFont22 + 1;

// True only when each pixel still holds kFill. An empty pixel buffer also counts as untouched.
bool Untouched(const Pixels& pixels) {
    for (DWORD pixel : pixels.data)
        if (pixel != kFill) return false;
    return true;
}

// Unknown image and font ids answer null. A registered id whose resource is absent still yields a
// cache-owned CImage, the same pointer on a second lookup, which reports unusable. The frame,
// source-rectangle and three-part draws through it must all leave the fill alone.
TEST(BadImages, UnknownIdsAnswerNullAndARegisteredIdWithoutResourceIsUnusable) {
    CResourceCache& cache = CResourceCache::Instance();
    EXPECT_EQ(nullptr, cache.GetImage(-1));
    EXPECT_EQ(nullptr, cache.GetImage(9999));
    EXPECT_EQ(nullptr, cache.GetFont(-1));
    EXPECT_EQ(nullptr, cache.GetFont(kFontNeverRegistered));
    CImage* missing = cache.GetImage(kImageWithoutArtwork);
    ASSERT_NE(nullptr, missing);
    EXPECT_FALSE(missing->IsUsable());
    EXPECT_EQ(missing, cache.GetImage(kImageWithoutArtwork)) << "created once";
    EXPECT_TRUE(Untouched(RenderToDib(40, 40, kFill, [&](HDC hdc) {
        missing->DrawFrame(hdc, 0, 0, 40, 40, 0);
        missing->Draw(hdc, 0, 0, 40, 40, 0, 0, 40, 40);
        DrawThreePartH(hdc, missing, RECT{0, 0, 40, 6}, 3, 3);
    })));
}

// A second registration of kImageProgressAnimation, with another track id and one frame, returns
// 0. The cached image keeps the 50 frames from the first registration.
TEST(BadImages, RegisteringAnIdTwiceKeepsTheFirst) {
    CResourceCache& cache = CResourceCache::Instance();
    EXPECT_EQ(0, cache.RegisterImage(kImageProgressAnimation, kImageProgressTrack, 1));
    EXPECT_EQ(50, cache.GetImage(kImageProgressAnimation)->GetFrameCount());
}

TEST(BadImages, TruncatedAndForeignResourcesLeaveAnUnusableImage) {
    // Each id fails to load, leaves the image unusable, and makes a draw of frame 1 paint nothing.
    for (UINT id : {901u, 902u, 903u}) {  // truncated, not a PNG, absent
        CImage image(3);
        EXPECT_FALSE(image.LoadFromResource(id, ::GetModuleHandleW(nullptr))) << id;
        EXPECT_FALSE(image.IsUsable()) << id;
        EXPECT_TRUE(Untouched(RenderToDib(30, 30, kFill, [&](HDC hdc) { image.DrawFrame(hdc, 0, 0, 30, 30, 1); })))
            << id;
    }
    CImage empty;
    EXPECT_FALSE(empty.LoadFromMemory(nullptr, 0));
    // A null buffer of length zero is rejected, and so is a bare 4-byte PNG signature with nothing
    // after it.
    EXPECT_FALSE(empty.LoadFromMemory("\x89PNG", 4));
}

TEST(BadImages, FramePastTheLastDrawsFrameZero) {
    CImage* strip = CResourceCache::Instance().GetImage(kImageProgressAnimation);
    ASSERT_TRUE(strip && strip->IsUsable());
    EXPECT_EQ(50, strip->GetFrameCount());
    EXPECT_EQ(154, strip->GetFrameWidth());
    // Frames sit side by side: 50 frames of 154 pixels give the 7700-pixel strip.
    EXPECT_EQ(7700, strip->GetWidth());
    auto frame = [&](int n) {
        return RenderToDib(154, 154, kFill, [&](HDC hdc) { strip->DrawFrame(hdc, 0, 0, 154, 154, n); });
    };
    // Indexes 50, 1000 and -1 all lie outside 0..49 and must render exactly as frame 0. Frame 1
    // must differ, which shows the comparison can see a change.
    Pixels zero = frame(0);
    EXPECT_EQ(zero.data, frame(50).data);
    EXPECT_EQ(zero.data, frame(1000).data);
    EXPECT_EQ(zero.data, frame(-1).data);
    EXPECT_NE(zero.data, frame(1).data);
    // The last frame is drawn as itself: the same pixels as its part of the strip drawn directly.
    Pixels last = frame(49);
    EXPECT_NE(zero.data, last.data);
    // Frame 49 starts at source x 49 * 154 = 7546, so drawing that slice directly must match pixel
    // for pixel.
    EXPECT_EQ(last.data, RenderToDib(154, 154, kFill, [&](HDC hdc) {
                             strip->Draw(hdc, 0, 0, 154, 154, 49 * 154, 0, 154, 154);
                         }).data);
}

// The four controls get rectangles but no image, font or usable range. Painting them in turn must
// not change a pixel.
TEST(BadImages, ControlsWithoutImagesOrFontsDrawNothing) {
    CLayerButtonCtrl button;
    button.SetRectXYWH(0, 0, 30, 30, 0);
    button.SetText(L"no font", 0);
    CLayerAnimateCtrl animation;
    animation.SetRectXYWH(0, 0, 30, 30, 0);
    animation.SetStrip(nullptr, 50, 1);
    CLayerImageCtrl image;
    image.SetRectXYWH(0, 0, 30, 30, 0);
    InstallProgressBar bar;
    bar.SetRectXYWH(0, 0, 30, 6, 0);
    // An empty range of 0..0 with the position set outside it, at 5.
    bar.SetRange(0, 0);
    bar.SetPos(5, 0);
    EXPECT_TRUE(Untouched(RenderToDib(30, 30, kFill, [&](HDC hdc) {
        button.Paint(hdc);
        animation.Paint(hdc);
        image.Paint(hdc);
        bar.Paint(hdc);
    })));
}

}  // namespace
