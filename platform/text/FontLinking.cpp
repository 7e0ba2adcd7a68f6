#include "platform/text/FontLinking.h"

#include "platform/text/FontRegistry.h"
#include "platform/text/Unicode.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace pressglint {

namespace {

struct TCodePage {
    std::uint32_t Bit;
    const char* Converter;  ///< ICU converter whose round-trip set the code page encodes
    const char16_t* Sample; ///< letters that a face must have to cover it (double-byte pages)
};

// Johab (1361) holds the same Hangul and Hanja as the Unified Hangul Code.
constexpr std::array<TCodePage, 15> CCodePages{{
    {cpb1252, "windows-1252", nullptr},
    {cpb1250, "windows-1250", nullptr},
    {cpb1251, "windows-1251", nullptr},
    {cpb1253, "windows-1253", nullptr},
    {cpb1254, "windows-1254", nullptr},
    {cpb1255, "windows-1255", nullptr},
    {cpb1256, "windows-1256", nullptr},
    {cpb1257, "windows-1257", nullptr},
    {cpb1258, "windows-1258", nullptr},
    {cpb874, "windows-874", nullptr},
    {cpb932, "windows-932", u"\u3042\u3044\u3046\u30A2\u30A4\u30A6\u65E5\u672C\u8A9E"},
    {cpb936, "windows-936", u"\u4E2D\u6587\u7B80\u4F53\u7684\u662F\u6211"},
    {cpb949, "windows-949", u"\uAC00\uB098\uB2E4\uD55C\uAD6D\uC5B4"},
    {cpb950, "windows-950", u"\u4E2D\u6587\u7E41\u9AD4\u7684\u662F\u6211"},
    {cpb1361, "windows-949", u"\uAC00\uB098\uB2E4\uD55C\uAD6D\uC5B4"},
}};

/// Round-trip sets of the code pages, built once.
struct TCodePageSets {
    std::array<USet*, CCodePages.size()> Sets{};
    std::vector<std::uint32_t> Bmp; ///< code-page mask of every BMP character
    std::array<std::u32string, CCodePages.size()> Samples;

    TCodePageSets() {
        Bmp.assign(0x10000, 0);
        for (std::size_t k = 0; k < CCodePages.size(); ++k) {
            UErrorCode status = U_ZERO_ERROR;
            UConverter* converter = ucnv_open(CCodePages[k].Converter, &status);
            Sets[k] = uset_openEmpty();
            if (U_FAILURE(status)) {
                continue;
            }
            ucnv_getUnicodeSet(converter, Sets[k], UCNV_ROUNDTRIP_SET, &status);
            const int ranges = uset_getItemCount(Sets[k]);
            for (int r = 0; r < ranges; ++r) {
                UChar32 first = 0, last = 0;
                UErrorCode itemStatus = U_ZERO_ERROR;
                if (uset_getItem(Sets[k], r, &first, &last, nullptr, 0, &itemStatus) != 0) {
                    continue; // a string item, not a range
                }
                for (UChar32 c = first; c <= last && c < 0x10000; ++c) {
                    Bmp[static_cast<std::size_t>(c)] |= CCodePages[k].Bit;
                }
            }
            if (CCodePages[k].Sample) {
                for (const char16_t* p = CCodePages[k].Sample; *p; ++p) {
                    Samples[k].push_back(*p);
                }
            } else {
                // The letters of the upper half of a single-byte code page.
                for (int byte = 0x80; byte <= 0xFF; ++byte) {
                    const char in = static_cast<char>(byte);
                    UChar out[4] = {};
                    UErrorCode convStatus = U_ZERO_ERROR;
                    const int n = ucnv_toUChars(converter, out, 4, &in, 1, &convStatus);
                    if (U_SUCCESS(convStatus) && n == 1 && u_isalpha(out[0])) {
                        Samples[k].push_back(out[0]);
                    }
                }
            }
            ucnv_close(converter);
        }
    }
    ~TCodePageSets() {
        for (USet* s : Sets) {
            uset_close(s);
        }
    }
    TCodePageSets(const TCodePageSets&) = delete;
    TCodePageSets& operator=(const TCodePageSets&) = delete;
};

const TCodePageSets& CodePageSets() {
    static const TCodePageSets sets;
    return sets;
}

std::uint32_t ReadU32(const std::string& t, std::size_t at) {
    if (at + 4 > t.size()) {
        return 0;
    }
    const auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(t[i]));
    };
    return b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
}

