#pragma once
// A GDI+ bitmap cut into equal horizontal frames (a sprite strip), loaded from a PNG resource.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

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
    // The same from bytes in memory (a resource's or a test's).
    bool LoadFromMemory(const void* bytes, size_t size);

    bool IsUsable() const { return bitmap_ && width_ > 0 && height_ > 0; }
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

private:
    // The same pixels premultiplied in a DIB section: GDI's AlphaBlend draws them several times
    // faster than GDI+ does, with the same result for a draw inside the bitmap.
    bool MakePremultipliedCopy();

    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    base::UniqueBitmap premultiplied_;
    int width_ = 0;
    int height_ = 0;
    int frameCount_;
};

}  // namespace layer
