#include "ui/layer/Image.h"

#include <objidl.h>

#include <cstring>

namespace layer {

namespace {
struct ComRelease {
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};
}  // namespace

bool CImage::LoadFromResource(UINT resourceId, HMODULE module, const wchar_t* type) {
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), type);
    if (!resource) return false;
    DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return false;
    return LoadFromMemory(bytes, size);
}

bool CImage::LoadFromMemory(const void* bytes, size_t size) {
    bitmap_.reset();
    width_ = height_ = 0;
    if (!bytes || size == 0) return false;

    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, size);
    if (!block) return false;
    std::memcpy(block, bytes, size);  // a fixed block's handle is its address
    IStream* rawStream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &rawStream))) {
        ::GlobalFree(block);
        return false;
    }
    std::unique_ptr<IStream, ComRelease> stream(rawStream);  // frees the block when released

    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return false;
    // GDI+ may decode lazily from the stream; a private copy outlives it.
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    if (width <= 0 || height <= 0) return false;
    std::unique_ptr<Gdiplus::Bitmap> copy(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    if (copy->GetLastStatus() != Gdiplus::Ok) return false;
    {
        Gdiplus::Graphics graphics(copy.get());
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        if (graphics.DrawImage(bitmap.get(), 0, 0, width, height) != Gdiplus::Ok) return false;
    }
    bitmap_ = std::move(copy);
    width_ = width;
    height_ = height;
    return true;
}

void CImage::DrawFrame(HDC hdc, int x, int y, int w, int h, int frame) {
    if (!IsUsable()) return;
    const int frameWidth = GetFrameWidth();
    int sx = 0;
    if (frameWidth > 0) {
        if (frame > frameCount_ - 1 || frame < 0) frame = 0;
        sx = frame * frameWidth;
    }
    Draw(hdc, x, y, w, h, sx, 0, w, height_);
}

void CImage::Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (!IsUsable() || !hdc) return;
    Gdiplus::Graphics graphics(hdc);
    graphics.DrawImage(bitmap_.get(), Gdiplus::Rect(x, y, w, h), sx, sy, sw, sh, Gdiplus::UnitPixel);
}

}  // namespace layer