std::mutex& FontconfigMutex() {
    static std::mutex m;
    return m;
}

/// The font service's own configuration, so that linking chooses among the faces the service
/// serves (fonts-wine's among them) and no environment changes them.
FcConfig* Config() {
    return FontServiceConfig();
}

bool IsTrueTypeFormat(FcPattern* font) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) {
        return false;
    }
    return std::string_view(reinterpret_cast<const char*>(format)) == "TrueType";
}

std::u16string FamilyOf(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) {
        return {};
    }
    return Utf8ToUtf16Replacing(reinterpret_cast<const char*>(family));
}

void AddStyle(FcPattern* pattern, bool bold, bool italic) {
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
}

/// The characters of `text` that a face must show: not spaces, controls or default-ignorable
/// characters.
std::u32string VisibleCharacters(std::u16string_view text) {
    std::u32string chars;
    const auto length = static_cast<int>(text.size());
    int i = 0;
    while (i < length) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        if (c > 0x20 && !u_isUWhiteSpace(c) && !u_iscntrl(c) &&
            !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            chars.push_back(static_cast<char32_t>(c));
        }
    }
    return chars;
}

/// The best installed TrueType face that has every character of `wanted`.
std::optional<std::u16string> BestFace(const std::u32string& wanted, std::u16string_view like,
                                       bool bold, bool italic) {
    std::lock_guard lock(FontconfigMutex());
    FcConfig* config = Config();
    FcCharSet* chars = FcCharSetCreate();
    for (char32_t c : wanted) {
        FcCharSetAddChar(chars, c);
    }
    FcPattern* pattern = FcPatternCreate();
    if (!like.empty()) {
        const std::string family = Utf16ToUtf8(like);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    AddStyle(pattern, bold, italic);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    std::optional<std::u16string> best;
    for (int i = 0; fonts && i < fonts->nfont && !best; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* has = nullptr;
        if (!IsTrueTypeFormat(font) ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetIsSubset(chars, has)) {
            continue;
        }
        auto family = FamilyOf(font);
        if (!family.empty()) {
            best = std::move(family);
        }
    }
    if (fonts) {
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    FcCharSetDestroy(chars);
    return best;
}

} // namespace

std::uint32_t CharCodePages(char32_t c) {
    const auto& sets = CodePageSets();
    if (c < 0x10000) {
        return sets.Bmp[c];
    }
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < CCodePages.size(); ++k) {
        if (uset_contains(sets.Sets[k], static_cast<UChar32>(c))) {
            mask |= CCodePages[k].Bit;
        }
    }
    return mask;
}

TStrCodePages StrCodePages(std::u16string_view text, std::uint32_t priority) {
    TStrCodePages result;
    std::uint32_t mask = CAllCodePages;
    const auto length = static_cast<int>(text.size());
    int i = 0;
    while (i < length) {
        const int at = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, length, c);
        const std::uint32_t pages = CharCodePages(static_cast<char32_t>(c));
        if ((mask & pages) == 0) {
            if (at == 0) {
                mask = 0;
                result.Count = static_cast<std::size_t>(i);
            }
            break;
        }
        mask &= pages;
        result.Count = static_cast<std::size_t>(i);
    }
    if ((mask & priority) != 0) {
        mask &= priority;
    }
    result.CodePages = text.empty() ? 0 : mask;
    return result;
}

std::uint32_t FaceCodePages(const TShapingFace& face) {
    const std::string os2 = face.Table("OS/2");
    if (os2.size() >= 86 && ReadU32(os2, 0) >> 16 >= 1) {
        return ReadU32(os2, 78);
    }
    const auto& sets = CodePageSets();
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < CCodePages.size(); ++k) {
        const auto& sample = sets.Samples[k];
        bool all = !sample.empty();
        for (char32_t c : sample) {
            all = all && face.GlyphOf(c) != 0;
        }
        if (all) {
            mask |= CCodePages[k].Bit;
        }
    }
    return mask;
}

