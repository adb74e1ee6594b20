#pragma once
// A GDI+ bitmap cut into equal horizontal frames (a sprite strip), loaded from a PNG resource, with
// an optional version drawn for 200 % and smooth copies for the scales in between.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

#include "base/GdiOwners.h"

namespace layer {

class CImage {
public:
    explicit CImage(int frameCount = 1) : frameCount_(frameCount) {}
    virtual ~CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Resource type "PNG". On failure the image stays unusable.
    bool LoadFromResource(UINT resourceId, HMODULE module, const wchar_t* type = L"PNG");
    // The same from bytes in memory (a resource's or a test's). Drops any 200 % version.
    bool LoadFromMemory(const void* bytes, size_t size);

    // The same picture drawn for 200 %: a PNG of exactly twice the loaded image's width and height
    // (anything else is refused). Its bytes are kept and decoded on the first draw that needs them,
    // so a 100 % screen never pays for it.
    bool LoadDoubleFromResource(UINT resourceId, HMODULE module, const wchar_t* type = L"PNG");
    bool LoadDoubleFromMemory(const void* bytes, size_t size);
    bool HasDouble() const { return !doublePng_.empty() || double_.dib; }

    bool IsUsable() const { return bitmap_ && width_ > 0 && height_ > 0; }
    // Sizes in logical (100 %) pixels at every scale.
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetFrameCount() const { return frameCount_; }
    int GetFrameWidth() const { return width_ / (frameCount_ > 0 ? frameCount_ : 1); }
    Gdiplus::Bitmap* GetBitmap() const { return bitmap_.get(); }

    // Frame `frame` into (x, y, w, h): w columns from the frame's left edge, the whole height
    // stretched to h. A frame past the last draws frame 0.
    void DrawFrame(HDC hdc, int x, int y, int w, int h, int frame);
    // The source rectangle (sx, sy, sw, sh) into (x, y, w, h).
    void Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh);

    // The same at `scale` device pixels per logical pixel: the destination in device pixels, the
    // source in logical pixels (DrawFrame: the frame's leading w / scale columns). Scale 1 draws
    // exactly what the overloads above draw. Another scale draws from a resample of the nearer
    // resolution (the 200 % version from 1.5 up, when there is one; the 200 % pixels themselves
    // at 2), made frame by frame on first use and kept. A source past the image is clipped, the
    // destination with it.
    void DrawFrame(HDC hdc, int x, int y, int w, int h, int frame, double scale);
    void Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, double scale);

private:
    // Premultiplied BGRA pixels in a top-down DIB section, as AlphaBlend wants them.
    struct Pixels {
        base::UniqueBitmap dib;
        DWORD* bits = nullptr;
        int width = 0;
        int height = 0;
    };
    // The image at one scale other than 1: each frame resampled on its own into a cell of its own,
    // so no frame bleeds into its neighbour, the cells side by side like the frames.
    struct Scaled {
        double scale = 0;
        bool fromDouble = false;  // resampled from the 200 % pixels, else from the 100 % ones
        Pixels own;               // empty when the 200 % pixels are drawn as they are
        int cellWidth = 0;        // every cell's but the last, which also takes the columns left over
        int lastCellWidth = 0;
        int height = 0;
        std::vector<bool> ready;  // per cell: resampled yet
    };

    static bool MakePremultiplied(Gdiplus::Bitmap& bitmap, Pixels& out);
    int CellCount() const;
    // The logical width of every cell but the last, which also takes the columns left over.
    int CellWidth() const;
    // The 200 % pixels, decoded now if they are not yet; false when there are none.
    bool DecodeDouble();
    // The copy for `scale`, made (without its cells) when there is none; null when it cannot be.
    Scaled* ScaledFor(double scale);
    const Pixels& PixelsOf(const Scaled& scaled) const { return scaled.own.dib ? scaled.own : double_; }
    // Resamples the cells [first, last] of `scaled` that are not ready.
    void PrepareCells(Scaled& scaled, int first, int last);
    // A logical column's place in `scaled`.
    int ScaledColumn(const Scaled& scaled, int x) const;
    void Blend(HDC hdc, const Scaled& scaled, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const;

    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    Pixels premultiplied_;
    std::string doublePng_;  // the 200 % version, not decoded yet
    Pixels double_;
    std::vector<Scaled> scaled_;  // most recently used first
    int width_ = 0;
    int height_ = 0;
    int frameCount_;
};

}  // namespace layer
