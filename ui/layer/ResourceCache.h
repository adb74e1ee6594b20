#pragma once
// The process-wide cache that hands out fonts, images and cursors by numeric id, and the start-up
// registrations of every id the windows use. UI thread only.
#include <windows.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>

#include "base/GdiOwners.h"
#include "ui/layer/Image.h"
#include "ui/layer/ResourceIds.h"

namespace layer {

// The families the UI looks for, in order of preference, with their presence bits.
struct FontFamilyCandidate {
    const wchar_t* name;
    unsigned bit;
};
extern const FontFamilyCandidate kFontFamilyCandidates[6];

// The preferred family among those present (bits of kFontFamilyCandidates); empty when none is.
std::wstring ChooseFontFamily(unsigned presentBits);
// Which candidates are installed: all enumerated on Windows 6 and later, only "宋体" before.
unsigned FindInstalledFontFamilies();

class CResourceCache {
public:
    static CResourceCache& Instance();

    // Registering an id that is already present changes nothing and answers 0.
    int RegisterFont(int id, const std::wstring& family, int sizePixels, int style);
    // The image is read from resource resourceId, its 200 % version (if any) from resourceId +
    // kDoubleArtworkOffset.
    int RegisterImage(int id, UINT resourceId, int frameCount);
    int RegisterCursor(int id, UINT systemCursorId);

    // Null for -1 and for ids never registered; created on the first request.
    Gdiplus::Font* GetFont(int id);
    // The font of id for a window at dpi: the registered pixel size scaled, one font per DPI, kept
    // like the others. At 96 it is GetFont(id).
    Gdiplus::Font* GetFont(int id, int dpi);
    // The same for a font the cache handed out (controls hold fonts, not ids): null for any other.
    Gdiplus::Font* FontForDpi(Gdiplus::Font* font, int dpi);
    CImage* GetImage(int id);
    HCURSOR GetCursor(int id);

    // The module the PNG resources are read from (the executable unless a test says otherwise).
    void SetResourceModule(HMODULE module) { module_ = module; }
    // Deletes every created font and image; the registrations stay.
    void FreeAll();

    const std::wstring& FontFamily() const { return family_; }
    void SetFontFamily(const std::wstring& family);
    HFONT GdiFont() const { return gdiFont_.Get(); }

private:
    CResourceCache() = default;

    struct FontEntry {
        std::wstring family;
        int size;
        int style;
        std::unique_ptr<Gdiplus::Font> font;
        bool created = false;
        std::map<int, std::unique_ptr<Gdiplus::Font>> byDpi;  // other DPIs than 96
    };
    struct ImageEntry {
        UINT resourceId;
        int frameCount;
        std::unique_ptr<CImage> image;
        bool created = false;
    };
    struct CursorEntry {
        UINT systemId;
        bool system;
    };

    std::map<int, FontEntry> fonts_;
    std::map<int, ImageEntry> images_;
    std::map<int, CursorEntry> cursors_;
    HMODULE module_ = nullptr;
    std::wstring family_;
    base::UniqueFont gdiFont_;
};

// A copy of font with its size scaled from 96 DPI to dpi (same family, style and unit).
std::unique_ptr<Gdiplus::Font> ScaleFont(const Gdiplus::Font& font, int dpi);

// Start-up registrations (fonts 1001-1013, images 237-323, the hand cursor 1001) and their
// clean-up at exit.
class ResInitializer {
public:
    static void Initialize();
    static void Uninitialize();
};

}  // namespace layer
