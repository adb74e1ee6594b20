// What the controls draw into a window's surface, compared with committed golden images.
#include <gtest/gtest.h>

#include "ui/layer/Drawing.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerProgress.h"
#include "ui/layer/ResourceCache.h"
#include "ui/layer/tests/LayerTestSupport.h"
#include "ui/layer/viewer/ShowcaseWindow.h"

using namespace layer;
using layer_test::AddControl;
using layer_test::CompareWithGolden;
using layer_test::Pixels;
using layer_test::RenderToDib;
using layer_test::SurfacePixels;
using layer_test::TestWindow;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Returns the shared resource cache, which main fills before any test runs, so every image and
// font below comes from the same loaded set.
CResourceCache& Cache() { return CResourceCache::Instance(); }

TEST(Render, ButtonStatesAndADisabledThreeFrameFaceShowsFrameZero) {
    TestWindow window(680, 60);
    const wchar_t* texts[] = {L"立即卸载", L"悬停", L"按下", L"禁用"};
    CLayerButtonCtrl* buttons[4];
    for (int i = 0; i < 4; ++i) {
        // Button i spans x from 8 + 167·i to 165 + 167·i: 157 pixels wide with a 10-pixel gap, so
        // the hover face starts at 175, the pressed at 342 and the disabled at 509.
        buttons[i] = AddControl<CLayerButtonCtrl>(window, 2000 + i, RECT{8 + i * 167, 8, 8 + i * 167 + 157, 53});
        buttons[i]->SetImage(Cache().GetImage(kImageButton));
        buttons[i]->SetFont(Cache().GetFont(kFont22));
        buttons[i]->SetTextColor(kWhite, 0);
    }
    buttons[1]->OnMouseEnter(0, 1, 1);
    buttons[2]->OnLButtonDown(0, 1, 1, nullptr);
    buttons[3]->SetEnabled(0, 0);
    buttons[3]->OnMouseEnter(0, 1, 1);  // disabled wins over hover
    // Texts are cleared first so the comparison below sees only the image frames; the different
    // captions would otherwise make every face differ.
    for (int i = 0; i < 4; ++i) buttons[i]->SetText(L"", 0);
    window.RedrawNow();
    Pixels faces = SurfacePixels(window);
    // Without text the disabled face must be the normal one, pixel for pixel, and differ from the
    // hover and pressed faces.
    EXPECT_TRUE(faces.SameRegion(faces, RECT{8, 8, 165, 53}, POINT{8 + 3 * 167, 8}));
    // The region {8, 8, 165, 53} is the whole 157×45 normal face, compared in turn with the faces
    // at the hover and pressed offsets.
    EXPECT_FALSE(faces.SameRegion(faces, RECT{8, 8, 165, 53}, POINT{8 + 167, 8}));
    EXPECT_FALSE(faces.SameRegion(faces, RECT{8, 8, 165, 53}, POINT{8 + 2 * 167, 8}));

    // With the captions restored, the golden image checks the full rendering; CompareWithGolden
    // must return an empty string for the test to pass.
    for (int i = 0; i < 4; ++i) buttons[i]->SetText(texts[i], 0);
    window.RedrawNow();
    EXPECT_EQ("", CompareWithGolden(SurfacePixels(window), "button_states"));
}

TEST(Render, CheckBoxCheckedAndUncheckedWithItsTextOffset) {
    TestWindow window(300, 60);
    auto* unchecked = AddControl<CLayerCheckboxCtrl>(window, 2001, RECT{10, 8, 160, 24});
    auto* checked = AddControl<CLayerCheckboxCtrl>(window, 2002, RECT{10, 34, 160, 50});
    for (auto* box : {unchecked, checked}) {
        box->SetImage(Cache().GetImage(kImageCheckBox));
        box->SetFont(Cache().GetFont(kFont12));
        box->SetTextColor(kWhite, 0);
        box->SetText(L"保留壁纸数据", 0);
    }
    // Only the second box is checked, so the golden image holds both the checked and the unchecked
    // frame.
    checked->SetCheck(1, 0);
    window.RedrawNow();
    Pixels pixels = SurfacePixels(window);
    EXPECT_EQ("", CompareWithGolden(pixels, "check_box"));
    // The text starts right of the 16-pixel box and the 5-pixel gap: columns 26..30 stay background.
    const DWORD background = pixels.At(2, 2);
    // Rows 8..23 are the first box's 16 rows. Its box covers columns 10..25, the gap covers
    // 26..30, and the text may begin at 31.
    for (int y = 8; y < 24; ++y)
        for (int x = 26; x < 31; ++x) EXPECT_EQ(background, pixels.At(x, y)) << x << "," << y;
}

