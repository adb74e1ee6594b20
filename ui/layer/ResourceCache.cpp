/*
 * Keeps fonts, images and cursors registered under integer ids, and builds each GDI+ font or image
 * only when it is first requested. Start-up picks the first preferred font family that is
 * installed and stores it with a GDI font. It then registers the fixed font, image and cursor
 * tables under that family. Fonts for other DPIs are scaled copies held in each entry. Pointers
 * stay valid until FreeAll, which deletes every created object but keeps the registrations, so
 * objects are created again on demand.
 */
#include "ui/layer/ResourceCache.h"

#include <cwchar>

#include "base/WindowsVersion.h"
#include "ui/layer/Dpi.h"

namespace layer {

const FontFamilyCandidate kFontFamilyCandidates[6] = {
    {L"微软雅黑", 0x01}, {L"Microsoft YaHei", 0x02}, {L"Microsoft YaHei UI", 0x04},
    {L"宋体", 0x08},     {L"新細明體", 0x10},        {L"Tahoma", 0x20},
};

// The table's order decides: with bits 0x02 and 0x08 present, the second entry wins.
std::wstring ChooseFontFamily(unsigned presentBits) {
    for (const FontFamilyCandidate& candidate : kFontFamilyCandidates)
        if (presentBits & candidate.bit) return candidate.name;
    return std::wstring();
}

namespace {

// The union of the six candidate bits, 0x01 through 0x20.
constexpr unsigned kAllFamilies = 0x3F;

int CALLBACK NoteFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    unsigned& found = *reinterpret_cast<unsigned*>(param);
    for (const FontFamilyCandidate& candidate : kFontFamilyCandidates)
        if (_wcsicmp(font->lfFaceName, candidate.name) == 0) found |= candidate.bit;
    // Returning 0 ends the enumeration once every candidate has been seen; any other family lets
    // it go on.
    return found == kAllFamilies ? 0 : 1;
}

}  // namespace

unsigned FindInstalledFontFamilies() {
    // Before Windows 6 nothing is enumerated, and only the 0x08 candidate counts as present.
    if (base::KernelWindowsVersion().major <= 5) return 0x08;
    unsigned found = 0;
    base::ScopedGetDC screen(nullptr);
    ::EnumFontFamiliesW(screen.Get(), nullptr, &NoteFamily, reinterpret_cast<LPARAM>(&found));
    return found;
}

CResourceCache& CResourceCache::Instance() {
    static CResourceCache* cache = new CResourceCache;  // never deleted: lives for the process
    return *cache;
}

int CResourceCache::RegisterFont(int id, const std::wstring& family, int sizePixels, int style) {
    // The count check keeps a second registration from replacing an entry whose font may already
    // be handed out.
    if (fonts_.count(id)) return 0;
    FontEntry& entry = fonts_[id];
    entry.family = family;
    entry.size = sizePixels;
    entry.style = style;
    return 1;
}

int CResourceCache::RegisterImage(int id, UINT resourceId, int frameCount) {
    if (images_.count(id)) return 0;
    ImageEntry& entry = images_[id];
    entry.resourceId = resourceId;
    entry.frameCount = frameCount;
    return 1;
}

int CResourceCache::RegisterCursor(int id, UINT systemCursorId) {
    if (cursors_.count(id)) return 0;
    cursors_[id] = {systemCursorId, true};
    return 1;
}

Gdiplus::Font* CResourceCache::GetFont(int id) {
    auto it = fonts_.find(id);
    if (id == -1 || it == fonts_.end()) return nullptr;
    FontEntry& entry = it->second;
    if (!entry.created) {
        entry.font.reset(new Gdiplus::Font(entry.family.c_str(), static_cast<Gdiplus::REAL>(entry.size), entry.style,
                                           Gdiplus::UnitPixel));
        entry.created = true;
    }
    return entry.font.get();
}

Gdiplus::Font* CResourceCache::GetFont(int id, int dpi) {
    Gdiplus::Font* font = GetFont(id);
    if (!font || dpi == kLogicalDpi) return font;
    // The entry exists because GetFont answered non-null. Each DPI gets its own scaled font,
    // created once and kept until FreeAll.
    std::unique_ptr<Gdiplus::Font>& scaled = fonts_[id].byDpi[dpi];
    if (!scaled) scaled = ScaleFont(*font, dpi);
    return scaled.get();
}

Gdiplus::Font* CResourceCache::FontForDpi(Gdiplus::Font* font, int dpi) {
    if (!font || dpi == kLogicalDpi) return font;
    // Only base fonts are compared, so a pointer to a font that is already scaled matches no entry
    // and answers null.
    for (auto& entry : fonts_)
        if (entry.second.font.get() == font) return GetFont(entry.first, dpi);
    return nullptr;
}

