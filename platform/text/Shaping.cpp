#include "platform/text/Shaping.h"

#include "platform/Narrow.h"
#include "platform/text/Unicode.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>

namespace pressglint {

namespace {

bool IsComplexScript(UScriptCode script) {
    switch (script) {
    case USCRIPT_ARABIC:
    case USCRIPT_HEBREW:
    case USCRIPT_SYRIAC:
    case USCRIPT_THAANA:
    case USCRIPT_NKO:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_TIBETAN:
    case USCRIPT_MYANMAR:
    case USCRIPT_KHMER:
    case USCRIPT_MONGOLIAN:
    case USCRIPT_BALINESE:
    case USCRIPT_JAVANESE:
    case USCRIPT_SUNDANESE:
    case USCRIPT_LANNA:
    case USCRIPT_NEW_TAI_LUE:
    case USCRIPT_BUGINESE:
    case USCRIPT_LIMBU:
    case USCRIPT_TAI_LE:
    case USCRIPT_CHAM:
    case USCRIPT_MANDAIC:
    case USCRIPT_SAMARITAN:
    case USCRIPT_ADLAM:
    case USCRIPT_ETHIOPIC:
        return true;
    default:
        return false;
    }
}

bool IsComplexCharacter(UChar32 c) {
    if (c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069)) {
        return true; // joiners and directional controls
    }
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
        category == U_ENCLOSING_MARK) {
        return true;
    }
    const auto direction = u_charDirection(c);
    if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    return IsComplexScript(uscript_getScript(c, &status));
}

/// Characters of no script of their own, which join the item around them: spaces,
/// punctuation, symbols, marks, and unassigned code points.
bool IsNeutralScript(UScriptCode s) {
    return s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_INVALID_CODE ||
           s == USCRIPT_UNKNOWN;
}

/// Appends the script items of [start, end) at `level`.
void SplitByScript(std::u16string_view text, int start, int end, std::uint8_t level,
                   std::vector<TScriptItem>& items) {
    int runStart = start;
    UScriptCode runScript = USCRIPT_COMMON;
    int i = start;
    while (i < end) {
        const int at = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, end, c);
        UScriptCode s = USCRIPT_COMMON;
        if (c < 0x80) {
            s = (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? USCRIPT_LATIN : USCRIPT_COMMON;
        } else {
            UErrorCode status = U_ZERO_ERROR;
            s = uscript_getScript(c, &status);
        }
        if (IsNeutralScript(s) || s == runScript) {
            continue;
        }
        if (IsNeutralScript(runScript)) {
            runScript = s; // leading neutral characters join the first real script
            continue;
        }
        items.push_back(TScriptItem{runStart, at, level, uscript_getShortName(runScript)});
        runStart = at;
        runScript = s;
    }
    if (runStart < end) {
        items.push_back(TScriptItem{runStart, end, level, uscript_getShortName(runScript)});
    }
}

struct THbBuffer {
    hb_buffer_t* Buffer = hb_buffer_create();
    ~THbBuffer() { hb_buffer_destroy(Buffer); }
    THbBuffer() = default;
    THbBuffer(const THbBuffer&) = delete;
    THbBuffer& operator=(const THbBuffer&) = delete;
};

} // namespace

TItemization ItemizeText(std::u16string_view text, bool rightToLeftBase) {
    TItemization result;
    if (text.empty()) {
        return result;
    }
    const int length = narrow<int>(text.size());
    const UBiDiLevel paraLevel = rightToLeftBase ? 1 : 0;
    // Left to right with no character from the Hebrew block on (where the right-to-left
    // scripts and the explicit directional marks live): one level, no bidi pass.
    if (!rightToLeftBase &&
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x0590; })) {
        SplitByScript(text, 0, length, 0, result.Items);
        result.VisualOrder.resize(result.Items.size());
        for (std::size_t k = 0; k < result.Items.size(); ++k) {
            result.VisualOrder[k] = static_cast<int>(k);
        }
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(length, 0, &status);
    ubidi_setPara(bidi, text.data(), length, paraLevel, nullptr, &status);
    if (U_FAILURE(status)) {
        ubidi_close(bidi);
        SplitByScript(text, 0, length, paraLevel, result.Items);
    } else {
        int pos = 0;
        while (pos < length) {
            int limit = length;
            UBiDiLevel level = 0;
            ubidi_getLogicalRun(bidi, pos, &limit, &level);
            if (limit <= pos) {
                limit = length;
            }
            SplitByScript(text, pos, limit, level, result.Items);
            pos = limit;
        }
        ubidi_close(bidi);
    }
    // An item of spaces, digits or punctuation only takes the script of the text before it (or
    // after it, at the start).
    const std::string common = uscript_getShortName(USCRIPT_COMMON);
    for (std::size_t k = 0; k < result.Items.size(); ++k) {
        if (result.Items[k].Script != common) {
            continue;
        }
        for (std::size_t j = k; j-- > 0;) {
            if (result.Items[j].Script != common) {
                result.Items[k].Script = result.Items[j].Script;
                break;
            }
        }
        for (std::size_t j = k + 1; j < result.Items.size() && result.Items[k].Script == common;
             ++j) {
            if (result.Items[j].Script != common) {
                result.Items[k].Script = result.Items[j].Script;
            }
        }
    }
    std::vector<UBiDiLevel> levels;
    levels.reserve(result.Items.size());
    for (const auto& item : result.Items) {
        levels.push_back(item.Level);
    }
    result.VisualOrder.assign(result.Items.size(), 0);
    ubidi_reorderVisual(levels.data(), narrow<int>(levels.size()), result.VisualOrder.data());
    return result;
}

