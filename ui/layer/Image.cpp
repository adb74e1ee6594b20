/*
 * Decodes images with GDI+ and draws them at any scale. For each image it keeps a private ARGB
 * bitmap, a premultiplied top-down DIB for AlphaBlend and, optionally, the bytes of a 200 % PNG
 * that are decoded on first need. A load resets every cache, so LoadFromMemory or LoadFromResource
 * must come before the double load, which checks its size against the loaded image. At scale 1,
 * Draw blends the premultiplied copy directly. Other scales go through ScaledFor, which keeps
 * per-scale DIBs for the two most recently used scales, and PrepareCells, which fills them cell by
 * cell with a Catmull-Rom resample of the 100 % or 200 % pixels.
 */
#include "ui/layer/Image.h"

#include <objidl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/layer/Drawing.h"

namespace layer {

namespace {
struct ComRelease {
    // Lets a unique_ptr hold a COM stream by releasing its reference instead of deleting it.
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};
// Lets base::UniqueResource own a global memory block, with null as empty and GlobalFree to close.
struct GlobalMemTraits {
    using Value = HGLOBAL;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::GlobalFree(v); }
};

// Two scales closer than this are one: window scales are DPI / 96, exact in a double.
constexpr double kSameScale = 1e-6;
// Scales kept at once: the monitor's and the one it is leaving.
constexpr size_t kKeptScales = 2;

const void* ResourceBytes(UINT resourceId, HMODULE module, const wchar_t* type, DWORD* size) {
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), type);
    if (!resource) return nullptr;
    *size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    // *size is written as soon as the resource is found, even if loading then fails; a zero-sized
    // resource yields null.
    return *size ? bytes : nullptr;
}

std::unique_ptr<IStream, ComRelease> StreamOf(const void* bytes, size_t size) {
    if (!bytes || size == 0) return nullptr;
    // The bytes are copied, so the stream does not depend on the caller's buffer. If stream
    // creation fails, block still owns the copy and frees it.
    base::UniqueResource<GlobalMemTraits> block(::GlobalAlloc(GMEM_FIXED, size));
    if (!block) return nullptr;
    std::memcpy(block.Get(), bytes, size);  // a fixed block's handle is its address
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block.Get(), TRUE, &stream))) return nullptr;
    block.Detach();  // the stream frees the block when it is released
    return std::unique_ptr<IStream, ComRelease>(stream);
}

// The bitmap GDI+ decodes from the stream, which must outlive it (GDI+ may decode lazily).
std::unique_ptr<Gdiplus::Bitmap> DecodeFrom(IStream* stream) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
    // A width or height too large for an int turns negative in the cast and is refused, like a
    // zero one.
    if (static_cast<int>(bitmap->GetWidth()) <= 0 || static_cast<int>(bitmap->GetHeight()) <= 0) return nullptr;
    return bitmap;
}

// A private 32-bpp ARGB copy of the decoded bytes, free of the stream.
std::unique_ptr<Gdiplus::Bitmap> Decode(const void* bytes, size_t size) {
    std::unique_ptr<IStream, ComRelease> stream = StreamOf(bytes, size);
    if (!stream) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = DecodeFrom(stream.get());
    if (!bitmap) return nullptr;
    const int width = static_cast<int>(bitmap->GetWidth());
    const int height = static_cast<int>(bitmap->GetHeight());
    // The copy lets both the stream and the decoded bitmap go when this function returns.
    std::unique_ptr<Gdiplus::Bitmap> copy(new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB));
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    {
        // The Graphics is scoped so that it is destroyed before copy is returned.
        Gdiplus::Graphics graphics(copy.get());
        // Source-copy writes the decoded pixels, alpha included, over the new bitmap instead of
        // blending them onto its initial contents.
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        if (graphics.DrawImage(bitmap.get(), 0, 0, width, height) != Gdiplus::Ok) return nullptr;
    }
    return copy;
}

