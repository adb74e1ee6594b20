/*
 * Implements the test helpers: GDI+ PNG reading and writing around the Pixels buffer, drawing into
 * DIB sections, reading a layer window's bottom-up surface as top-down rows, golden-image
 * comparison, in-memory PNG bytes, a message pump, and two window doubles. CompareWithGolden is
 * the main path: it loads the golden through LoadPng, compares it channel by channel, and on a
 * mismatch writes the actual image with SavePng beside the module. TestWindow records the
 * WM_COMMAND messages and timer ticks its base leaves to it. RecordingWindow logs what controls
 * ask of an ILayerWindow without any real window. The PNG helpers use GDI+, which must be started
 * for the run.
 */
#include "ui/layer/tests/LayerTestSupport.h"

#include <objidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/GdiOwners.h"
#include "base/Module.h"
#include "ui/layer/Drawing.h"

namespace layer_test {

namespace {

// Finds the CLSID of the PNG encoder by scanning the encoder list for the "image/png" MIME type;
// false when the list is empty or has no PNG entry.
bool PngEncoder(CLSID* clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0) return false;
    // The codec array and the strings it points to share this one buffer of size bytes, so it must
    // outlive the loop.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// Each char becomes one wchar_t, so only ASCII text converts as written.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Has LockBits convert the file straight into out's own buffer (ImageLockModeUserInputBuf), giving
// premultiplied BGRA rows with no later copy; false when the file cannot be read or converted.
bool LoadPng(const std::wstring& path, Pixels* out) {
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return false;
    out->width = static_cast<int>(bitmap->GetWidth());
    out->height = static_cast<int>(bitmap->GetHeight());
    // Sized before LockBits, which writes width*height words through Scan0; e.g. 450x491 gives
    // 220,950 words.
    out->data.assign(static_cast<size_t>(out->width) * out->height, 0);
    Gdiplus::BitmapData data = {};
    data.Width = out->width;
    data.Height = out->height;
    // Stride is in bytes: four per 32-bit pixel, rows packed with no padding.
    data.Stride = out->width * 4;
    data.PixelFormat = PixelFormat32bppPARGB;
    data.Scan0 = out->data.data();
    Gdiplus::Rect rect(0, 0, out->width, out->height);
    if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                         &data) != Gdiplus::Ok)
        return false;
    // Ends the read lock; the pixels are already in out->data.
    bitmap->UnlockBits(&data);
    return true;
}

}  // namespace

// The Bitmap points at the caller's pixels with the same 4-byte stride and encodes them as PNG.
bool SavePng(const Pixels& pixels, const std::wstring& path) {
    Gdiplus::Bitmap bitmap(pixels.width, pixels.height, pixels.width * 4, PixelFormat32bppPARGB,
                           reinterpret_cast<BYTE*>(const_cast<DWORD*>(pixels.data.data())));
    CLSID clsid;
    return PngEncoder(&clsid) && bitmap.Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

// True when the rectangle mine of this image equals the same-sized block of other whose top-left
// is theirs; e.g. mine {10,10,20,20} with theirs {0,0} compares this(10,10) with other(0,0). Both
// blocks must lie inside their images, as At checks no bounds.
bool Pixels::SameRegion(const Pixels& other, RECT mine, POINT theirs) const {
    for (int y = mine.top; y < mine.bottom; ++y)
        for (int x = mine.left; x < mine.right; ++x)
            if (At(x, y) != other.At(theirs.x + x - mine.left, theirs.y + y - mine.top)) return false;
    return true;
}

Pixels RenderToDib(int width, int height, DWORD fill, const std::function<void(HDC)>& fn) {
    void* bits = nullptr;
    // A negative height makes a top-down DIB, so row 0 of bits is the top row and the words copy
    // straight into Pixels.
    base::UniqueBitmap dib(layer::CreateDib32(width, -height, &bits));  // top-down
    Pixels pixels;
    // When the DIB cannot be made, the result stays 0x0 with no data.
    if (!dib) return pixels;
    auto* words = static_cast<DWORD*>(bits);
    for (int i = 0; i < width * height; ++i) words[i] = fill;
    {
        base::UniqueMemDc dc(::CreateCompatibleDC(nullptr));
        base::ScopedSelectObject select(dc.Get(), dib.Get());
        fn(dc.Get());
        ::GdiFlush();
    }
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(words, words + width * height);
    return pixels;
}

// The surface is bottom-up, so result row y comes from surface row bottom-1-y; e.g. with a height
// of 100, row 0 comes from row 99. The size comes from the client rectangle; a window without
// surface bits gives empty Pixels.
Pixels SurfacePixels(layer::CLayerWindowCore& window) {
    Pixels pixels;
    RECT client;
    ::GetClientRect(window.GetHWND(), &client);
    const auto* bits = static_cast<const DWORD*>(window.GetSurfaceBits());
    if (!bits) return pixels;
    ::GdiFlush();
    pixels.width = client.right;
    pixels.height = client.bottom;
    pixels.data.resize(static_cast<size_t>(client.right) * client.bottom);
    for (int y = 0; y < client.bottom; ++y)
        std::memcpy(&pixels.data[static_cast<size_t>(y) * client.right],
                    bits + static_cast<size_t>(client.bottom - 1 - y) * client.right, client.right * 4);
    return pixels;
}

// Answers "" when every pixel has all four channels within tolerance of the golden, else a
// description of the mismatch.
std::string CompareWithGolden(const Pixels& actual, const std::string& name, int tolerance) {
    const std::wstring golden = Wide(GoldenFolder()) + L"\\" + Wide(name) + L".png";
    const char* update = std::getenv("UNINST_UPDATE_GOLDEN");
    // In update mode the golden is rewritten and no comparison runs.
    if (update && *update == '1') return SavePng(actual, golden) ? std::string() : "could not write the golden image";

    const std::wstring actualPath = base::ModuleDirectory() + L"\\" + Wide(name) + L".actual.png";
    Pixels expected;
    if (!LoadPng(golden, &expected)) {
        SavePng(actual, actualPath);
        return "no golden image " + name + ".png (the actual image is in the build folder)";
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        SavePng(actual, actualPath);
        return "size differs from the golden image " + name;
    }
    int worst = 0, differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            DWORD a = actual.At(x, y), e = expected.At(x, y);
            int diff = 0;
            // The pixel's difference is its largest byte-channel difference; e.g. 0xFF102030
            // against 0xFF10203A gives 10, within the default 24.
            for (int shift = 0; shift < 32; shift += 8) {
                int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF));
                if (d > diff) diff = d;
            }
            if (diff > worst) worst = diff;
            if (diff > tolerance) {
                // Only the first pixel beyond tolerance sets the reported position, while the
                // count keeps rising.
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
    if (differing == 0) return std::string();
    SavePng(actual, actualPath);
    char text[200];
    std::snprintf(text, sizeof(text), "%d pixels differ from %s beyond %d (worst %d, first at %d,%d)", differing,
                  name.c_str(), tolerance, worst, firstX, firstY);
    return text;
}