bool NeedsComplexProcessing(std::u16string_view text) {
    // Below the combining marks (U+0300) nothing needs complex processing.
    return AnyCodePoint(text, [](char32_t c) {
        return c >= 0x0300 && IsComplexCharacter(static_cast<UChar32>(c));
    });
}

bool IsIgnorableCharacter(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

std::vector<TTextCluster> TextClusters(std::u16string_view text, std::size_t start,
                                       std::size_t end) {
    std::vector<TTextCluster> clusters;
    const int limit = narrow<int>(std::min(end, text.size()));
    const auto attaches = [](UChar32 c) {
        const auto category = u_charType(c);
        return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
               category == U_ENCLOSING_MARK || u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR) ||
               u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) || (c >= 0xE0020 && c <= 0xE007F);
    };
    int i = narrow<int>(start);
    while (i < limit) {
        TTextCluster cluster;
        cluster.Start = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U16_NEXT(text.data(), i, limit, c);
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        cluster.Neutral = IsNeutralScript(script);
        while (i < limit) {
            int next = i;
            UChar32 d = 0;
            U16_NEXT(text.data(), next, limit, d);
            if (d == 0x200D && next < limit) {
                U16_NEXT(text.data(), next, limit, d); // the joiner and what it joins
            } else if (!attaches(d)) {
                break;
            }
            i = next;
        }
        cluster.End = static_cast<std::size_t>(i);
        clusters.push_back(cluster);
    }
    return clusters;
}

struct TShapingFace::TImpl {
    std::string Data;
    hb_blob_t* Blob = nullptr;
    hb_face_t* Face = nullptr;
    hb_font_t* Font = nullptr;
    unsigned Upem = 1000;
    ~TImpl() {
        hb_font_destroy(Font);
        hb_face_destroy(Face);
        hb_blob_destroy(Blob);
    }
};

TShapingFace::TShapingFace(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}
TShapingFace::~TShapingFace() = default;

std::shared_ptr<TShapingFace> TShapingFace::FromData(std::string data, unsigned faceIndex) {
    if (data.empty() || data.size() > 0x7FFFFFFFu) {
        return nullptr;
    }
    auto impl = std::make_unique<TImpl>();
    impl->Data = std::move(data);
    impl->Blob = hb_blob_create(impl->Data.data(), static_cast<unsigned>(impl->Data.size()),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (faceIndex >= hb_face_count(impl->Blob)) {
        return nullptr;
    }
    impl->Face = hb_face_create(impl->Blob, faceIndex);
    if (hb_face_get_glyph_count(impl->Face) == 0) {
        return nullptr;
    }
    impl->Upem = std::max(1u, hb_face_get_upem(impl->Face));
    impl->Font = hb_font_create(impl->Face);
    hb_font_set_scale(impl->Font, static_cast<int>(impl->Upem), static_cast<int>(impl->Upem));
    return std::shared_ptr<TShapingFace>(new TShapingFace(std::move(impl)));
}

unsigned TShapingFace::UnitsPerEm() const {
    return FImpl->Upem;
}

unsigned TShapingFace::GlyphCount() const {
    return hb_face_get_glyph_count(FImpl->Face);
}

std::uint32_t TShapingFace::GlyphOf(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(FImpl->Font, c, &glyph) ? glyph : 0;
}

std::string TShapingFace::Table(std::string_view tag) const {
    if (tag.size() != 4) {
        return {};
    }
    hb_blob_t* blob = hb_face_reference_table(FImpl->Face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    std::string result = bytes ? std::string(bytes, length) : std::string();
    hb_blob_destroy(blob);
    return result;
}

bool TShapingFace::HasTrueTypeOutlines() const {
    return hb_face_get_table_tags(FImpl->Face, 0, nullptr, nullptr) > 0 && !Table("glyf").empty() &&
           !Table("loca").empty();
}

std::vector<std::uint32_t> GlyphFormsOf(const TShapingFace& face, char32_t c) {
    std::vector<std::uint32_t> result;
    const std::uint32_t nominal = face.GlyphOf(c);
    if (nominal == 0) {
        return result;
    }
    const auto& impl = face.Impl();
    hb_set_t* glyphs = hb_set_create();
    hb_set_add(glyphs, nominal);
    // Every lookup on its own, also those that only a contextual lookup calls: what a
    // substitution of the glyph alone gives, to a fixed point. Ligatures need their other
    // components and contextual lookups their context, neither of which is in the set.
    const unsigned lookups = hb_ot_layout_table_get_lookup_count(impl.Face, HB_OT_TAG_GSUB);
    for (unsigned before = 0; before != hb_set_get_population(glyphs);) {
        before = hb_set_get_population(glyphs);
        for (unsigned l = 0; l < lookups; ++l) {
            hb_ot_layout_lookup_substitute_closure(impl.Face, l, glyphs);
        }
    }
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(glyphs, &g);) {
        result.push_back(g);
    }
    hb_set_destroy(glyphs);
    return result;
}

std::u32string DecompositionOf(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString decomposed;
    if (U_FAILURE(status) || !nfkd->getDecomposition(static_cast<UChar32>(c), decomposed)) {
        return std::u32string(1, c);
    }
    std::u32string result;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 cp = decomposed.char32At(i);
        result += static_cast<char32_t>(cp);
        i += U16_LENGTH(cp);
    }
    return result;
}

