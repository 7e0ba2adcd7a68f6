// TzkExtMemStream, and what a TzkPDFFont records while the pages are written: the characters
// of simple runs, the glyphs of glyph runs with their widths and the text each stands for.

#include "pdf/zkPDFFont3.h"

#include "platform/Narrow.h"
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
    const auto it = FGlyphEntry.find(glyph);
    if (it != FGlyphEntry.end()) {
        return FWidths[it->second];
    }
    return DefaultWidth();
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

void TzkPDFFont::AddUsedGlyphs(std::u16string_view runText, std::span<const TzkUsedGlyph> glyphs,
                               std::span<const std::uint16_t> logClust) {
    // The characters (a surrogate pair is one) of each cluster, by its first glyph.
    std::map<std::size_t, std::vector<std::u16string_view>> clusters;
    const std::u16string_view mapped = runText.substr(0, logClust.size());
    for (std::size_t i = 0; i < mapped.size();) {
        const std::size_t start = i;
        NextCodePoint(mapped, i);
        if (logClust[start] < glyphs.size()) {
            clusters[logClust[start]].push_back(mapped.substr(start, i - start));
        }
    }
    // What each glyph stands for in this run: the one glyph of a cluster all its characters (a
    // ligature). In a cluster of several glyphs, a glyph that is the font's own glyph of one of
    // the characters stands for it; the characters left go to the one glyph left, or one each
    // to the marks left (zero advance) when there are as many as characters; otherwise the
    // glyphs left stand for nothing here (the cluster's text is the span's).
    std::vector<std::u16string> text(glyphs.size());
    for (auto it = clusters.begin(); it != clusters.end(); ++it) {
        const std::size_t first = it->first;
        const auto next = std::next(it);
        const std::size_t end = next == clusters.end() ? glyphs.size() : next->first;
        const auto& chars = it->second;
        if (end - first == 1) {
            for (const auto c : chars) {
                text[first] += c;
            }
            continue;
        }
        std::vector<char> taken(chars.size(), 0);
        for (std::size_t k = first; k < end; ++k) {
            for (std::size_t c = 0; c < chars.size(); ++c) {
                if (!taken[c] && NominalGlyph(chars[c]) == glyphs[k].ID) {
                    text[k] = chars[c];
                    taken[c] = 1;
                    break;
                }
            }
        }
        std::vector<std::size_t> glyphsLeft;
        for (std::size_t k = first; k < end; ++k) {
            if (text[k].empty()) {
                glyphsLeft.push_back(k);
            }
        }
        std::vector<std::u16string_view> charsLeft;
        for (std::size_t c = 0; c < chars.size(); ++c) {
            if (!taken[c]) {
                charsLeft.push_back(chars[c]);
            }
        }
        if (glyphsLeft.size() == 1) {
            for (const auto c : charsLeft) {
                text[glyphsLeft.front()] += c;
            }
        } else if (glyphsLeft.size() == charsLeft.size() &&
                   std::all_of(glyphsLeft.begin(), glyphsLeft.end(),
                               [&](std::size_t k) { return glyphs[k].AdvWidth == 0; })) {
            for (std::size_t m = 0; m < glyphsLeft.size(); ++m) {
                text[glyphsLeft[m]] = charsLeft[m];
            }
        }
    }
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const std::uint16_t id = glyphs[k].ID;
        auto [it, isNew] = FGlyphEntry.try_emplace(id, FCID.size());
        if (isNew) {
            FCID.push_back(id);
            // The face's own advance; a use with another advance is placed by the writer.
            FWidths.push_back(AdvanceWidth(FServiceFont->GlyphAdvancePixels(id)));
            FGlyphText.emplace_back();
            FUsedGlyphs.insert(id);
        }
        if (!text[k].empty()) {
            FGlyphText[it->second].Add(std::move(text[k]), id, *this);
        }
    }
}

void TzkPDFFont::TzkGlyphText::Add(std::u16string text, std::uint16_t glyph,
                                   const TzkPDFFont& font) {
    if (text == Text) {
        return;
    }
    if (Nominal.empty()) {
        std::size_t i = 0;
        NextCodePoint(text, i);
        if (i == text.size() && font.NominalGlyph(text) == glyph) {
            Nominal = text;
        }
    }
    if (Text.empty() && !Mixed) {
        Text = std::move(text);
    } else {
        Mixed = true;
    }
}

const std::u16string& TzkPDFFont::TzkGlyphText::Mapped() const {
    return Mixed ? Nominal : Text;
}

} // namespace pressglint
