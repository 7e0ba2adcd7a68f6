// The PDF objects of a font, written at the end of the document: the simple TrueType font
// and its descriptor, or the Type0 font with its CIDFontType2 descendant, descriptor and
// ToUnicode stream; then the font program (/FontFile2). Also PDF names and subset tags.

#include "pdf/zkPDFFont3.h"

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <map>
#include <set>

namespace pressglint {

namespace {

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

/// The key a tag is given for: font name, then the glyphs as big-endian pairs of bytes.
std::string SubsetKey(std::string_view baseFont, std::span<const std::uint16_t> glyphs) {
    std::string key(baseFont);
    key += '\0';
    for (std::uint16_t g : glyphs) {
        key += static_cast<char>(g >> 8);
        key += static_cast<char>(g & 0xFF);
    }
    return key;
}

} // namespace

std::string PDFNameEscape(std::string_view name) {
    return PDFName(name).substr(1);
}

std::string MakeSubsetTag(std::string_view baseFont, std::span<const std::uint16_t> glyphs,
                          unsigned salt) {
    // FNV-1a over the key and the salt, then a final mix so that near keys spread.
    std::uint64_t h = 0xCBF29CE484222325ull;
    const std::string key = SubsetKey(baseFont, glyphs);
    for (char c : key) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    for (int i = 0; i < 4; ++i) {
        h = (h ^ ((salt >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
    h = Mix(h);
    std::string tag(6, 'A');
    for (char& c : tag) {
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

std::string TzkSubsetTags::Assign(std::string_view baseFont,
                                  std::span<const std::uint16_t> glyphs) {
    const std::string key = SubsetKey(baseFont, glyphs);
    for (unsigned salt = 0;; ++salt) {
        std::string tag = MakeSubsetTag(baseFont, glyphs, salt);
        auto [it, isNew] = FKeyOfTag.try_emplace(tag, key);
        if (isNew || it->second == key) {
            return tag;
        }
    }
}

// --- dictionaries ---------------------------------------------------------------------------

std::string TzkPDFFont::NamePrefix() const {
    return FSubset ? FSubsetTag + "+" : std::string();
}

std::string TzkPDFFont::GetType0FontDictionary(int fontNo, const std::string& unicodeObjRef,
                                               const std::string& desFontObjRef) const {
    return "/Type/Font/Subtype/Type0/Name/F" + std::to_string(fontNo) + "/BaseFont/" +
           PDFNameEscape(NamePrefix() + FBaseFont) +
           (FIsIdentityH ? "/Encoding/Identity-H" : "/Encoding/Identity-V") + "/ToUnicode " +
           unicodeObjRef + "/DescendantFonts [" + desFontObjRef + "]" + "\r\n";
}

std::string TzkPDFFont::GetWidths(bool programWidths) const {
    std::string w;
    for (std::size_t k = 0; k < FCID.size(); ++k) {
        const std::int32_t width = programWidths && FWidths[k] != 0
                                       ? ProgramGlyphWidth(FCodeGlyph[k], FWidths[k])
                                       : FWidths[k];
        w += std::to_string(FCID[k]) + "[" + std::to_string(width) + "]";
    }
    return w;
}

std::string TzkPDFFont::GetCIDFontDictionary(const std::string& fontDescriptorRef,
                                             const std::string& registry,
                                             const std::string& ordering,
                                             const std::string& cidToGidMapRef,
                                             bool programWidths) const {
    std::string d = "/Type/Font/Subtype/CIDFontType2/BaseFont/" +
                    PDFNameEscape(NamePrefix() + FBaseFont) + "/FontDescriptor " +
                    fontDescriptorRef + "/CIDSystemInfo<</Registry" + registry + "/Ordering" +
                    ordering + "/Supplement 0>>";
    const std::int32_t dw = DefaultWidth();
    // A fixed-pitch font needs no widths, unless a glyph it shows is not of the one width.
    bool needWidths = !FFontInfo.FfiIsFixedPitch;
    for (std::size_t k = 0; !needWidths && k < FWidths.size(); ++k) {
        needWidths = FWidths[k] != dw;
    }
    if (needWidths) {
        d += "/W [" + GetWidths(programWidths) + "]";
    }
    return d + "/DW " + std::to_string(dw) + "/CIDToGIDMap" +
           (cidToGidMapRef.empty() ? "/Identity" : " " + cidToGidMapRef);
}

std::string TzkPDFFont::GetFontDescriptor(const std::string& fontFile2Obj,
                                          const std::string& cidSetObj) const {
    const TzkPDFFontInfo& i = FFontInfo;
    std::string d =
        "/Type/FontDescriptor/FontName/" + PDFNameEscape(NamePrefix() + FBaseFont) + "/Flags " +
        std::to_string(i.FfiFlags) + "/FontBBox [" + std::to_string(i.FfiFontBBox.Left) + " " +
        std::to_string(i.FfiFontBBox.Bottom) + " " + std::to_string(i.FfiFontBBox.Right) + " " +
        std::to_string(i.FfiFontBBox.Top) + "]" + "/Ascent " + FloatToStrLocale(i.FfiAscent) +
        "/Descent " + FloatToStrLocale(i.FfiDescent) + "/CapHeight " +
        FloatToStrLocale(i.FfiCapHeight) + "/AvgWidth " + std::to_string(i.FfiAvgWidth) +
        "/MaxWidth " + std::to_string(i.FfiMaxWidth) + "/MissingWidth " +
        std::to_string(MissingWidth()) + "/StemV " + std::to_string(i.FfiStemV) + "/ItalicAngle " +
        std::to_string(i.FfiItalicAngle);
    if (!fontFile2Obj.empty()) {
        d += "/FontFile2 " + fontFile2Obj;
    }
    if (!cidSetObj.empty()) {
        d += "/CIDSet " + cidSetObj;
    }
    return d + "\r\n";
}

std::string TzkPDFFont::WriteCIDSet(TzkPDFObjectWriter& writer) {
    // One bit a CID from CID 0, the first in the high bit of the first byte. A code stands
    // for its own glyph unless the CIDToGIDMap gives it another (HasOwnCodes).
    const std::vector<std::uint16_t> subset = SubsetGlyphs();
    const std::set<std::uint16_t> glyphs(subset.begin(), subset.end());
    std::map<std::uint16_t, std::uint16_t> own;
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < FCID.size(); ++k) {
        own[FCID[k]] = FCodeGlyph[k];
        last = std::max<std::uint32_t>(last, FCID[k]);
    }
    for (const std::uint16_t g : subset) {
        last = std::max<std::uint32_t>(last, g);
    }
    std::string bits(last / 8 + 1, '\0');
    for (std::uint32_t c = 0; c <= last; ++c) {
        const auto it = own.find(static_cast<std::uint16_t>(c));
        const std::uint32_t glyph = it != own.end() ? it->second : c;
        if (c == 0 || glyphs.count(static_cast<std::uint16_t>(glyph)) != 0) {
            bits[c / 8] =
                static_cast<char>(static_cast<unsigned char>(bits[c / 8]) | (0x80u >> (c % 8)));
        }
    }
    const int objNo = writer.GetNewObjNo();
    TMemoryStream source;
    source.WriteString(bits);
    writer.WriteStreamObj(objNo, "", source);
    return writer.MakeObjRef(objNo);
}

// --- writing -----------------------------------------------------------------------------------

void TzkPDFFont::WriteSimpleFont(TzkPDFObjectWriter& writer, int fontNo, bool withFile,
                                 int& fontFileObj, bool programWidths) {
    const TzkPDFFontInfo& i = FFontInfo;
    const int descriptor = writer.GetNewObjNo();
    std::string widths;
    for (std::size_t c = 0; c < i.FfiWidths.size(); ++c) {
        if (c > 0) {
            widths += ' ';
        }
        widths +=
            std::to_string(programWidths ? ProgramWidth(static_cast<int>(c) + 32) : i.FfiWidths[c]);
    }
    const std::string name = PDFNameEscape(NamePrefix() + FBaseFont);
    writer.WriteObj("/Type /Font/Subtype /TrueType/Name /F" + std::to_string(fontNo) +
                        "/BaseFont /" + name + " /Encoding /WinAnsiEncoding/FirstChar 32" +
                        "/LastChar 255/Widths [" + widths + "]/FontDescriptor " +
                        writer.MakeObjRef(descriptor) + "\r\n",
                    i.FfiFontObjRef, true);
    std::string d =
        "/Type /FontDescriptor/FontName /" + name + " /Flags " + std::to_string(i.FfiFlags) +
        "/FontBBox[" + std::to_string(i.FfiFontBBox.Left) + " " +
        std::to_string(i.FfiFontBBox.Bottom) + " " + std::to_string(i.FfiFontBBox.Right) + " " +
        std::to_string(i.FfiFontBBox.Top) + "]/Ascent " + FloatToStrLocale(i.FfiAscent) +
        "/Descent " + FloatToStrLocale(i.FfiDescent) + "/CapHeight " +
        FloatToStrLocale(i.FfiCapHeight) + "/AvgWidth " + std::to_string(i.FfiAvgWidth) +
        "/MaxWidth " + std::to_string(i.FfiMaxWidth) + "/MissingWidth " +
        std::to_string(MissingWidth()) + "/StemH " + std::to_string(i.FfiStemH) + "/StemV " +
        std::to_string(i.FfiStemV) + "/ItalicAngle " + std::to_string(i.FfiItalicAngle);
    if (withFile) {
        fontFileObj = writer.GetNewObjNo();
        d += "/FontFile2 " + writer.MakeObjRef(fontFileObj);
    }
    writer.WriteObj(d + "\r\n", descriptor, true);
}

void TzkPDFFont::WriteCIDFont(TzkPDFObjectWriter& writer, int fontNo, bool withFile,
                              int& fontFileObj, bool archival) {
    const int unicode = writer.GetNewObjNo();
    const int cidFont = writer.GetNewObjNo();
    writer.WriteObj(
        GetType0FontDictionary(fontNo, writer.MakeObjRef(unicode), writer.MakeObjRef(cidFont)),
        FFontInfo.FfiFontObjRef, true);
    const int descriptor = writer.GetNewObjNo();
    const std::string registry =
        "<" + GetHexOfStr(writer.WritePDFString(GetCIDFontRegistryEntry(), cidFont, 0)) + ">";
    const std::string ordering =
        "<" + GetHexOfStr(writer.WritePDFString(GetCIDFontOrderingEntry(), cidFont, 0)) + ">";
    const int cidToGidMap = HasOwnCodes() ? writer.GetNewObjNo() : 0;
    writer.WriteObj(
        "<<" +
            GetCIDFontDictionary(writer.MakeObjRef(descriptor), registry, ordering,
                                 cidToGidMap != 0 ? writer.MakeObjRef(cidToGidMap) : std::string(),
                                 archival && withFile) +
            ">>",
        cidFont, true);
    std::string fileRef;
    if (withFile) {
        fontFileObj = writer.GetNewObjNo();
        fileRef = writer.MakeObjRef(fontFileObj);
    }
    const std::string cidSetRef = archival && withFile && FSubset ? WriteCIDSet(writer) : "";
    writer.WriteObj(GetFontDescriptor(fileRef, cidSetRef), descriptor, true);

    TMemoryStream cmap;
    GetCMap(cmap);
    WriteStream(writer, unicode, cmap);
    if (cidToGidMap != 0) {
        // Mostly the identity (glyph indices themselves): compressed as rows of one entry
        // with the PNG Up predictor, it is a few hundred bytes whatever the glyph count.
        std::vector<std::uint8_t> entries = CIDToGIDMap();
        std::string parms;
        if (writer.Compression().Enabled()) {
            std::vector<std::uint8_t> rows;
            rows.reserve(entries.size() / 2 * 3);
            for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
                rows.push_back(2); // Up
                rows.push_back(
                    static_cast<std::uint8_t>(entries[i] - (i > 0 ? entries[i - 2] : 0)));
                rows.push_back(
                    static_cast<std::uint8_t>(entries[i + 1] - (i > 0 ? entries[i - 1] : 0)));
            }
            entries = std::move(rows);
            parms = "/DecodeParms<</Predictor 12/Columns 2>>";
        }
        TMemoryStream map(std::move(entries));
        WriteStream(writer, cidToGidMap, map, parms);
    }
}

void TzkPDFFont::WriteStream(TzkPDFObjectWriter& writer, int objNo, TMemoryStream& source,
                             const std::string& parms) {
    const bool compressed = writer.Compression().Enabled();
    const int length = writer.GetNewObjNo();
    writer.WriteObj("/Length\r\n" + writer.MakeObjRef(length) +
                        (compressed ? "/Filter/FlateDecode" + parms : ""),
                    objNo, false);
    TMemoryStream data;
    const std::int64_t size =
        CompressStream(source, data, compressed, writer.Compression().Level());
    writer.WriteStreamData(data, objNo);
    writer.WriteObj(std::to_string(writer.StreamLength(size)), length, true);
}

void TzkPDFFont::WriteFontFile(TzkPDFObjectWriter& writer, int objNo,
                               const std::vector<std::uint8_t>& program) {
    const bool compressed = writer.Compression().Enabled();
    TMemoryStream source(program);
    TMemoryStream data;
    const std::int64_t size =
        CompressStream(source, data, compressed, writer.Compression().Level());
    std::string dict = "/Length1 " + std::to_string(program.size());
    int length = 0;
    if (compressed) {
        length = writer.GetNewObjNo();
        dict += "/Length\r\n" + writer.MakeObjRef(length) + "/Filter/FlateDecode";
    } else {
        dict += "/Length\r\n" + std::to_string(writer.StreamLength(size));
    }
    writer.WriteObj(dict, objNo, false);
    writer.WriteStreamData(data, objNo);
    if (compressed) {
        writer.WriteObj(std::to_string(writer.StreamLength(size)), length, true);
    }
}

void TzkPDFFont::WritePDFObjects(TzkPDFObjectWriter& writer, int fontNo,
                                 TzkTTFontEmbedding embedding, bool excluded, TzkSubsetTags& tags,
                                 bool archival) {
    if (!IsTrueType()) {
        return;
    }
    // The program also decides the names: a subset's carry its tag. A simple font that is
    // not a subset (a form field's font) is embedded whole under etfSubset too.
    const TzkFontProgram kind = ProgramToWrite(embedding, excluded);
    FSubset = kind == TzkFontProgram::fpSubset;
    std::vector<std::uint8_t> program;
    if (kind != TzkFontProgram::fpNone) {
        TMemoryStream s;
        if (FSubset) {
            GetFontFile2Subset(s);
        } else {
            GetFontFile2(s);
        }
        program = s.TakeData();
    }
    if (FSubset) {
        const std::vector<std::uint16_t> glyphs = SubsetGlyphs();
        FSubsetTag = tags.Assign(FBaseFont, glyphs);
    }
    // No font program for a font without TrueType data.
    const bool withFile = !program.empty();
    int fontFileObj = 0;
    if (FFontEncoding == TzkFontEncoding::feWinAnsi) {
        WriteSimpleFont(writer, fontNo, withFile, fontFileObj, archival && withFile);
    } else {
        WriteCIDFont(writer, fontNo, withFile, fontFileObj, archival);
    }
    if (withFile) {
        WriteFontFile(writer, fontFileObj, program);
    }
    FFontData.reset(); // the objects are written once: the font file is not needed again
}

void WritePDFFonts(TzkPDFObjectWriter& writer, std::span<const std::unique_ptr<TzkPDFFont>> fonts,
                   TzkTTFontEmbedding embedding,
                   const std::function<bool(const std::u16string& fontName)>& isExcluded,
                   bool archival) {
    TzkSubsetTags tags;
    for (std::size_t n = 0; n < fonts.size(); ++n) {
        TzkPDFFont& font = *fonts[n];
        const bool excluded = isExcluded && isExcluded(font.Font().Name);
        font.WritePDFObjects(writer, static_cast<int>(n), embedding, excluded, tags, archival);
    }
}

} // namespace pressglint