TShapedRun ShapeRun(const TShapingFace& face, std::u16string_view text, std::size_t start,
                    std::size_t length, const TScriptItem& item, double pixelsPerEm,
                    TShapingStyle style) {
    TShapedRun run;
    start = std::min(start, text.size());
    length = std::min(length, text.size() - start);
    if (length == 0) {
        return run;
    }
    const auto& impl = face.Impl();
    THbBuffer buffer;
    hb_buffer_add_utf16(buffer.Buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                        narrow<int>(text.size()), narrow<unsigned>(start), narrow<int>(length));
    hb_buffer_set_direction(buffer.Buffer,
                            item.IsRightToLeft() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.Buffer, hb_script_from_string(item.Script.c_str(), -1));
    hb_buffer_set_cluster_level(buffer.Buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // Plain: no kerning, so a glyph's advance never depends on its neighbours (the width a
    // font gives it). Typographic: kerning and standard ligatures, the writer placing each
    // glyph where its shaped advances put it.
    const unsigned on = style == TShapingStyle::ssTypographic ? 1 : 0;
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), on, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(impl.Font, buffer.Buffer, features, on + 1);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.Buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.Buffer, &count);
    const double scale = pixelsPerEm / impl.Upem;
    const auto px = [scale](double units) {
        return static_cast<std::int32_t>(std::lround(units * scale));
    };
    const bool hasGdef = hb_ot_layout_has_glyph_classes(impl.Face) != 0;

    run.Glyphs.resize(count);
    // Cluster starts (character index relative to the run) of every glyph.
    std::vector<std::size_t> clusters(count);
    for (unsigned g = 0; g < count; ++g) {
        auto& glyph = run.Glyphs[g];
        const std::size_t cluster =
            std::clamp<std::size_t>(infos[g].cluster, start, start + length - 1) - start;
        clusters[g] = cluster;
        glyph.Id = static_cast<std::uint16_t>(infos[g].codepoint);
        if (infos[g].codepoint == 0) {
            run.HasMissingGlyph = true;
        }
        glyph.Advance = px(positions[g].x_advance);
        glyph.XOffset = px(positions[g].x_offset);
        glyph.YOffset = px(positions[g].y_offset);
        hb_glyph_extents_t extents{};
        if (hb_font_get_glyph_extents(impl.Font, infos[g].codepoint, &extents) &&
            extents.width >= 0) {
            glyph.A = px(extents.x_bearing);
            glyph.B = static_cast<std::uint32_t>(px(extents.width));
        }
        glyph.C = glyph.Advance - glyph.A - static_cast<std::int32_t>(glyph.B);
        glyph.ClusterStart = g == 0 || clusters[g - 1] != cluster;
        bool mark = hasGdef && hb_ot_layout_get_glyph_class(impl.Face, infos[g].codepoint) ==
                                   HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        if (!hasGdef && !glyph.ClusterStart) {
            const auto category = u_charType(text[start + cluster]);
            mark = category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK;
        }
        glyph.Diacritic = mark;
        glyph.ZeroWidth = glyph.Advance == 0;
    }

    // Each character belongs to the cluster of the nearest cluster start at or before it; its
    // entry is the first glyph (in glyph order) of that cluster.
    std::vector<int> firstGlyphOfCluster(length, -1);
    for (unsigned g = 0; g < count; ++g) {
        int& first = firstGlyphOfCluster[clusters[g]];
        if (first < 0) {
            first = static_cast<int>(g);
        }
    }
    run.LogClust.assign(length, 0);
    int current = 0;
    for (std::size_t c = 0; c < length; ++c) {
        if (firstGlyphOfCluster[c] >= 0) {
            current = firstGlyphOfCluster[c];
        } else if (c == 0 && count > 0) {
            current = item.IsRightToLeft() ? static_cast<int>(count) - 1 : 0;
        }
        run.LogClust[c] = static_cast<std::uint16_t>(current);
    }
    return run;
}

} // namespace pressglint