bool FaceCoversBasicLatin(const TShapingFace& face) {
    const std::string os2 = face.Table("OS/2");
    if (os2.size() >= 46) {
        return (ReadU32(os2, 42) & 1u) != 0;
    }
    for (char32_t c = 'A'; c <= 'z'; ++c) {
        if ((c <= 'Z' || c >= 'a') && face.GlyphOf(c) == 0) {
            return false;
        }
    }
    return true;
}

bool InstalledFaceHasCharacters(std::u16string_view text) {
    std::u32string wanted = VisibleCharacters(text);
    // A lone surrogate is U+FFFD, as the shaper reads it.
    for (char32_t& c : wanted) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
    }
    if (wanted.empty()) {
        return true;
    }
    std::lock_guard lock(FontconfigMutex());
    FcConfig* config = Config();
    // The configuration's own sets, read in place.
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(config, which);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            FcBool scalable = FcFalse;
            FcCharSet* has = nullptr;
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch) {
                continue;
            }
            if (std::all_of(wanted.begin(), wanted.end(),
                            [has](char32_t c) { return FcCharSetHasChar(has, c) != FcFalse; })) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::u16string> MapFont(std::uint32_t codePages, std::u16string_view text,
                                      std::u16string_view likeFamily, bool bold, bool italic) {
    const std::u32string textChars = VisibleCharacters(text);
    std::u32string sample;
    if (codePages != 0) {
        const auto& sets = CodePageSets();
        for (std::size_t k = 0; k < CCodePages.size(); ++k) {
            if ((codePages & CCodePages[k].Bit) != 0) {
                sample = sets.Samples[k];
                break;
            }
        }
    }
    if (textChars.empty() && sample.empty()) {
        return std::nullopt;
    }
    if (auto face = BestFace(sample + textChars, likeFamily, bold, italic)) {
        return face;
    }
    // No face has both: the text's own characters count first.
    if (!textChars.empty() && !sample.empty()) {
        if (auto face = BestFace(textChars, likeFamily, bold, italic)) {
            return face;
        }
    }
    return sample.empty() || textChars.empty() ? std::nullopt
                                               : BestFace(sample, likeFamily, bold, italic);
}

std::optional<TInstalledFace> LocateInstalledFace(std::u16string_view family, bool bold,
                                                  bool italic) {
    if (family.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(FontconfigMutex());
    FcConfig* config = Config();
    const std::string name = Utf16ToUtf8(family);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_WEIGHT,
                                            FC_SLANT, FC_WIDTH, nullptr);
    FcPattern* byFamily = FcPatternCreate();
    FcPatternAddString(byFamily, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcFontSet* faces = FcFontList(config, byFamily, objects);
    std::optional<TInstalledFace> best;
    int bestScore = 0;
    for (int i = 0; faces && i < faces->nfont; ++i) {
        FcPattern* font = faces->fonts[i];
        FcChar8* file = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        double width = FC_WIDTH_NORMAL;
        FcPatternGetDouble(font, FC_WIDTH, 0, &width);
        const bool isBold = weight >= FC_WEIGHT_DEMIBOLD;
        const bool isItalic = slant != FC_SLANT_ROMAN;
        // Style first, then the weight nearest to regular or bold, then TrueType outlines and
        // the width nearest to normal (as the font service chooses: "DejaVu Sans" is not its
        // condensed face).
        const int score = (isBold == bold ? 4000 : 0) + (isItalic == italic ? 2000 : 0) -
                          std::abs(weight - (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                          (IsTrueTypeFormat(font) ? 100 : 0) - (index >> 16 ? 50 : 0) -
                          static_cast<int>(std::abs(width - FC_WIDTH_NORMAL));
        if (!best || score > bestScore) {
            best = TInstalledFace{reinterpret_cast<const char*>(file),
                                  static_cast<unsigned>(index & 0xFFFF), FamilyOf(font),
                                  IsTrueTypeFormat(font)};
            bestScore = score;
        }
    }
    if (faces) {
        FcFontSetDestroy(faces);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(byFamily);
    return best;
}

} // namespace pressglint
