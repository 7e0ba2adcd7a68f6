// TzkExtMemStream, and what a TzkPDFFont records while the pages are written: the characters
// of simple runs, the glyphs of glyph runs with their widths and the text each stands for.

#include "pdf/zkPDFFont3.h"

#include "pdf/zkDocUsp10.h"
#include "platform/Narrow.h"
#include "platform/text/Shaping.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace pressglint {

// --- TzkExtMemStream ------------------------------------------------------------------------

std::uint8_t TzkExtMemStream::ReadByte() {
    std::uint8_t b = 0;
    ReadBuffer(&b, 1);
    return b;
}

std::uint16_t TzkExtMemStream::ReadUShort() {
    std::uint8_t b[2];
    ReadBuffer(b, 2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::int16_t TzkExtMemStream::ReadShort() {
    return static_cast<std::int16_t>(ReadUShort());
}

std::uint32_t TzkExtMemStream::ReadULong() {
    std::uint8_t b[4];
    ReadBuffer(b, 4);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

std::int32_t TzkExtMemStream::ReadLong() {
    return static_cast<std::int32_t>(ReadULong());
}

std::string TzkExtMemStream::ReadString(std::size_t n) {
    std::string s(n, '\0');
    if (n > 0) {
        ReadBuffer(s.data(), n);
    }
    return s;
}

std::vector<std::uint8_t> TzkExtMemStream::ReadByteArray(std::size_t n) {
    if (std::int64_t(n) > Size() - Position()) {
        throw EStreamError("Stream read error");
    }
    std::vector<std::uint8_t> v(n);
    if (n > 0) {
        ReadBuffer(v.data(), n);
    }
    return v;
}

void TzkExtMemStream::WriteByte(std::uint8_t v) {
    Write(&v, 1);
}

void TzkExtMemStream::WriteUShort(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    Write(b, 2);
}

void TzkExtMemStream::WriteShort(std::int16_t v) {
    WriteUShort(static_cast<std::uint16_t>(v));
}

void TzkExtMemStream::WriteULong(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    Write(b, 4);
}

void TzkExtMemStream::WriteLong(std::int32_t v) {
    WriteULong(static_cast<std::uint32_t>(v));
}

void TzkExtMemStream::WriteByteArray(std::span<const std::uint8_t> v) {
    if (!v.empty()) {
        Write(v.data(), v.size());
    }
}

void TzkExtMemStream::WriteUShortArray(std::span<const std::uint16_t> v) {
    for (std::uint16_t x : v) {
        WriteUShort(x);
    }
}

void TzkExtMemStream::WriteULongArray(std::span<const std::uint32_t> v) {
    for (std::uint32_t x : v) {
        WriteULong(x);
    }
}

void TzkExtMemStream::SkipBytes(std::int64_t n) {
    const std::int64_t pos = Position();
    std::int64_t target = n < 0 ? (n < -pos ? 0 : pos + n) : (n > Size() - pos ? Size() : pos + n);
    SetPosition(target);
}

void TzkExtMemStream::PadTo4Bytes() {
    Seek(0, TSeekOrigin::soEnd);
    FPadSize = (4 - Size() % 4) % 4;
    static constexpr std::uint8_t zeros[4] = {};
    if (FPadSize > 0) {
        Write(zeros, static_cast<std::size_t>(FPadSize));
    }
}

// --- TzkPDFFont: lookups and recording -------------------------------------------------------

bool TzkPDFFont::IsEqual(const TFont& font) const {
    constexpr TFontStyles styles =
        TFontStyles(TFontStyle::fsBold) | TFontStyles(TFontStyle::fsItalic);
    return font.Name == FFont.Name && (font.Style & styles) == (FFont.Style & styles);
}

bool TzkPDFFont::IsEqual(const TFont& font, TzkFontEncoding encoding, bool isIdentityH) const {
    return IsEqual(font) && encoding == FFontEncoding && isIdentityH == FIsIdentityH;
}

std::int32_t TzkPDFFont::GlyphWidth(std::uint16_t glyph) const {
    return FUsedGlyphs.count(glyph) != 0 ? AdvanceWidth(FServiceFont->GlyphAdvancePixels(glyph))
                                         : DefaultWidth();
}

std::int32_t TzkPDFFont::DefaultWidth() const {
    if (FFontInfo.FfiIsFixedPitch && !FWidths.empty() && FWidths.front() != 0) {
        return FWidths.front();
    }
    return FFontInfo.FfiMaxWidth;
}

void TzkPDFFont::AddUsedCharacters(std::u16string_view text) {
    // Called for every run: the characters of simple runs are a bit each.
    for (char16_t c : text) {
        if (c < 256) {
            FIncludedLatin1.set(c);
        } else {
            FIncludedCharCode.insert(c);
        }
    }
}

namespace {

/// Round half to even, as the width entries are rounded.
std::int32_t RoundEven(double v) {
    return static_cast<std::int32_t>(std::nearbyint(v));
}

} // namespace

std::int32_t TzkPDFFont::AdvanceWidth(double pixels) {
    return RoundEven(pixels * 72.0 / 96.0);
}

const std::vector<std::uint32_t>& TzkPDFFont::GlyphFormsOf(char32_t c) {
    auto [it, isNew] = FGlyphForms.try_emplace(c);
    if (isNew) {
        if (const auto face = ScriptFaceOf(FServiceFont)) {
            it->second = pressglint::GlyphFormsOf(*face, c);
        }
    }
    return it->second;
}

std::vector<std::u16string>
TzkPDFFont::ClusterGlyphTexts(std::span<const std::u16string_view> chars,
                              std::span<const TzkUsedGlyph> glyphs) {
    std::vector<std::u16string> text(glyphs.size());
    std::vector<char> taken(chars.size(), 0);
    const auto codePoint = [&](std::size_t c) {
        std::size_t i = 0;
        return NextCodePoint(chars[c], i);
    };
    // Gives `what` (character c or a piece of it) to the first glyph k without text that
    // `matches`.
    const auto assign = [&](std::size_t c, const std::u16string& what, const auto& matches) {
        for (std::size_t k = 0; k < glyphs.size(); ++k) {
            if (text[k].empty() && matches(k)) {
                text[k] = what;
                taken[c] = 1;
                return true;
            }
        }
        return false;
    };
    // The font's own glyph of a character stands for it.
    for (std::size_t c = 0; c < chars.size(); ++c) {
        const std::uint32_t nominal = NominalGlyph(chars[c]);
        assign(c, std::u16string(chars[c]), [&](std::size_t k) { return glyphs[k].ID == nominal; });
    }
    // A character drawn in pieces (a two-part vowel sign): each piece's glyph stands for its
    // piece of the character's decomposition.
    for (std::size_t c = 0; c < chars.size(); ++c) {
        const std::u32string pieces = taken[c] ? std::u32string() : DecompositionOf(codePoint(c));
        for (std::size_t p = 0; pieces.size() > 1 && p < pieces.size(); ++p) {
            const std::uint32_t nominal = FServiceFont->Face().GlyphIndex(pieces[p]);
            std::u16string piece;
            AppendUtf16(piece, pieces[p]);
            assign(c, piece, [&](std::size_t k) { return glyphs[k].ID == nominal; });
        }
    }
    // A form of a character (a variant of a vowel sign, a small tone mark) stands for it.
    for (std::size_t c = 0; c < chars.size(); ++c) {
        if (!taken[c]) {
            const std::vector<std::uint32_t>& forms = GlyphFormsOf(codePoint(c));
            assign(c, std::u16string(chars[c]), [&](std::size_t k) {
                return std::binary_search(forms.begin(), forms.end(), std::uint32_t{glyphs[k].ID});
            });
        }
    }
    // The characters left go to the glyphs left in order, the last of them taking the rest
    // (a conjunct); with no glyph left, to the cluster's last glyph.
    std::vector<std::size_t> glyphsLeft;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        if (text[k].empty()) {
            glyphsLeft.push_back(k);
        }
    }
    std::size_t next = 0;
    for (std::size_t c = 0; c < chars.size(); ++c) {
        if (taken[c]) {
            continue;
        }
        if (glyphsLeft.empty()) {
            text.back() += chars[c];
        } else {
            text[glyphsLeft[next]] += chars[c];
            next = std::min(next + 1, glyphsLeft.size() - 1);
        }
    }
    return text;
}

std::vector<std::uint16_t> TzkPDFFont::AddUsedGlyphs(std::u16string_view runText,
                                                     std::span<const TzkUsedGlyph> glyphs,
                                                     std::span<const std::uint16_t> logClust) {
    // The characters (a surrogate pair is one) of each cluster, by its first glyph. A
    // default-ignorable character (a joiner) in a cluster with others stands for no glyph of
    // its own: it is no letter a reader should show (a span's text carries it).
    std::map<std::size_t, std::vector<std::u16string_view>> clusters;
    std::map<std::size_t, std::vector<std::u16string_view>> ignorable;
    const std::u16string_view mapped = runText.substr(0, logClust.size());
    for (std::size_t i = 0; i < mapped.size();) {
        const std::size_t start = i;
        const char32_t c = NextCodePoint(mapped, i);
        if (logClust[start] < glyphs.size()) {
            (IsIgnorableCharacter(c) ? ignorable : clusters)[logClust[start]].push_back(
                mapped.substr(start, i - start));
        }
    }
    for (auto& [first, chars] : ignorable) {
        clusters.try_emplace(first, std::move(chars));
    }
    // What each glyph stands for in this run: the one glyph of a cluster all its characters (a
    // ligature); the glyphs of a cluster of several as ClusterGlyphTexts gives them.
    std::vector<std::u16string> text(glyphs.size());
    for (auto it = clusters.begin(); it != clusters.end(); ++it) {
        const std::size_t first = it->first;
        const auto next = std::next(it);
        const std::size_t end = next == clusters.end() ? glyphs.size() : next->first;
        if (end - first == 1) {
            for (const auto c : it->second) {
                text[first] += c;
            }
            continue;
        }
        auto texts = ClusterGlyphTexts(it->second, glyphs.subspan(first, end - first));
        std::move(texts.begin(), texts.end(), text.begin() + static_cast<std::ptrdiff_t>(first));
    }
    std::vector<std::uint16_t> codes(glyphs.size());
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        codes[k] = CodeOf(glyphs[k].ID, std::move(text[k]), glyphs[k].AdvWidth == 0);
    }
    return codes;
}

std::uint16_t TzkPDFFont::CodeOf(std::uint16_t glyph, std::u16string text, bool noAdvance) {
    const std::int32_t advance = AdvanceWidth(FServiceFont->GlyphAdvancePixels(glyph));
    const std::int32_t width = noAdvance ? 0 : advance;
    auto key = std::tuple(glyph, std::move(text), width);
    const auto known = FCodeEntry.find(key);
    if (known != FCodeEntry.end()) {
        return FCID[known->second];
    }
    const auto own = FGlyphEntry.find(glyph);
    std::uint32_t code = glyph;
    if (own != FGlyphEntry.end() || width != advance) {
        // The glyph's own index stands for another text or has the face's advance: a code
        // of its own beyond the face's glyph indices, drawn with the same glyph
        // (CIDToGIDMap). When no code is left, the glyph's own index serves as it is.
        if (FNextCID > 0xFFFF) {
            return own != FGlyphEntry.end() ? FCID[own->second]
                                            : CodeOf(glyph, std::get<1>(key), false);
        }
        code = FNextCID++;
    }
    const std::size_t entry = FCID.size();
    FCID.push_back(static_cast<std::uint16_t>(code));
    FCodeGlyph.push_back(glyph);
    FWidths.push_back(width);
    FCodeText.push_back(std::get<1>(key));
    if (code == glyph) {
        FGlyphEntry.emplace(glyph, entry);
    }
    FCodeIndex.emplace(static_cast<std::uint16_t>(code), entry);
    FCodeEntry.emplace(std::move(key), entry);
    FUsedGlyphs.insert(glyph);
    return static_cast<std::uint16_t>(code);
}

std::int32_t TzkPDFFont::CIDWidth(std::uint16_t code) const {
    const auto it = FCodeIndex.find(code);
    return it != FCodeIndex.end() ? FWidths[it->second] : DefaultWidth();
}

bool TzkPDFFont::HasOwnCodes() const {
    for (std::size_t k = 0; k < FCID.size(); ++k) {
        if (FCID[k] != FCodeGlyph[k]) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> TzkPDFFont::CIDToGIDMap() const {
    std::uint32_t last = 0;
    for (const std::uint16_t code : FCID) {
        last = std::max<std::uint32_t>(last, code);
    }
    std::vector<std::uint8_t> map(2 * (std::size_t{last} + 1));
    for (std::uint32_t code = 0; code <= last; ++code) { // codes below the glyph count: identity
        map[2 * code] = static_cast<std::uint8_t>(code >> 8);
        map[2 * code + 1] = static_cast<std::uint8_t>(code & 0xFF);
    }
    for (std::size_t k = 0; k < FCID.size(); ++k) {
        map[2 * std::size_t{FCID[k]}] = static_cast<std::uint8_t>(FCodeGlyph[k] >> 8);
        map[2 * std::size_t{FCID[k]} + 1] = static_cast<std::uint8_t>(FCodeGlyph[k] & 0xFF);
    }
    return map;
}

} // namespace pressglint
