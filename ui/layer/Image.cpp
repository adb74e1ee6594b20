#include "ui/layer/Image.h"

#include <objidl.h>

#include <cstring>

#include "ui/layer/Drawing.h"

namespace layer {

namespace {
struct ComRelease {
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};
struct GlobalMemTraits {
    using Value = HGLOBAL;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::GlobalFree(v); }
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
    premultiplied_.Reset();
    width_ = height_ = 0;
    if (!bytes || size == 0) return false;

    base::UniqueResource<GlobalMemTraits> block(::GlobalAlloc(GMEM_FIXED, size));
    if (!block) return false;
    std::memcpy(block.Get(), bytes, size);  // a fixed block's handle is its address
    IStream* rawStream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block.Get(), TRUE, &rawStream))) return false;
    block.Detach();  // the stream frees the block when it is released
    std::unique_ptr<IStream, ComRelease> stream(rawStream);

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
    MakePremultipliedCopy();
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

bool CImage::MakePremultipliedCopy() {
    void* bits = nullptr;
    base::UniqueBitmap dib(CreateDib32(width_, -height_, &bits));  // top-down, like GDI+'s rows
    if (!dib) return false;
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(width_);
    data.Height = static_cast<UINT>(height_);
    data.Stride = width_ * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = bits;
    Gdiplus::Rect all(0, 0, width_, height_);
    if (bitmap_->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                          &data) != Gdiplus::Ok)
        return false;
    bitmap_->UnlockBits(&data);
    premultiplied_ = std::move(dib);
    return true;
}

void CImage::Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (!IsUsable() || !hdc) return;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    const bool inside = sx >= 0 && sy >= 0 && sx + sw <= width_ && sy + sh <= height_;
    if (premultiplied_ && inside) {
        base::UniqueMemDc source(::CreateCompatibleDC(hdc));
        base::ScopedSelectObject select(source.Get(), premultiplied_.Get());
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (::AlphaBlend(hdc, x, y, w, h, source.Get(), sx, sy, sw, sh, blend)) return;
    }
    // A source reaching past the bitmap (GDI+ clips it) or a failed blend.
    Gdiplus::Graphics graphics(hdc);
    graphics.DrawImage(bitmap_.get(), Gdiplus::Rect(x, y, w, h), sx, sy, sw, sh, Gdiplus::UnitPixel);
}

}  // namespace layer