// The width and height a PNG's header declares; false for anything that is not a PNG.
bool PngSize(const void* bytes, size_t size, int* width, int* height) {
    static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    const auto* b = static_cast<const unsigned char*>(bytes);
    // Input shorter than 24 bytes, which is the fixed start plus the two size fields, or whose
    // first 16 bytes differ from kStart, is not taken as a PNG.
    if (!b || size < sizeof kStart + 8 || std::memcmp(b, kStart, sizeof kStart) != 0) return false;
    auto be32 = [](const unsigned char* p) {
        return static_cast<unsigned>(p[0]) << 24 | static_cast<unsigned>(p[1]) << 16 |
               static_cast<unsigned>(p[2]) << 8 | p[3];
    };
    // The width and height are big-endian 32-bit values at bytes 16 and 20. Zero, or anything past
    // the int range, is refused.
    const unsigned w = be32(b + 16), h = be32(b + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Catmull-Rom: smooth yet sharp, and at a ratio of 1 it gives the same pixels back.
double Cubic(double t) {
    // Cubic(0) is 1, Cubic(1) and Cubic(2) are 0, Cubic(0.5) is 0.5625 and Cubic(1.5) is -0.0625.
    // A point halfway between pixels therefore takes the weights -0.0625, 0.5625, 0.5625 and
    // -0.0625, which add up to 1. The negative lobes can push results below 0 or above alpha.
    t = std::fabs(t);
    if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
    if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    return 0.0;
}

// For each of dstLength positions, the source positions (clamped to [0, srcLength)) that make it
// and their weights, which add up to 1. Shrinking widens the kernel so every source pixel counts.
struct Taps {
    // The taps of position i are at [begin[i], begin[i + 1]); the extra entry closes the last
    // range.
    std::vector<int> begin;  // dstLength + 1 offsets into index / weight
    std::vector<int> index;
    std::vector<float> weight;

    Taps(int srcLength, int dstLength) {
        // Both lengths must be positive: the ratio divides by srcLength, and the clamp uses
        // srcLength - 1.
        const double ratio = static_cast<double>(dstLength) / srcLength;
        const double widen = ratio < 1.0 ? 1.0 / ratio : 1.0;
        const double radius = 2.0 * widen;
        begin.reserve(static_cast<size_t>(dstLength) + 1);
        for (int i = 0; i < dstLength; ++i) {
            begin.push_back(static_cast<int>(index.size()));
            // center maps the middle of output pixel i back into source coordinates. Shrinking 10
            // to 5 puts output 0 at 0.5, with widen 2 and radius 4, so sources -3 to 4 are visited
            // and those below 0 are clamped to 0.
            const double center = (i + 0.5) / ratio - 0.5;
            const int first = static_cast<int>(std::ceil(center - radius));
            const int last = static_cast<int>(std::floor(center + radius));
            const size_t start = weight.size();
            double sum = 0.0;
            // At ratio 1, only j equal to i has a nonzero weight, 1, because Cubic is 0 at 1 and
            // 2. Skipping zero weights keeps such taps out of the lists.
            for (int j = first; j <= last; ++j) {
                const double w = Cubic((j - center) / widen);
                if (w == 0.0) continue;
                index.push_back(std::min(std::max(j, 0), srcLength - 1));
                weight.push_back(static_cast<float>(w));
                sum += w;
            }
            // Dividing by the sum makes the weights add up to 1 even where the widened kernel's
            // samples do not.
            for (size_t k = start; k < weight.size(); ++k) weight[k] = static_cast<float>(weight[k] / sum);
        }
        begin.push_back(static_cast<int>(index.size()));
    }
};

// Clamps, then rounds to nearest, because weighted sums can fall outside 0 to 255.
BYTE ToByte(float value) {
    if (value <= 0.0f) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<BYTE>(value + 0.5f);
}

// Resamples the premultiplied block (srcX, 0, srcW, srcH) of src into (dstX, 0, dstW, dstH) of
// dst, rows first, then columns. Colour never exceeds alpha, so the result stays premultiplied.
void Resample(const DWORD* src, int srcStride, int srcX, int srcW, int srcH, DWORD* dst, int dstStride, int dstX,
              int dstW, int dstH) {
    const Taps across(srcW, dstW);
    const Taps down(srcH, dstH);
    // The horizontal pass keeps four floats per output column for every source row: 30 output
    // columns of a 40-row source need 4800 floats.
    std::vector<float> rows(static_cast<size_t>(dstW) * srcH * 4);
    for (int y = 0; y < srcH; ++y) {
        // Tap indices are relative to srcX, so only the block's own columns are read, and
        // neighbouring cells never mix.
        const DWORD* line = src + static_cast<size_t>(y) * srcStride + srcX;
        float* out = &rows[static_cast<size_t>(y) * dstW * 4];
        for (int x = 0; x < dstW; ++x, out += 4) {
            float b = 0, g = 0, r = 0, a = 0;
            for (int k = across.begin[x]; k < across.begin[x + 1]; ++k) {
                const DWORD p = line[across.index[k]];
                const float w = across.weight[k];
                // The channel order follows the 32-bit pixel: blue in the low byte, alpha in the
                // high byte.
                b += w * static_cast<float>(p & 0xFF);
                g += w * static_cast<float>((p >> 8) & 0xFF);
                r += w * static_cast<float>((p >> 16) & 0xFF);
                a += w * static_cast<float>(p >> 24);
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
        }
    }
    std::vector<float> sum(static_cast<size_t>(dstW) * 4);
    for (int y = 0; y < dstH; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = down.begin[y]; k < down.begin[y + 1]; ++k) {
            // The vertical pass combines whole float rows; here the tap indices are source rows.
            const float* in = &rows[static_cast<size_t>(down.index[k]) * dstW * 4];
            const float w = down.weight[k];
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += w * in[i];
        }
        DWORD* line = dst + static_cast<size_t>(y) * dstStride + dstX;
        for (int x = 0; x < dstW; ++x) {
            const float* s = &sum[static_cast<size_t>(x) * 4];
            const BYTE a = ToByte(s[3]);
            // Negative kernel lobes can push a colour above alpha, so each colour is capped at it.
            const BYTE b = std::min(ToByte(s[0]), a), g = std::min(ToByte(s[1]), a), r = std::min(ToByte(s[2]), a);
            line[x] = static_cast<DWORD>(a) << 24 | static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | b;
        }
    }
}

// Halves round up: 2.5 becomes 3, and -2.5 becomes -2.
int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

}  // namespace

bool CImage::LoadFromResource(UINT resourceId, HMODULE module, const wchar_t* type) {
    DWORD size = 0;
    // The resource bytes are only read; LoadFromMemory decodes from its own copy of them.
    const void* bytes = ResourceBytes(resourceId, module, type, &size);
    if (!bytes) return false;
    return LoadFromMemory(bytes, size);
}

bool CImage::LoadFromMemory(const void* bytes, size_t size) {
    // Everything is cleared first, including the 200 % data and the scaled caches, so a failed
    // load leaves an image of width and height 0.
    bitmap_.reset();
    premultiplied_ = Pixels();
    doublePng_.clear();
    double_ = Pixels();
    scaled_.clear();
    width_ = height_ = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Decode(bytes, size);
    if (!bitmap) return false;
    bitmap_ = std::move(bitmap);
    width_ = static_cast<int>(bitmap_->GetWidth());
    height_ = static_cast<int>(bitmap_->GetHeight());
    // Its result goes unchecked. Without the DIB, Draw at scale 1 falls back to GDI+, and
    // ScaledFor returns null unless it can use the 200 % pixels as they are.
    MakePremultiplied(*bitmap_, premultiplied_);
    return true;
}

bool CImage::LoadDoubleFromResource(UINT resourceId, HMODULE module, const wchar_t* type) {
    DWORD size = 0;
    const void* bytes = ResourceBytes(resourceId, module, type, &size);
    if (!bytes) return false;
    return LoadDoubleFromMemory(bytes, size);
}

bool CImage::LoadDoubleFromMemory(const void* bytes, size_t size) {
    // Earlier 200 % data and every scaled copy are dropped first, even when the new data is then
    // refused.
    doublePng_.clear();
    double_ = Pixels();
    scaled_.clear();
    int width = 0, height = 0;
    // An image must already be loaded. Only the PNG header is read here, and its size must be
    // exactly double: 48 by 32 for a 24-by-16 image.
    if (!IsUsable() || !PngSize(bytes, size, &width, &height)) return false;
    if (width != 2 * width_ || height != 2 * height_) return false;
    // The bytes are kept undecoded until DecodeDouble first needs them.
    doublePng_.assign(static_cast<const char*>(bytes), size);
    return true;
}

bool CImage::DecodeDouble() {
    // An existing decoded copy ends the work; with no bytes left, there is nothing to decode.
    if (double_.dib) return true;
    if (doublePng_.empty()) return false;
    // Straight from the decoder into the premultiplied copy: no GDI+ bitmap is kept for it.
    std::unique_ptr<IStream, ComRelease> stream = StreamOf(doublePng_.data(), doublePng_.size());
    doublePng_.clear();  // decoded or found broken: either way once
    std::unique_ptr<Gdiplus::Bitmap> bitmap = stream ? DecodeFrom(stream.get()) : nullptr;
    // The decoded size is checked again, because the earlier check read only the header.
    if (!bitmap || static_cast<int>(bitmap->GetWidth()) != 2 * width_ ||
        static_cast<int>(bitmap->GetHeight()) != 2 * height_)
        return false;
    return MakePremultiplied(*bitmap, double_);
}

void CImage::DrawFrame(HDC hdc, int x, int y, int w, int h, int frame) {
    if (!IsUsable()) return;
    const int frameWidth = GetFrameWidth();
    int sx = 0;
    if (frameWidth > 0) {
        // An out-of-range frame draws frame 0, and a frame width of 0 or less starts the source at
        // column 0. A frame width of 20 and frame 3 give sx 60.
        if (frame > frameCount_ - 1 || frame < 0) frame = 0;
        sx = frame * frameWidth;
    }
    // The source is as wide as the destination, so w columns are copied unstretched and may run
    // into the frames that follow; only the height is stretched, from height_ to h.
    Draw(hdc, x, y, w, h, sx, 0, w, height_);
}

bool CImage::MakePremultiplied(Gdiplus::Bitmap& bitmap, Pixels& out) {
    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    void* bits = nullptr;
    // At 4 bytes per pixel a row needs no padding, so the stride below is width * 4.
    base::UniqueBitmap dib(CreateDib32(width, -height, &bits));  // top-down, like GDI+'s rows
    if (!dib) return false;
    Gdiplus::BitmapData data = {};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = bits;
    Gdiplus::Rect all(0, 0, width, height);
    // With ImageLockModeUserInputBuf, GDI+ writes the pixels, converted to premultiplied ARGB,
    // straight into the DIB memory given as Scan0; UnlockBits completes that copy.
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                        &data) != Gdiplus::Ok)
        return false;
    bitmap.UnlockBits(&data);
    // out changes only after success, so a failure leaves its previous contents.
    out.dib = std::move(dib);
    out.bits = static_cast<DWORD*>(bits);
    out.width = width;
    out.height = height;
    return true;
}