TEST(Render, LabelFormats) {
    // There is one format per column; the last adds kTextNoClip, so its text may spill past its
    // 88-pixel frame.
    const int formats[] = {kTextSingleLine | kTextHCenter | kTextVCenter,
                           kTextSingleLine | kTextVCenter,
                           kTextHCenter | kTextVCenter,
                           kTextHCenter,
                           kTextVCenter,
                           0,
                           kTextSingleLine | kTextNoClip};
    // Seven columns at a 96-pixel pitch (88 wide plus an 8-pixel gap) and an 8-pixel left margin
    // give 680 pixels.
    TestWindow window(7 * 96 + 8, 80);
    for (int i = 0; i < 7; ++i) {
        RECT rect = {8 + i * 96, 8, 8 + i * 96 + 88, 72};
        // A coloured group on the label's own rectangle makes each label's bounds visible in the
        // golden image; it uses ids 2100+i so it never shares an id with its label.
        auto* frame = AddControl<CLayerControlGroup>(window, 2100 + i, rect);
        frame->SetBackgroundColor(RGB(0x40, 0x40, 0x58), 0);
        auto* label = AddControl<CLayerLabelCtrl>(window, 2000 + i, rect);
        label->SetFont(Cache().GetFont(kFont12));
        label->SetTextColor(kWhite, 0);
        label->SetFormat(formats[i]);
        label->SetText(L"期待下次再会~ 壁纸数据保留", 0);
    }
    window.RedrawNow();
    EXPECT_EQ("", CompareWithGolden(SurfacePixels(window), "label_formats"));
}

TEST(Render, InstallProgressBarAt0_1_57And250Of100) {
    TestWindow window(330, 64);
    // The positions run against a range of 100; 250 lies past the range and must still draw no
    // further than a full bar.
    const unsigned long long positions[] = {0, 1, 57, 250};
    for (int i = 0; i < 4; ++i) {
        // Bar i is 308×6 and spans y from 8 + 14·i to 14 + 14·i, so the rows probed below (8 +
        // 14·i + 3) are mid-bar.
        auto* bar = AddControl<InstallProgressBar>(window, 2000 + i, RECT{10, 8 + i * 14, 318, 14 + i * 14});
        bar->SetTrackImage(Cache().GetImage(kImageProgressTrack), 3, 3);
        bar->SetRange(100, 0);
        bar->SetPos(positions[i], 0);
    }
    window.RedrawNow();
    Pixels pixels = SurfacePixels(window);
    EXPECT_EQ("", CompareWithGolden(pixels, "progress_bar"));
    // 250 of 100 is a full bar that stays inside its track; 57 ends near 57 %.
    auto red = [&](int x, int y) { return ((pixels.At(x, y) >> 16) & 0xFF) > 0xA0; };
    // The last bar spans x 10..317: column 316 lies inside it and column 320 lies past its right
    // edge.
    EXPECT_TRUE(red(316, 8 + 3 * 14 + 3));
    EXPECT_FALSE(red(320, 8 + 3 * 14 + 3));
    // 57 % of 308 is about 175.6, so the fill ends near x = 185: column 180 must be filled and
    // column 190 must not.
    EXPECT_TRUE(red(10 + 170, 8 + 2 * 14 + 3));
    EXPECT_FALSE(red(10 + 180, 8 + 2 * 14 + 3));
    EXPECT_FALSE(red(20, 8 + 3));  // position 0: track only
}

// The 309-pixel track goes into a 308×6 rectangle from x = 4 to 312, over an opaque dark fill.
TEST(Render, DrawThreePartHOfTheTrackInto308Pixels) {
    CImage* track = Cache().GetImage(kImageProgressTrack);
    ASSERT_TRUE(track && track->IsUsable());
    // The image is one column wider than the destination, so its fixed ends overlap by a column.
    ASSERT_EQ(309, track->GetWidth());
    Pixels pixels = RenderToDib(320, 10, 0xFF202030, [&](HDC hdc) {
        DrawThreePartH(hdc, track, RECT{4, 2, 312, 8}, 3, 3);
    });
    EXPECT_EQ("", CompareWithGolden(pixels, "three_part_track"));
}

