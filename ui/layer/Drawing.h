#pragma once
// The drawing routines the controls use, all through GDI+ on the window surface's DC. Colours are
// COLORREF values (0x00BBGGRR) with a separate alpha.
#include <windows.h>
#include <gdiplus.h>

#include <string>

namespace layer {

class CImage;

// Text format flags.
constexpr int kTextVCenter = 0x01;
constexpr int kTextBottom = 0x02;
constexpr int kTextHCenter = 0x10;
constexpr int kTextRight = 0x20;
constexpr int kTextEllipsisChar = 0x100;
constexpr int kTextEllipsisWord = 0x200;
constexpr int kTextNoClip = 0x400;
constexpr int kTextSingleLine = 0x1000;

// The process-wide antialiased-text switch, read by DrawText (UI thread only).
void SetAntialiasedText(bool on);

void DrawText(HDC hdc, const std::wstring& text, const RECT& rect, Gdiplus::Font* font, COLORREF color, int flags,
              BYTE alpha);
void FillColor(HDC hdc, const RECT& rect, COLORREF color, BYTE alpha);
// The keyboard focus cue around rect (device pixels): a dotted white frame kFocusCueMargin logical
// pixels outside it, its line as thick as a logical pixel at dpi.
constexpr int kFocusCueMargin = 3;
void DrawFocusCue(HDC hdc, const RECT& rect, int dpi = 96);
// A horizontal strip stretched to rect's width by repeating the columns [cut1, cut2) while both
// ends keep their natural width. rect and the cuts are logical; the pieces land on the device
// pixels of dpi.
void DrawThreePartH(HDC hdc, CImage* image, const RECT& rect, int cut1, int cut2, int dpi = 96);

// An image drawn at a scale (CImage's scaled Draw; nothing for a null image): the destination in
// device pixels, the source in the image's logical pixels.
void DrawImage(HDC hdc, CImage* image, int x, int y, int w, int h, int sx, int sy, int sw, int sh, double scale);

// A 32-bpp BI_RGB DIB section; rows bottom-up for a positive height, top-down for a negative one.
// *bits receives the pixels (null on failure).
HBITMAP CreateDib32(int width, int height, void** bits);

}  // namespace layer