std::unique_ptr<Gdiplus::Font> ScaleFont(const Gdiplus::Font& font, int dpi) {
    Gdiplus::FontFamily family;
    font.GetFamily(&family);
    // For example, 14 pixels at 144 DPI gives 14 * 144 / 96 = 21 pixels.
    const Gdiplus::REAL size = font.GetSize() * static_cast<Gdiplus::REAL>(dpi) / kLogicalDpi;
    return std::unique_ptr<Gdiplus::Font>(new Gdiplus::Font(&family, size, font.GetStyle(), font.GetUnit()));
}

CImage* CResourceCache::GetImage(int id) {
    auto it = images_.find(id);
    if (id == -1 || it == images_.end()) return nullptr;
    ImageEntry& entry = it->second;
    if (!entry.created) {
        const HMODULE module = module_ ? module_ : ::GetModuleHandleW(nullptr);
        entry.image.reset(new CImage(entry.frameCount));
        // The 200 % picture is looked for only when the base one loaded; image 305 looks for
        // resource 2305. created is set either way, so a failed load is not retried before
        // FreeAll.
        if (entry.image->LoadFromResource(entry.resourceId, module))
            entry.image->LoadDoubleFromResource(entry.resourceId + kDoubleArtworkOffset, module);
        entry.created = true;
    }
    return entry.image.get();
}

HCURSOR CResourceCache::GetCursor(int id) {
    auto it = cursors_.find(id);
    if (it == cursors_.end()) return nullptr;
    // A null instance makes LoadCursorW load the shared system cursor, so nothing is kept or freed
    // here.
    return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(it->second.systemId));
}

void CResourceCache::FreeAll() {
    for (auto& font : fonts_) {
        // Every pointer handed out by GetFont, FontForDpi or GetImage dangles after this; the next
        // request creates a fresh object.
        font.second.byDpi.clear();
        font.second.font.reset();
        font.second.created = false;
    }
    for (auto& image : images_) {
        image.second.image.reset();
        image.second.created = false;
    }
}

void CResourceCache::SetFontFamily(const std::wstring& family) {
    family_ = family;
    LOGFONTW logFont = {};
    logFont.lfHeight = -12;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = GB2312_CHARSET;
    logFont.lfPitchAndFamily = FF_SWISS;
    // The LOGFONTW was zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
    // stays terminated. The negative height asks for a character height of 12 units.
    wcsncpy(logFont.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    gdiFont_.Reset(::CreateFontIndirectW(&logFont));
}

void ResInitializer::Initialize() {
    // Runs once per process. Uninitialize does not reset done, so later calls neither register
    // again nor change the family.
    static bool done = false;
    if (done) return;
    done = true;

    CResourceCache& cache = CResourceCache::Instance();
    cache.SetFontFamily(ChooseFontFamily(FindInstalledFontFamilies()));
    const std::wstring& family = cache.FontFamily();

    struct FontSpec {
        int id, size, style;
    };
    static const FontSpec kFonts[] = {
        {kFont8, 8, 0},       {kFont9, 9, 0},   {kFont12, 12, 0},          {kFont12Underline, 12, 4},
        {kFont12Bold, 12, 1}, {kFont14, 14, 0}, {kFont14Underline, 14, 4}, {kFont14Bold, 14, 1},
        {kFont15Bold, 15, 1}, {kFont17, 17, 0}, {kFont16, 16, 0},          {kFont18, 18, 0},
        {kFont22, 22, 0},
    };
    for (const FontSpec& font : kFonts) cache.RegisterFont(font.id, family, font.size, font.style);

    struct ImageSpec {
        int id, frames;
    };
    static const ImageSpec kImages[] = {
        {237, 3},  {238, 3}, {239, 8},  {240, 8}, {241, 3},  {242, 3}, {244, 1}, {245, 8}, {246, 1}, {247, 1},
        {248, 1},  {252, 1}, {254, 3},  {255, 3}, {257, 1},  {258, 1}, {259, 1}, {260, 3}, {261, 1}, {262, 8},
        {263, 50}, {264, 1}, {265, 16}, {266, 1}, {267, 20}, {268, 1}, {300, 1}, {301, 3}, {302, 3}, {304, 3},
        {305, 1},  {306, 1}, {307, 3},  {308, 8}, {309, 8},  {310, 8}, {311, 8}, {312, 1}, {313, 1}, {314, 1},
        {315, 1},  {316, 3}, {319, 1},  {320, 1}, {321, 1},  {322, 1}, {323, 3},
    };
    // Each image's resource id equals its cache id.
    for (const ImageSpec& image : kImages) cache.RegisterImage(image.id, static_cast<UINT>(image.id), image.frames);

    cache.RegisterCursor(kCursorHand, 32649);  // IDC_HAND
}

void ResInitializer::Uninitialize() { CResourceCache::Instance().FreeAll(); }

}  // namespace layer