// Builds the image with SetPixel from straight ARGB, encodes it as PNG into an HGLOBAL-backed
// stream, and copies out cbSize bytes; "" when the stream or the encoding fails.
std::string MakePng(int width, int height, const std::function<DWORD(int, int)>& argb) {
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, Gdiplus::Color(argb(x, y)));
    IStream* stream = nullptr;
    // TRUE lets the stream free its HGLOBAL on Release, so the bytes must be copied out before
    // then.
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return std::string();
    CLSID clsid;
    std::string bytes;
    if (PngEncoder(&clsid) && bitmap.Save(stream, &clsid, nullptr) == Gdiplus::Ok) {
        HGLOBAL memory = nullptr;
        ::GetHGlobalFromStream(stream, &memory);
        STATSTG stat = {};
        stream->Stat(&stat, STATFLAG_NONAME);
        const char* data = static_cast<const char*>(::GlobalLock(memory));
        bytes.assign(data, static_cast<size_t>(stat.cbSize.QuadPart));
        ::GlobalUnlock(memory);
    }
    stream->Release();
    return bytes;
}

// All pending messages are dispatched before done and the time are checked, so done sees their
// effects; between rounds it waits at most 5 ms for new input. The unsigned subtraction stays
// correct across a GetTickCount wraparound.
void Pump(DWORD ms, const std::function<bool()>& done) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done && done()) return;
        if (::GetTickCount() - start >= ms) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// A layered window uses the base's default Create, any other gets the popup style. Pump(50) lets
// the show and first paint run before the test goes on.
TestWindow::TestWindow(int width, int height, COLORREF background, bool ownBackground, bool layered)
    : background_(background), ownBackground_(ownBackground) {
    if (layered)
        Create(L"LayerTestWindow");
    else
        Create(L"LayerTestWindow", nullptr, layer::kLayerPopupStyle, 0);
    ::SetWindowPos(hwnd_, nullptr, 100, 100, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    Pump(50);
}

TestWindow::~TestWindow() { DestroyWindow(); }

BOOL TestWindow::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
    // The base handles messages first; only a WM_COMMAND it leaves unhandled is recorded.
    if (CLayerWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result, mapId)) return TRUE;
    if (msg == WM_COMMAND) {
        commands.emplace_back(wParam, lParam);
        result = 0;
        return TRUE;
    }
    return FALSE;
}

void TestWindow::DrawBackground(HDC hdc, RECT client) {
    // With ownBackground false the base draws the background.
    if (!ownBackground_) return CLayerWindowBase::DrawBackground(hdc, client);
    // Opaque, so that the comparisons see every pixel's colour.
    layer::FillColor(hdc, client, background_, 255);
}

void TestWindow::OnLayerTimer(UINT id) { timerTicks.push_back(id); }

POINT TestWindow::ToScreen(int x, int y) const {
    POINT point = {x, y};
    ::ClientToScreen(hwnd_, &point);
    return point;
}

RecordingWindow::~RecordingWindow() = default;

// A hide is recorded as an empty string.
void RecordingWindow::SetToolTip(BOOL show, const std::wstring& text) { toolTips.push_back(show ? text : L""); }

BOOL RecordingWindow::SetTimer(UINT id, UINT) {
    timers.emplace_back(true, id);
    return TRUE;
}

BOOL RecordingWindow::KillTimer(UINT id) {
    timers.emplace_back(false, id);
    return TRUE;
}

BOOL RecordingWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) posted.emplace_back(wParam, lParam);
    return TRUE;
}

// Invalidate owns area: it records a copy and deletes it; a null area is recorded as {-1,-1,-1,-1}
// for the whole window.
void RecordingWindow::Invalidate(RECT* area, BOOL) {
    invalidated.push_back(area ? *area : RECT{-1, -1, -1, -1});
    delete area;
}

}  // namespace layer_test
