/*
 * Draws text, fills, the focus cue and stretched image strips through a GDI+ Graphics made afresh
 * on the given DC for each call, and creates 32-bpp DIB sections. Colours become GDI+ ARGB by
 * pairing a COLORREF with its own alpha, and text antialiasing follows a file-wide switch that
 * SetAntialiasedText sets and DrawText reads. DrawThreePartH cuts a strip into logical pieces,
 * maps each one to device pixels with the Dpi helpers and hands it to CImage's scaled drawing.
 */
#include "ui/layer/Drawing.h"

#include "ui/layer/Dpi.h"
#include "ui/layer/Image.h"

namespace layer {

namespace {
// False until SetAntialiasedText turns it on; while it is off, DrawText leaves GDI+'s default text
// rendering hint in place.
bool gAntialiasedText = false;

// GetRValue and the other macros pull the channels out of the 0x00BBGGRR value; Gdiplus::Color
// takes them as alpha, red, green and blue.
Gdiplus::Color ToColor(COLORREF color, BYTE alpha) {
    return Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}
}  // namespace

void SetAntialiasedText(bool on) { gAntialiasedText = on; }

void DrawText(HDC hdc, const std::wstring& text, const RECT& rect, Gdiplus::Font* font, COLORREF color, int flags,
              BYTE alpha) {
    // Fully transparent text draws nothing, and a null DC or font is ignored.
    if (alpha == 0 || !hdc || !font) return;
    Gdiplus::SolidBrush brush(ToColor(color, alpha));
    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    // Where both flags of a pair are set, the first test wins: vertical centre over bottom,
    // horizontal centre over right, and character ellipsis over word ellipsis.
    format.SetLineAlignment(flags & kTextVCenter  ? Gdiplus::StringAlignmentCenter
                            : flags & kTextBottom ? Gdiplus::StringAlignmentFar
                                                  : Gdiplus::StringAlignmentNear);
    format.SetAlignment(flags & kTextHCenter ? Gdiplus::StringAlignmentCenter
                        : flags & kTextRight ? Gdiplus::StringAlignmentFar
                                             : Gdiplus::StringAlignmentNear);
    format.SetTrimming(flags & kTextEllipsisChar   ? Gdiplus::StringTrimmingEllipsisCharacter
                       : flags & kTextEllipsisWord ? Gdiplus::StringTrimmingEllipsisWord
                                                   : Gdiplus::StringTrimmingNone);
    if (flags & kTextSingleLine) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    // No-clip replaces no-wrap rather than adding to it: 0x1400 wraps.
    if (flags & kTextNoClip) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip);

    Gdiplus::Graphics graphics(hdc);
    if (gAntialiasedText) graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rect.left), static_cast<Gdiplus::REAL>(rect.top),
                          static_cast<Gdiplus::REAL>(rect.right - rect.left),
                          static_cast<Gdiplus::REAL>(rect.bottom - rect.top));
    // A length of -1 has GDI+ measure the string up to its NUL. The layout box is rect given as x,
    // y, width and height.
    graphics.DrawString(text.c_str(), -1, font, layout, &format, &brush);
}

void FillColor(HDC hdc, const RECT& rect, COLORREF color, BYTE alpha) {
    if (!hdc) return;
    Gdiplus::Graphics graphics(hdc);
    Gdiplus::SolidBrush brush(ToColor(color, alpha));
    // The RECT is passed as x, y, width and height.
    graphics.FillRectangle(&brush, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                           static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
}

void DrawFocusCue(HDC hdc, const RECT& rect, int dpi) {
    if (!hdc) return;
    const int margin = ToDevice(kFocusCueMargin, dpi);
    const int line = ToDevice(1, dpi) > 1 ? ToDevice(1, dpi) : 1;
    Gdiplus::Graphics graphics(hdc);
    Gdiplus::Pen pen(ToColor(RGB(255, 255, 255), 230), static_cast<Gdiplus::REAL>(line));
    pen.SetDashStyle(Gdiplus::DashStyleDot);
    // The box starts margin outside rect's top-left corner and loses one line width in each size,
    // because RECT's right and bottom are exclusive. For example, rect {10, 10, 50, 30} at 192 DPI
    // gives a box at 4, 4 that is 50 by 30.
    graphics.DrawRectangle(&pen, static_cast<INT>(rect.left - margin), static_cast<INT>(rect.top - margin),
                           static_cast<INT>(rect.right - rect.left + 2 * margin - line),
                           static_cast<INT>(rect.bottom - rect.top + 2 * margin - line));
}

void DrawThreePartH(HDC hdc, CImage* image, const RECT& rect, int cut1, int cut2, int dpi) {
    if (!image || !image->IsUsable()) return;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    // Cuts outside 0 <= cut1 <= cut2 <= width draw nothing.
    if (cut1 < 0 || cut2 < cut1 || cut2 > width) return;
    const double scale = DpiScale(dpi);
    // One piece: the logical destination (x, width) at the strip's top, from the source columns at sx.
    auto piece = [&](int x, int w, int sx) {
        // Every piece is as tall as the image, not as rect, and is scaled edge by edge so that
        // neighbours meet on the same device pixel. The source width equals the logical width, so
        // only the DPI scale stretches it.
        const RECT device = ToDevice(RECT{x, rect.top, x + w, rect.top + height}, dpi);
        DrawImage(hdc, image, device.left, device.top, device.right - device.left, device.bottom - device.top, sx, 0, w,
                  height, scale);
    };
    const int rightWidth = width - cut2;
    // The two ends go first: the left end at rect.left, and the right end flush with rect.right.
    piece(rect.left, cut1, 0);
    piece(rect.right - rightWidth, rightWidth, cut2);
    // With an empty middle nothing repeats, and any room between the ends stays undrawn.
    if (cut2 == cut1) return;
    const int column = cut2 - cut1;
    const int end = rect.right - rightWidth;
    // The middle columns are tiled and the last tile is cut short. With image width 30, cuts 10
    // and 20 and rect 0 to 55, the ends land at 0 and 45, and the middle tiles at 10, 20 and 30
    // with width 10, then at 40 with width 5.
    for (int x = rect.left + cut1; x < end; x += column) piece(x, column < end - x ? column : end - x, cut1);
}

void DrawImage(HDC hdc, CImage* image, int x, int y, int w, int h, int sx, int sy, int sw, int sh, double scale) {
    if (image) image->Draw(hdc, x, y, w, h, sx, sy, sw, sh, scale);
}

HBITMAP CreateDib32(int width, int height, void** bits) {
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
    // bits is cleared before and after the call, so a failure always leaves it null. No DC is
    // passed, because DIB_RGB_COLORS needs none.
    if (!dib) *bits = nullptr;
    return dib;
}

}  // namespace layer