// Columns of distinct colours show exactly which source column lands where.
class ThreePart : public testing::Test {
protected:
    void SetUp() override {
        // In this 10×2 opaque image, column x has red x·20 (0..180) and blue 0x40, so dividing the
        // red channel by 20 recovers the source column.
        std::string png = layer_test::MakePng(10, 2, [](int x, int) { return 0xFF000000u | (x * 20u) << 16 | 0x40; });
        ASSERT_TRUE(image.LoadFromMemory(png.data(), png.size()));
    }
    // The source column each destination column of the rectangle [10, 10 + width) shows.
    std::vector<int> Columns(int width, int cut1, int cut2) {
        // Drawing happens in rows 1..2 of a 40×4 DIB; the rectangle starts at x = 10, clear of the
        // edges.
        Pixels pixels = RenderToDib(40, 4, 0, [&](HDC hdc) {
            DrawThreePartH(hdc, &image, RECT{10, 1, 10 + width, 3}, cut1, cut2);
        });
        std::vector<int> columns;
        // Only row 1 is read, because every row of the source image carries the same colours.
        for (int x = 10; x < 10 + width; ++x) columns.push_back(static_cast<int>((pixels.At(x, 1) >> 16) & 0xFF) / 20);
        return columns;
    }
    CImage image;
};

TEST_F(ThreePart, EndsKeepTheirWidthAndTheMiddleRepeats) {
    // With width 16 and cuts 3 and 5, the left part holds columns 0..2 and the right part columns
    // 5..9. The 8 columns between them repeat source columns 3..4 four times.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 3, 4, 3, 4, 3, 4, 5, 6, 7, 8, 9}), Columns(16, 3, 5));
    // At width 11 the middle has 3 columns: 3, 4, then the first column of a second copy.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 3, 5, 6, 7, 8, 9}), Columns(11, 3, 5)) << "a partial last copy";
}

// Cuts 3 and 3 need 3 + 7 = 10 columns. At width 9 the right part starts at destination offset 2
// and covers source column 2.
TEST_F(ThreePart, EqualCutsRepeatNothingAndANarrowRectangleOverlapsTheEnds) {
    // Like the 309-pixel track in 308 pixels: the right part starts one column early.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}), Columns(9, 3, 3));
}

TEST(Render, WindowWithoutItsOwnBackgroundIsGreenAtAlpha254) {
    TestWindow window(40, 30, 0, false);
    window.RedrawNow();
    Pixels pixels = SurfacePixels(window);
    // The surface must match the window's 40-pixel width before every pixel is checked.
    ASSERT_EQ(40, pixels.width);
    for (DWORD pixel : pixels.data) ASSERT_EQ(0xFE00FE00u, pixel);  // premultiplied BGRA (0, 254, 0, 254)
}

}  // namespace

namespace {

// Every control over the product's background, composed as a real page would be.
TEST(Render, ShowcasePage) {
    layer_viewer::ShowcaseWindow window(false);
    ASSERT_NE(nullptr, window.Create(L"LayerShowcaseTest"));
    window.SetAntialiasedTextFlag(1);
    ::SendMessageW(window.GetHWND(), WM_LAYER_REDRAW, 0, 0);
    Pixels pixels = SurfacePixels(window);
    EXPECT_EQ("", CompareWithGolden(pixels, "showcase_page"));
    EXPECT_EQ(0u, pixels.At(0, 0) >> 24) << "the background's alpha rounds the corners";
    // Point (225, 20) is at the middle of the 450-pixel page, inside the background image, and
    // must be fully opaque.
    EXPECT_EQ(0xFFu, pixels.At(225, 20) >> 24);
}

}  // namespace

namespace {

TEST(Render, ChildOfAnOffsetGroupIsPaintedAtItsWindowPosition) {
    TestWindow window(60, 60, RGB(0, 0, 0));
    auto* group = AddControl<CLayerControlGroup>(window, 2001, RECT{10, 20, 50, 60});
    auto* child = new CLayerControlGroup;
    // The child's rectangle is given relative to its group at (10, 20), so it must appear at
    // window x 15..34 and y 25..44; the six probes below sit on and just past each edge.
    child->Create(window.GetHWND(), &window, 2002, RECT{5, 5, 25, 25}, 0);
    child->SetBackgroundColor(RGB(255, 0, 0), 0);
    group->AddChild(child);
    window.RedrawNow();
    Pixels pixels = SurfacePixels(window);
    auto red = [&](int x, int y) { return ((pixels.At(x, y) >> 16) & 0xFF) > 0xF0; };
    EXPECT_TRUE(red(15, 25));
    EXPECT_TRUE(red(34, 44));
    EXPECT_FALSE(red(14, 25));
    EXPECT_FALSE(red(15, 24));
    EXPECT_FALSE(red(35, 44));
    EXPECT_FALSE(red(34, 45));
}

}  // namespace