void CImage::Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
    if (!IsUsable() || !hdc) return;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    // AlphaBlend refuses a source rectangle that reaches outside the bitmap, so only a source
    // inside it takes this path.
    const bool inside = sx >= 0 && sy >= 0 && sx + sw <= width_ && sy + sh <= height_;
    if (premultiplied_.dib && inside) {
        base::UniqueMemDc source(::CreateCompatibleDC(hdc));
        base::ScopedSelectObject select(source.Get(), premultiplied_.dib.Get());
        // AC_SRC_ALPHA blends by each pixel's own alpha and expects premultiplied pixels, hence
        // the premultiplied copy. AlphaBlend stretches sw by sh onto w by h.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        if (::AlphaBlend(hdc, x, y, w, h, source.Get(), sx, sy, sw, sh, blend)) return;
    }
    // A source reaching past the bitmap (GDI+ clips it) or a failed blend.
    Gdiplus::Graphics graphics(hdc);
    // GDI+ draws from the straight ARGB bitmap.
    graphics.DrawImage(bitmap_.get(), Gdiplus::Rect(x, y, w, h), sx, sy, sw, sh, Gdiplus::UnitPixel);
}

// A strip has several cells only with more than one frame and a positive frame width; otherwise
// the whole image is one cell.
int CImage::CellCount() const { return frameCount_ > 1 && GetFrameWidth() > 0 ? frameCount_ : 1; }

