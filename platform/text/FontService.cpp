// Font objects, their caches, and text measuring.

#include "platform/text/FontService.h"

#include "platform/text/FontRegistry.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace pressglint {

namespace {

constexpr std::size_t CPageBits = 8;
constexpr std::size_t CPageSize = std::size_t{1} << CPageBits;
constexpr std::size_t CPages = 0x110000 >> CPageBits;

int RoundPixels(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

int PointsToFontHeight(double points) {
    return -RoundPixels(points * CScreenPixelsPerInch / 72.0);
}

// Pixel advances of code points, filled a page of 256 code points at a time; a page, once
// published, never changes, so readers take it without the lock.
struct TFontObject::AdvanceCache {
    std::mutex Lock;
    std::array<std::atomic<const std::array<int, CPageSize>*>, CPages> Pages{};
    ~AdvanceCache() {
        for (auto& p : Pages) {
            delete p.load();
        }
    }
};

TFontObject::TFontObject(LOGFONTW lf, std::shared_ptr<const TFontFace> face, double em,
                         bool fallback, int charSet)
    : FLogFont(std::move(lf)), FFace(std::move(face)), FEm(em), FFallback(fallback),
      FCharSet(charSet), FCache(std::make_unique<AdvanceCache>()) {
    double scale = FEm / FFace->UnitsPerEm();
    FCellHeight = RoundPixels(FFace->Metrics().WinAscent * scale) +
                  RoundPixels(FFace->Metrics().WinDescent * scale);
}

TFontObject::~TFontObject() = default;

bool TFontObject::IsSyntheticBold() const {
    return FLogFont.lfWeight >= FW_SEMIBOLD && FFace->Weight() < FW_SEMIBOLD;
}

bool TFontObject::IsSyntheticItalic() const {
    return FLogFont.lfItalic && !FFace->Italic();
}

int TFontObject::GlyphAdvancePixels(std::uint32_t glyph) const {
    return RoundPixels(FFace->GlyphAdvanceUnits(glyph) * FEm / FFace->UnitsPerEm());
}

const int* TFontObject::AdvancePage(char32_t c) const {
    auto& slot = FCache->Pages[c >> CPageBits];
    const auto* page = slot.load(std::memory_order_acquire);
    if (page == nullptr) {
        std::lock_guard<std::mutex> lock(FCache->Lock);
        page = slot.load(std::memory_order_acquire);
        if (page == nullptr) {
            auto fresh = std::make_unique<std::array<int, CPageSize>>();
            char32_t base = c & ~static_cast<char32_t>(CPageSize - 1);
            for (std::size_t i = 0; i < CPageSize; ++i) {
                (*fresh)[i] =
                    GlyphAdvancePixels(FFace->GlyphIndex(base + static_cast<char32_t>(i)));
            }
            page = fresh.release();
            slot.store(page, std::memory_order_release);
        }
    }
    return page->data();
}

int TFontObject::CharAdvancePixels(char32_t c) const {
    if (c > CLastCodePoint) {
        return GlyphAdvancePixels(0);
    }
    return AdvancePage(c)[c & (CPageSize - 1)];
}

// ---- Font objects ----------------------------------------------------------------------------

namespace {

struct TFontCache {
    std::mutex Lock;
    std::map<std::tuple<int, int, int, int, int, bool, bool, bool, int, int, int, int, int,
                        std::u16string>,
             HFONT>
        Fonts;
};

TFontCache& FontCache() {
    static TFontCache cache;
    return cache;
}

constexpr std::size_t CMaxCachedFonts = 4096;
constexpr double CMaxEm = 100000;

int ClampWidth(long long width) {
    return static_cast<int>(std::min<long long>(width, std::numeric_limits<int>::max()));
}

HFONT MakeFont(const LOGFONTW& lf) {
    bool italic = lf.lfItalic;
    auto match = TFontRegistry::Instance().Resolve(lf.lfFaceName, lf.lfWeight, italic, lf.lfCharSet,
                                                   lf.lfOutPrecision == OUT_TT_ONLY_PRECIS);
    const TFontFace& face = *match.Face;
    double em = 0;
    if (lf.lfHeight < 0) {
        em = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        int cell = face.Metrics().WinAscent + face.Metrics().WinDescent;
        em = cell > 0 ? static_cast<double>(lf.lfHeight) * face.UnitsPerEm() / cell
                      : static_cast<double>(lf.lfHeight);
    }
    const auto& sets = face.CharSets();
    int charSet = lf.lfCharSet;
    if (charSet == DEFAULT_CHARSET || std::find(sets.begin(), sets.end(), charSet) == sets.end()) {
        bool ansi = std::find(sets.begin(), sets.end(), ANSI_CHARSET) != sets.end();
        charSet = face.IsSymbolEncoded() ? SYMBOL_CHARSET : ansi ? ANSI_CHARSET : sets.front();
    }
    // Beyond any size a page can show; keeps every pixel value inside an int.
    em = std::min(em, CMaxEm);
    return std::make_shared<const TFontObject>(lf, match.Face, em, match.Fallback, charSet);
}

} // namespace

HFONT CreateFontIndirectW(const LOGFONTW& lf) {
    auto key = std::make_tuple(lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation,
                               lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
                               lf.lfCharSet, lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,
                               lf.lfPitchAndFamily, lf.lfFaceName);
    auto& cache = FontCache();
    {
        std::lock_guard<std::mutex> lock(cache.Lock);
        auto it = cache.Fonts.find(key);
        if (it != cache.Fonts.end()) {
            return it->second;
        }
    }
    HFONT font = MakeFont(lf);
    std::lock_guard<std::mutex> lock(cache.Lock);
    if (cache.Fonts.size() >= CMaxCachedFonts) {
        cache.Fonts.clear(); // fonts in use stay alive through their holders
    }
    return cache.Fonts.emplace(key, font).first->second;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, bool italic,
                  bool underline, bool strikeOut, int charSet, int outPrecision, int clipPrecision,
                  int quality, int pitchAndFamily, std::u16string_view face) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    lf.lfFaceName = std::u16string(face);
    return CreateFontIndirectW(lf);
}

HFONT CreatePointFont(std::u16string_view face, double points, int weight, bool italic,
                      int charSet) {
    return CreateFontW(PointsToFontHeight(points), 0, 0, 0, weight, italic, false, false, charSet,
                       OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, face);
}

LOGFONTW FontToLogFont(const TFont& font) {
    auto has = [&](TFontStyle s) { return (font.Style & static_cast<TFontStyles>(s)) != 0; };
    LOGFONTW lf;
    lf.lfHeight = font.Height();
    lf.lfEscapement = font.Orientation;
    lf.lfOrientation = font.Orientation;
    lf.lfWeight = has(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = has(TFontStyle::fsItalic);
    lf.lfUnderline = has(TFontStyle::fsUnderline);
    lf.lfStrikeOut = has(TFontStyle::fsStrikeOut);
    lf.lfCharSet = font.Charset;
    lf.lfPitchAndFamily = font.Pitch == 1   ? VARIABLE_PITCH
                          : font.Pitch == 2 ? FIXED_PITCH
                                            : DEFAULT_PITCH;
    lf.lfFaceName = font.Name;
    return lf;
}

HFONT GetFontHandle(const TFont& font) {
    return CreateFontIndirectW(FontToLogFont(font));
}

std::shared_ptr<const TFontObject> TFont::Handle() const {
    return GetFontHandle(*this);
}

// ---- Measuring -------------------------------------------------------------------------------

TSize GetTextExtentPoint32A(const HFONT& font, std::string_view text) {
    long long width = 0;
    for (char ch : text) {
        width += font->CharAdvancePixels(AnsiCharToWide(static_cast<std::uint8_t>(ch)));
    }
    return {ClampWidth(width), font->CellHeight()};
}

namespace {

// Calls step(advance, units) for each character of a UTF-16 text: a pair is one character
// of two units, a lone surrogate measures as glyph 0.
template <typename Step>
void ForEachAdvance(const TFontObject& font, std::u16string_view text, Step step) {
    // Texts mostly keep to one page of code points: its advances are looked up once.
    const int* page = nullptr;
    char32_t pageBase = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = NextScalarValue(text, i);
        if (!c) {
            step(font.GlyphAdvancePixels(0), 1); // a lone surrogate
        } else if (*c > 0xFFFF) {
            step(font.CharAdvancePixels(*c), 2);
        } else {
            const char32_t base = *c & ~static_cast<char32_t>(CPageSize - 1);
            if (page == nullptr || base != pageBase) {
                page = font.AdvancePage(*c);
                pageBase = base;
            }
            step(page[*c & (CPageSize - 1)], 1);
        }
    }
}

} // namespace

int TextWidth(const HFONT& font, std::u16string_view text) {
    long long width = 0;
    ForEachAdvance(*font, text, [&](int advance, int) { width += advance; });
    return ClampWidth(width);
}

TSize GetTextExtentPoint32W(const HFONT& font, std::u16string_view text) {
    return {TextWidth(font, text), font->CellHeight()};
}

TSize GetTextExtentExPointW(const HFONT& font, std::u16string_view text, int maxExtent, int* fit,
                            std::vector<int>* dx) {
    long long width = 0;
    int fitting = 0;
    bool fits = maxExtent >= 0;
    if (dx != nullptr) {
        dx->clear();
        dx->reserve(text.size());
    }
    ForEachAdvance(*font, text, [&](int advance, int units) {
        width += advance;
        if (fits && width <= maxExtent) {
            fitting += units;
        } else {
            fits = false;
        }
        if (dx != nullptr) {
            dx->insert(dx->end(), static_cast<std::size_t>(units), ClampWidth(width));
        }
    });
    if (fit != nullptr) {
        *fit = fitting;
    }
    return {ClampWidth(width), font->CellHeight()};
}

// ---- Installed faces -------------------------------------------------------------------------

std::vector<TInstalledFaceInfo> InstalledFaces() {
    return TFontRegistry::Instance().Faces();
}

std::vector<std::u16string> InstalledFontNames() {
    return TFontRegistry::Instance().Names();
}

bool IsFontInstalled(std::u16string_view name) {
    return !TFontRegistry::Instance().ResolveFamily(name).empty();
}

std::u16string DefaultFontName() {
    return u"Arial";
}

std::u16string FallbackFamilyName() {
    return u"Liberation Sans";
}

std::u16string ResolveFamilyName(std::u16string_view name) {
    return TFontRegistry::Instance().ResolveFamily(name);
}

int AddFontFile(const std::string& path) {
    int added = TFontRegistry::Instance().AddFile(path);
    auto& cache = FontCache();
    std::lock_guard<std::mutex> lock(cache.Lock);
    cache.Fonts.clear(); // names that fell back before may be served now
    return added;
}

} // namespace pressglint