int CImage::CellWidth() const { return CellCount() > 1 ? GetFrameWidth() : width_; }

CImage::Scaled* CImage::ScaledFor(double scale) {
    for (size_t i = 0; i < scaled_.size(); ++i) {
        // A found entry is rotated to the front, so the back always holds the least recently used
        // scale, and that is the one evicted.
        if (std::fabs(scaled_[i].scale - scale) >= kSameScale) continue;
        std::rotate(scaled_.begin(), scaled_.begin() + static_cast<std::ptrdiff_t>(i),
                    scaled_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return &scaled_.front();
    }
    const int cells = CellCount();
    const int cellLogical = CellWidth();
    // Columns past the last whole frame belong to the last cell: width 70 with three cells of 20
    // gives a last cell of 30.
    const int lastLogical = width_ - (cells - 1) * cellLogical;
    Scaled made;
    made.scale = scale;
    // Each size is rounded and kept at least 1. At scale 1.25, cells of 20 and 30 become 25 and 38
    // (37.5 rounds up), so the DIB is 88 wide.
    made.cellWidth = std::max(1, Round(cellLogical * scale));
    made.lastCellWidth = std::max(1, Round(lastLogical * scale));
    made.height = std::max(1, Round(height_ * scale));
    // The nearer resolution; at 1.5 the 200 % one, since shrinking keeps more of the drawing.
    made.fromDouble = scale >= 1.5 - kSameScale && DecodeDouble();
    if (made.fromDouble && std::fabs(scale - 2.0) < kSameScale) {
        made.cellWidth = 2 * cellLogical;  // exactly the 200 % pixels, no copy
        made.lastCellWidth = 2 * lastLogical;
        made.height = 2 * height_;
        // Every cell is ready at once, because nothing is resampled.
        made.ready.assign(static_cast<size_t>(cells), true);
    } else {
        // Without a premultiplied copy or a new DIB, nothing is cached and the caller gets null.
        if (!premultiplied_.dib) return nullptr;
        void* bits = nullptr;
        const int width = (cells - 1) * made.cellWidth + made.lastCellWidth;
        made.own.dib.Reset(CreateDib32(width, -made.height, &bits));
        if (!made.own.dib) return nullptr;
        made.own.bits = static_cast<DWORD*>(bits);
        made.own.width = width;
        made.own.height = made.height;
        made.ready.assign(static_cast<size_t>(cells), false);
    }
    // The pointer returned points into scaled_ and stays valid only until the next ScaledFor call.
    if (scaled_.size() >= kKeptScales) scaled_.pop_back();
    scaled_.insert(scaled_.begin(), std::move(made));
    return &scaled_.front();
}

void CImage::PrepareCells(Scaled& scaled, int first, int last) {
    const Pixels& source = scaled.fromDouble ? double_ : premultiplied_;
    const int factor = scaled.fromDouble ? 2 : 1;
    const int cells = static_cast<int>(scaled.ready.size());
    const int cellLogical = CellWidth();
    bool flushed = false;
    // Cells outside the strip are skipped, and a ready cell is never resampled again.
    for (int cell = std::max(first, 0); cell <= last && cell < cells; ++cell) {
        if (scaled.ready[static_cast<size_t>(cell)]) continue;
        if (!flushed) ::GdiFlush();  // GDI may still be reading the copy from an earlier draw
        flushed = true;
        const bool isLast = cell == cells - 1;
        // Source coordinates are doubled for the 200 % pixels: cell 1 of 20 columns starts at
        // source column 40 and spans 40.
        const int srcX = cell * cellLogical * factor;
        const int srcW = (isLast ? width_ - cell * cellLogical : cellLogical) * factor;
        // Each cell is resampled on its own, with its taps clamped to its own columns, so one
        // frame never blends into its neighbour.
        Resample(source.bits, source.width, srcX, srcW, source.height, scaled.own.bits, scaled.own.width,
                 cell * scaled.cellWidth, isLast ? scaled.lastCellWidth : scaled.cellWidth, scaled.height);
        scaled.ready[static_cast<size_t>(cell)] = true;
    }
}

int CImage::ScaledColumn(const Scaled& scaled, int x) const {
    const int cells = static_cast<int>(scaled.ready.size());
    const int cellLogical = CellWidth();
    // Columns past the last whole frame are capped into the last cell.
    const int cell = std::min(x / cellLogical, cells - 1);
    const int cellWidth = cell == cells - 1 ? scaled.lastCellWidth : scaled.cellWidth;
    const int offset = x - cell * cellLogical;
    const int logicalWidth = cell == cells - 1 ? width_ - cell * cellLogical : cellLogical;
    // A cell's right edge lands on the next cell's start whatever the rounding did.
    const int scaledOffset = offset >= logicalWidth ? cellWidth : std::min(Round(offset * scaled.scale), cellWidth);
    // Take cells of 20 scaled to 25 at 1.25 and a last cell of 30 scaled to 38. Then x 25 maps to
    // 25 + 6 = 31, and x 70, the right edge, maps to 50 + 38 = 88.
    return cell * scaled.cellWidth + scaledOffset;
}

void CImage::Blend(HDC hdc, const Scaled& scaled, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    base::UniqueMemDc source(::CreateCompatibleDC(hdc));
    base::ScopedSelectObject select(source.Get(), PixelsOf(scaled).dib.Get());
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(hdc, x, y, w, h, source.Get(), sx, sy, sw, sh, blend);
}

void CImage::DrawFrame(HDC hdc, int x, int y, int w, int h, int frame, double scale) {
    // Scale 1 takes the unscaled path. A zero, negative, NaN or infinite scale draws nothing; the
    // negated comparison also catches NaN.
    if (std::fabs(scale - 1.0) < kSameScale) return DrawFrame(hdc, x, y, w, h, frame);
    if (!IsUsable() || !hdc || !(scale > 0.0) || !std::isfinite(scale) || w <= 0 || h <= 0) return;
    const int cells = CellCount();
    // An out-of-range frame draws frame 0, counting frames as CellCount does.
    if (frame > cells - 1 || frame < 0) frame = 0;
    Scaled* scaled = ScaledFor(scale);
    if (!scaled) return;
    // w device columns from the frame's start: like the 100 % draw, they may reach into the next
    // frames, but not past the image.
    const int start = frame * scaled->cellWidth;
    // Columns are copied one to one, and only the height is stretched, from the scaled height to
    // h. With cells of 25 in an 88-wide DIB, frame 1 with w 30 starts at 25 and takes 30 columns,
    // reaching into cell 2, so cells 1 and 2 are prepared.
    const int columns = std::min(w, PixelsOf(*scaled).width - start);
    const int lastCell = std::min(cells - 1, frame + (columns - 1) / std::max(scaled->cellWidth, 1));
    PrepareCells(*scaled, frame, lastCell);
    Blend(hdc, *scaled, x, y, columns, h, start, 0, columns, scaled->height);
}

void CImage::Draw(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, double scale) {
    if (std::fabs(scale - 1.0) < kSameScale) return Draw(hdc, x, y, w, h, sx, sy, sw, sh);
    if (!IsUsable() || !hdc || !(scale > 0.0) || !std::isfinite(scale)) return;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
    // The part of the source inside the image, and the part of the destination it covers.
    const int left = std::max(sx, 0), top = std::max(sy, 0);
    const int right = std::min(sx + sw, width_), bottom = std::min(sy + sh, height_);
    if (left >= right || top >= bottom) return;
    // MulDiv maps the clipped source span back onto the destination. On a 20-wide image, sx -10,
    // sw 40 and w 80 give left 0 and right 20, so the image covers destination x + 20 to x + 60.
    const int dx0 = x + ::MulDiv(left - sx, w, sw), dx1 = x + ::MulDiv(right - sx, w, sw);
    const int dy0 = y + ::MulDiv(top - sy, h, sh), dy1 = y + ::MulDiv(bottom - sy, h, sh);
    Scaled* scaled = ScaledFor(scale);
    if (!scaled) return;
    const int cells = CellCount();
    const int cellLogical = CellWidth();
    // Columns left over after the last whole frame belong to the last cell.
    PrepareCells(*scaled, std::min(left / cellLogical, cells - 1), (right - 1) / cellLogical);
    const int sx0 = ScaledColumn(*scaled, left), sx1 = ScaledColumn(*scaled, right);
    const int sy0 = std::min(Round(top * scale), scaled->height);
    // A source that reaches the image's bottom takes every scaled row, so rounding never leaves
    // the last row out.
    const int sy1 = bottom == height_ ? scaled->height : std::min(Round(bottom * scale), scaled->height);
    Blend(hdc, *scaled, dx0, dy0, dx1 - dx0, dy1 - dy0, sx0, sy0, sx1 - sx0, sy1 - sy0);
}

}  // namespace layer
