#pragma once
/// \file
/// TrueType fonts in the PDF: the big-endian memory stream TzkExtMemStream, the font object
/// TzkPDFFont with its metrics record TzkPDFFontInfo, and the writing of every font object
/// a document uses (simple TrueType fonts with WinAnsi encoding, Type0 fonts with a
/// CIDFontType2 descendant, font descriptors, width arrays, ToUnicode maps, and the font
/// program as /FontFile2, whole or as a subset that keeps every glyph index).
///
/// A TzkPDFFont is made by the text writer the first time a run needs the font; the writer
/// records the characters (simple runs) and glyphs (glyph runs) each run shows, and at the
/// end of the document WritePDFFonts writes every font of the table through the object
/// writer's hooks, so encryption and compression apply as to every other object.

#include "pdf/zkPDFObjWriter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Streams.h"
#include "platform/text/FontService.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace pressglint {

/// How TrueType fonts are embedded (defined with the PDF preferences in zkCstPDFEng.h).
enum class TzkTTFontEmbedding : std::uint8_t;

/// Font data that cannot be read as a TrueType font (a table or glyph beyond the data, a
/// directory that does not fit).
PRESSGLINT_DECLARE_ERROR(EFontDataError, Exception);

// --- TzkExtMemStream -----------------------------------------------------------------------

/// A memory stream with the big-endian reads and writes of TrueType data. Every read that
/// runs past the end raises EStreamError (nothing is read as zero).
class TzkExtMemStream : public TMemoryStream {
public:
    TzkExtMemStream() = default;
    explicit TzkExtMemStream(std::vector<std::uint8_t> data) : TMemoryStream(std::move(data)) {}

    /// Zero bytes the last PadTo4Bytes appended.
    std::int64_t PadSize() const { return FPadSize; }

    std::uint8_t ReadByte();
    std::int16_t ReadShort();
    std::uint16_t ReadUShort();
    std::int32_t ReadLong();
    std::uint32_t ReadULong();
    /// `n` bytes as a byte string.
    std::string ReadString(std::size_t n);
    std::vector<std::uint8_t> ReadByteArray(std::size_t n);

    void WriteByte(std::uint8_t v);
    void WriteShort(std::int16_t v);
    void WriteUShort(std::uint16_t v);
    void WriteLong(std::int32_t v);
    void WriteULong(std::uint32_t v);
    void WriteByteArray(std::span<const std::uint8_t> v);
    void WriteUShortArray(std::span<const std::uint16_t> v);
    void WriteULongArray(std::span<const std::uint32_t> v);

    /// Moves the position by `n` (negative: back), clamped to 0 .. Size().
    void SkipBytes(std::int64_t n);
    /// Moves to the end and appends zero bytes up to the next multiple of 4; PadSize() is
    /// their number.
    void PadTo4Bytes();

private:
    std::int64_t FPadSize = 0;
};

// --- sfnt data (zkPDFFont3_sfnt.cpp) -------------------------------------------------------

/// One entry of an sfnt table directory; offsets count from the start of the file.
struct TzkSfntTable {
    std::uint32_t Tag = 0;
    std::uint32_t Checksum = 0;
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
};

/// The table directory of one font inside font data (a single font, or one font of a
/// collection at `fontOffset`). Only tables that lie wholly inside the data are listed; a
/// directory that does not fit, or a collection header where the font should be, raises
/// EFontDataError.
class TzkSfntFont {
public:
    TzkSfntFont(std::span<const std::uint8_t> data, std::uint32_t fontOffset = 0);

    std::span<const std::uint8_t> Data() const { return FData; }
    std::uint32_t FontOffset() const { return FFontOffset; }
    /// sfnt version (0x00010000 or "true" for TrueType outlines, "OTTO" for CFF).
    std::uint32_t Version() const { return FVersion; }
    const std::vector<TzkSfntTable>& Tables() const { return FTables; }
    const TzkSfntTable* Find(std::uint32_t tag) const;
    /// The bytes of table `tag`; empty when the font has no such table.
    std::span<const std::uint8_t> Table(std::uint32_t tag) const;
    /// The outlines are TrueType (glyf, loca, head and maxp present, at least one glyph, no
    /// CFF table).
    bool HasTrueTypeOutlines() const;

private:
    std::span<const std::uint8_t> FData;
    std::uint32_t FFontOffset;
    std::uint32_t FVersion = 0;
    std::vector<TzkSfntTable> FTables;
};

/// The data is a font collection ("ttcf").
bool IsFontCollection(std::span<const std::uint8_t> data);
/// The offsets of the fonts of a collection (EFontDataError when the header does not fit).
std::vector<std::uint32_t> CollectionFontOffsets(std::span<const std::uint8_t> data);
/// The sum of the big-endian 32-bit words of `bytes`, the last word padded with zeros.
std::uint32_t SfntChecksum(std::span<const std::uint8_t> bytes);
/// A complete font file of the given tables: offset table, directory sorted by tag, each
/// table padded to 4 bytes with its checksum, and head's checkSumAdjustment set to
/// 0xB1B0AFBA minus the sum of the file.
std::vector<std::uint8_t>
BuildSfnt(std::uint32_t version,
          std::span<const std::pair<std::uint32_t, std::vector<std::uint8_t>>> tables);
/// The font at `fontOffset` of a collection as a standalone font file (every table it
/// lists). For data that is no collection, a copy of the data.
std::vector<std::uint8_t> ExtractCollectionFont(std::span<const std::uint8_t> data,
                                                std::uint32_t fontOffset);
/// The PostScript name (name ID 6) of the font, empty when it has none. Unicode records
/// (platforms 0 and 3) are decoded from UTF-16BE, others read as single bytes.
std::u16string SfntPostScriptName(const TzkSfntFont& font);

/// The font's Windows character map is a symbol one: a (3,0) subtable and no (3,1).
bool SfntIsSymbolEncoded(const TzkSfntFont& font);
/// Glyph of character `code` in the font's Windows character map: the (3,1) format 4
/// subtable, or for a symbol font the (3,0) one, where a code below 0x100 is looked up as
/// 0xF000 + code (the code itself when that is missing). 0 when there is none.
std::uint16_t SfntGlyphOfChar(const TzkSfntFont& font, std::uint32_t code);

// --- subsetting (zkPDFFont3_subset.cpp) ----------------------------------------------------

/// The tables a subset keeps, in this order (those the font has).
inline constexpr std::array<std::uint32_t, 10> CSubsetTables = {
    FontTableTag("cmap"), FontTableTag("cvt "), FontTableTag("fpgm"), FontTableTag("glyf"),
    FontTableTag("head"), FontTableTag("hhea"), FontTableTag("hmtx"), FontTableTag("loca"),
    FontTableTag("maxp"), FontTableTag("prep")};

/// Result of subsetting.
struct TzkSubsetResult {
    /// The subset font file.
    std::vector<std::uint8_t> Data;
    /// The glyphs it holds (the asked ones, glyph 0 and every component of their composite
    /// glyphs at any depth), ascending.
    std::vector<std::uint16_t> Glyphs;
};

/// A subset of the TrueType font `font` holding `glyphs`: the kept tables of CSubsetTables,
/// every glyph index unchanged, glyph 0 and all components of composite glyphs (to any
/// depth) included, unused glyphs of zero length, the location format of the source, every
/// table checksum and head's checkSumAdjustment computed anew. Glyph indices at or beyond
/// the font's glyph count are ignored; a glyph whose location lies outside the glyph data
/// is kept empty. EFontDataError when the font has no TrueType outlines.
TzkSubsetResult SubsetTrueTypeFont(const TzkSfntFont& font, const std::set<std::uint16_t>& glyphs);

// --- PDF names and subset tags (zkPDFFont3_objects.cpp) --------------------------------------

/// `name` as the bytes of a PDF name (without the leading "/"): every byte outside "!" to
/// "~", "#" itself and the delimiters ( ) < > [ ] { } / % written as "#" and two upper-case
/// hex digits.
std::string PDFNameEscape(std::string_view name);

/// The six upper-case letters of a subset's tag, derived from the font's name and the glyphs
/// the subset holds; `salt` > 0 gives another tag for the same subset.
std::string MakeSubsetTag(std::string_view baseFont, std::span<const std::uint16_t> glyphs,
                          unsigned salt = 0);

/// The subset tags of one document: a different subset never gets a tag already given.
class TzkSubsetTags {
public:
    /// The tag of the subset of `baseFont` holding `glyphs` (the same tag for the same font
    /// and glyphs).
    std::string Assign(std::string_view baseFont, std::span<const std::uint16_t> glyphs);

private:
    std::map<std::string, std::string> FKeyOfTag;
};

// --- font objects --------------------------------------------------------------------------

enum class TzkFontType : std::uint8_t { ftTrueType, ftType1, ftStdType1 };
/// A simple font with WinAnsi encoding, or a Type0 font with a CIDFontType2 descendant.
enum class TzkFontEncoding : std::uint8_t { feWinAnsi, feCID };
/// The font program a font's objects carry: none, the whole font, or a subset.
enum class TzkFontProgram : std::uint8_t { fpNone, fpWhole, fpSubset };

/// Integer rectangle of the font box (left, top, right, bottom).
struct TzkFontBox {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// The metrics of a PDF font, in thousandths of the em unless said otherwise.
class TzkPDFFontInfo {
public:
    /// Object number of the font dictionary.
    std::int32_t FfiFontObjRef = 0;
    /// Widths of the codes 32 .. 255 (Windows-1252 codes).
    std::array<std::int32_t, 224> FfiWidths{};
    /// PDF font flags.
    std::int32_t FfiFlags = 0;
    TzkFontBox FfiFontBBox{-250, 900, 1000, -200};
    double FfiAscent = 800, FfiDescent = -200, FfiCapHeight = 700;
    std::int32_t FfiAvgWidth = 576, FfiMaxWidth = 576;
    std::int32_t FfiStemH = 0, FfiStemV = 0, FfiItalicAngle = 0;
    /// Points at the size of the font the object was made for.
    double FfiStrikeoutSize = 0, FfiStrikeoutPosition = 0, FfiUnderscoreSize = 0,
           FfiUnderscorePosition = -1;
    TzkFontType FfiType = TzkFontType::ftTrueType;
    bool FfiIsFixedPitch = false;
};

/// One glyph of a glyph run: its index in the font file and its advance in pixels of the
/// 1000-point font (CPixelsPerInch pixels an inch).
struct TzkUsedGlyph {
    std::uint16_t ID = 0;
    double AdvWidth = 0;
};

/// One font of the document's font table.
class TzkPDFFont {
public:
    /// A font object for `font` (copied) whose font dictionary will be object `fontObjRef`.
    /// Metrics and widths are read from the font service now; `charset` also requires the
    /// face to exist in the font's character set for it to count as TrueType.
    TzkPDFFont(const TFont& font, int fontObjRef, bool isCID, bool subset, bool charset);
    virtual ~TzkPDFFont();
    TzkPDFFont(const TzkPDFFont&) = delete;
    TzkPDFFont& operator=(const TzkPDFFont&) = delete;

    /// Same name (exactly), same bold and same italic style.
    bool IsEqual(const TFont& font) const;
    /// As above, and the same encoding and identity flag.
    bool IsEqual(const TFont& font, TzkFontEncoding encoding, bool isIdentityH) const;

    /// Records the characters of a simple run (the run's text as UTF-16; each character
    /// stands for its Windows-1252 code in the content stream).
    void AddUsedCharacters(std::u16string_view text);
    /// Records the glyphs of a glyph run and returns the code (CID) of each. `runText` is the
    /// run's text and `logClust` its cluster map (for each character, the index of its first
    /// glyph in `glyphs`). In the ToUnicode map the glyph of a one-glyph cluster stands for all
    /// its characters (a ligature); in a cluster of several glyphs each glyph stands for its
    /// own characters (ClusterGlyphTexts). A glyph's first text gets the glyph's index as its
    /// code; each other text it stands for gets a code of its own beyond the face's glyph
    /// indices, drawn with the same glyph (a CIDToGIDMap stream), so that every use extracts
    /// as its own characters (a space and a ZWNJ shown with the space glyph, characters
    /// that no face has, all shown with glyph 0). A code's width is the face's advance, or
    /// 0 for uses that HarfBuzz gave no advance (a code of their own too, so that readers
    /// see them take no room); the writer places a use with any other advance itself.
    std::vector<std::uint16_t> AddUsedGlyphs(std::u16string_view runText,
                                             std::span<const TzkUsedGlyph> glyphs,
                                             std::span<const std::uint16_t> logClust);
    /// What each glyph of one cluster of several glyphs stands for (`chars`: the cluster's
    /// characters in logical order, each one code point). A glyph that is the font's own
    /// glyph of a character stands for it; the glyphs of a character drawn in pieces (the
    /// pieces of its compatibility decomposition, as the two halves of a Tamil vowel sign)
    /// for their pieces; a form of a character (GlyphFormsOf: a variant of a vowel sign, a
    /// small tone mark) for it. The characters left go one each to the glyphs left in order,
    /// the last of those glyphs taking the rest, or with no glyph left to the cluster's last
    /// glyph; glyphs left beyond them stand for nothing.
    std::vector<std::u16string> ClusterGlyphTexts(std::span<const std::u16string_view> chars,
                                                  std::span<const TzkUsedGlyph> glyphs);
    /// Whether a code was given to a glyph that is not its own index (the CID font then has
    /// a CIDToGIDMap stream rather than /Identity).
    bool HasOwnCodes() const;
    /// The CIDToGIDMap stream's data: two bytes (big-endian glyph index) for every code from
    /// 0 to the highest recorded, codes below the face's glyph count standing for themselves.
    std::vector<std::uint8_t> CIDToGIDMap() const;

    /// Width of Windows-1252 code `code` in thousandths of the em: the width entry for 32 ..
    /// 255, the missing width (/MissingWidth) for any other value.
    std::int32_t CodeWidth(int code) const {
        return code >= 32 && code <= 255 ? FFontInfo.FfiWidths[static_cast<std::size_t>(code - 32)]
                                         : MissingWidth();
    }
    /// The face's advance of glyph `glyph`, or the default width (/DW) when the glyph was
    /// never recorded.
    std::int32_t GlyphWidth(std::uint16_t glyph) const;
    /// The width written for code `code` in the /W array (its glyph's advance, or 0 for a
    /// code of uses without advance), or the default width when no glyph has the code.
    std::int32_t CIDWidth(std::uint16_t code) const;
    /// An advance in pixels of the font at 1000 points in thousandths of the em, rounded as
    /// the width entries are.
    static std::int32_t AdvanceWidth(double pixels);
    /// /MissingWidth of the descriptors.
    std::int32_t MissingWidth() const { return FFontInfo.FfiMaxWidth; }
    /// /DW of the CID font: the first recorded glyph's width for a fixed-pitch font (when not
    /// 0), otherwise MissingWidth().
    std::int32_t DefaultWidth() const;

    /// PostScript-style name: the font name without spaces, "," and "Bold" / "Italic" for
    /// styled fonts (not for "Symbol"; no "Bold" when the face is emboldened). Not escaped.
    const std::string& BaseFont() const { return FBaseFont; }
    /// Bold was asked for but the face that serves the font is not bold: its program is the
    /// regular one, and text in it is drawn emboldened (filled and stroked).
    bool IsSyntheticBold() const { return FSyntheticBold; }
    /// The face's licence (OS/2 fsType) lets its outlines be embedded: not restricted-licence
    /// embedding only (bit 1 without bit 2 or 3) and not bitmap embedding only (bit 9).
    bool EmbeddingAllowed() const;
    /// The licence lets a subset be embedded (fsType bit 8, no subsetting, clear).
    bool SubsettingAllowed() const { return (FFsType & 0x0100) == 0; }
    /// The program WritePDFObjects writes for the setting `embedding` when the font's name is
    /// (or is not) `excluded` from embedding. A simple font follows the setting: none for
    /// etfNone or an excluded font, a subset for etfSubset when Subset() is set, the whole
    /// font otherwise. A CID font is always embedded, since readers cannot show glyph
    /// indices without its program: whole for etfFull (or etfSubset without Subset()), and a
    /// subset for etfSubset, etfNone or an excluded font; whole instead of a subset when the
    /// licence forbids subsets, and none when it forbids embedding.
    TzkFontProgram ProgramToWrite(TzkTTFontEmbedding embedding, bool excluded) const;
    bool Subset() const { return FSubset; }
    void SetSubset(bool v) { FSubset = v; }
    TzkFontEncoding FontEncoding() const { return FFontEncoding; }
    void SetFontEncoding(TzkFontEncoding v) { FFontEncoding = v; }
    bool IsIdentityH() const { return FIsIdentityH; }
    void SetIsIdentityH(bool v) { FIsIdentityH = v; }
    /// The copy of the font at its first use.
    const TFont& Font() const { return FFont; }
    const TzkPDFFontInfo& FontInfo() const { return FFontInfo; }
    /// FontInfo().FfiType is ftTrueType: only such fonts are shown and written.
    bool IsTrueType() const { return FFontInfo.FfiType == TzkFontType::ftTrueType; }

    /// Glyph indices recorded, ascending (simple fonts: the glyphs of the used characters).
    const std::set<std::uint16_t>& UsedGlyphs() const { return FUsedGlyphs; }

    // --- the objects, as written at the end of the document -----------------------------

    /// "/Type/Font/Subtype/Type0/Name/F" + fontNo ... (entries, no "<<").
    std::string GetType0FontDictionary(int fontNo, const std::string& unicodeObjRef,
                                       const std::string& desFontObjRef) const;
    /// Entries of the CIDFontType2 dictionary; /CIDToGIDMap is `cidToGidMapRef` when given,
    /// else /Identity. `programWidths`: /W gives the font program's advances (GetWidths).
    std::string GetCIDFontDictionary(const std::string& fontDescriptorRef,
                                     const std::string& registry, const std::string& ordering,
                                     const std::string& cidToGidMapRef = {},
                                     bool programWidths = false) const;
    static std::string GetCIDFontRegistryEntry() { return "Adobe"; }
    static std::string GetCIDFontOrderingEntry() { return "Identity"; }
    /// Entries of the CID font's descriptor; /FontFile2 only when `fontFile2Obj` is given.
    std::string GetFontDescriptor(const std::string& fontFile2Obj,
                                  const std::string& cidSetObj = {}) const;
    /// Contents of the /W array (empty for a fixed-pitch font). With `programWidths` a code
    /// drawn with its glyph's advance declares the advance the font program has (rounded to
    /// a thousandth of an em) rather than the one measured at the font service's size, which
    /// may be more than a unit off, as PDF/A-1 allows no difference (ISO 19005-1, 6.3.6); a
    /// code of no advance stays 0.
    std::string GetWidths(bool programWidths = false) const;
    /// Appends the ToUnicode map (a map without entries for a font without recorded glyphs).
    void GetCMap(TMemoryStream& stream) const;
    /// The font program for /FontFile2: the whole font (a font of a collection taken out as
    /// a standalone font). Empty when the font service has no TrueType data for the font,
    /// or its outlines are not TrueType.
    void GetFontFile2(TMemoryStream& stream);
    /// The subset font program (the whole font when the subset would not be smaller);
    /// empty as GetFontFile2.
    void GetFontFile2Subset(TMemoryStream& stream);
    /// The subset tag of the names ("ABCDEF"); empty until the objects are written, and for
    /// fonts that are not subset.
    const std::string& SubsetTag() const { return FSubsetTag; }

    /// Writes the font's objects at the end of the document: for feWinAnsi the simple font
    /// dictionary (object FfiFontObjRef, named /F`fontNo`) and its descriptor; for feCID the
    /// Type0 dictionary, the CIDFontType2 font, its descriptor and the ToUnicode stream;
    /// then the font program ProgramToWrite gives, unless it is empty; the names carry a subset
    /// tag (from `tags`) when that program is a subset. Nothing for a font that is not
    /// TrueType. `archival` writes what PDF/A-1 asks more (ISO 19005-1, 6.3.5 and 6.3.6): the
    /// descriptor of a CID font embedded as a subset gets a /CIDSet stream of the CIDs the
    /// subset holds, and a simple font's /Widths are the program's advances (rounded), not
    /// the measured ones.
    void WritePDFObjects(TzkPDFObjectWriter& writer, int fontNo, TzkTTFontEmbedding embedding,
                         bool excluded, TzkSubsetTags& tags, bool archival = false);

protected:
    /// The font's file as the font service has it: the whole file (mapped, not copied), or
    /// for a member of a collection that member taken out as a standalone font; empty when the
    /// service has no TrueType data for the font. Read once, when the objects are written.
    virtual TFontFileView ReadFontFile();
    /// A view of bytes of its own.
    static TFontFileView OwnedFontFile(std::vector<std::uint8_t> bytes);

private:
    /// A standalone font file with TrueType outlines.
    using TzkFontFileData = TFontFileView;
    void ReadMetrics(bool charset);
    /// The font's TrueType data from the font service, read once (a font of a collection
    /// taken out of it). Null when there is none or its outlines are not TrueType.
    const TzkFontFileData* FontData();
    /// The glyphs a subset must hold: the recorded glyphs, or for a simple font the glyphs
    /// of the used characters' codes.
    std::set<std::uint16_t> RequestedGlyphs();
    /// The glyphs the tag is derived from: those of the subset built, else the requested.
    std::vector<std::uint16_t> SubsetGlyphs();
    /// The glyph of the character `c` (one code point, as UTF-16) in the font's character map.
    std::uint32_t NominalGlyph(std::u16string_view c) const;
    std::string NamePrefix() const;
    void WriteSimpleFont(TzkPDFObjectWriter& writer, int fontNo, bool withFile, int& fontFileObj,
                         bool programWidths);
    /// The advance of WinAnsi code `code` in the font program, in thousandths of an em; the
    /// measured width where the program has no glyph for it.
    std::int32_t ProgramWidth(int code) const;
    /// The advance of glyph `glyph` in the font program, in thousandths of an em; `measured`
    /// where the face gives none.
    std::int32_t ProgramGlyphWidth(std::uint32_t glyph, std::int32_t measured) const;
    void WriteCIDFont(TzkPDFObjectWriter& writer, int fontNo, bool withFile, int& fontFileObj,
                      bool archival);
    /// Writes the /CIDSet stream as a new object: a bit for every CID whose glyph (through the
    /// CIDToGIDMap) the embedded subset holds; returns its reference.
    std::string WriteCIDSet(TzkPDFObjectWriter& writer);
    /// Writes `source` as the stream object `objNo` (compressed as the writer compresses,
    /// then with the /DecodeParms entry `parms`), its length an object of its own.
    static void WriteStream(TzkPDFObjectWriter& writer, int objNo, TMemoryStream& source,
                            const std::string& parms = {});
    static void WriteFontFile(TzkPDFObjectWriter& writer, int objNo,
                              const std::vector<std::uint8_t>& program);

    TFont FFont;
    /// The font service's font the metrics came from (at 1000 points).
    HFONT FServiceFont;
    TzkPDFFontInfo FFontInfo;
    std::string FBaseFont;
    bool FSyntheticBold = false;
    /// OS/2 fsType of the face (0, installable, when it has none).
    int FFsType = 0;
    bool FSubset = false;
    TzkFontEncoding FFontEncoding = TzkFontEncoding::feWinAnsi;
    bool FIsIdentityH = true;
    std::string FSubsetTag;

    std::set<std::uint16_t> FUsedGlyphs;
    /// Characters of simple runs seen so far.
    std::bitset<256> FIncludedLatin1;     ///< U+0000..U+00FF, the characters of simple runs
    std::set<char16_t> FIncludedCharCode; ///< any other character
    /// Glyph runs: the codes (CIDs) in order of first use, each with its glyph, width (the
    /// glyph's) and the text it stands for (UTF-16; empty: no ToUnicode entry).
    std::vector<std::uint16_t> FCID;
    std::vector<std::uint16_t> FCodeGlyph;
    std::vector<std::int32_t> FWidths;
    std::vector<std::u16string> FCodeText;
    /// The entry of each glyph whose own index is a code, of each code, and of each glyph,
    /// text and width recorded.
    std::map<std::uint16_t, std::size_t> FGlyphEntry;
    std::map<std::uint16_t, std::size_t> FCodeIndex;
    std::map<std::tuple<std::uint16_t, std::u16string, std::int32_t>, std::size_t> FCodeEntry;
    /// The next code beyond the face's glyph indices (over 0xFFFF: none left).
    std::uint32_t FNextCID = 0x10000;
    /// The forms of characters (GlyphFormsOf), as asked.
    std::map<char32_t, std::vector<std::uint32_t>> FGlyphForms;
    const std::vector<std::uint32_t>& GlyphFormsOf(char32_t c);
    /// The code of `glyph` standing for `text`, with no width when `noAdvance` (a use that
    /// HarfBuzz gave no advance) or the face's advance; made when new.
    std::uint16_t CodeOf(std::uint16_t glyph, std::u16string text, bool noAdvance);

    /// Glyphs of the subset built by GetFontFile2Subset (empty before).
    std::vector<std::uint16_t> FSubsetGlyphs;
    std::unique_ptr<TzkFontFileData> FFontData;
    bool FFontDataRead = false;
};

/// Writes the objects of every font of a document's font table (resource /Fn for the entry
/// at index n) at the end of the document, through `writer` (GetNewObjNo, WriteObj and the
/// encryption hooks). `isExcluded` tells the fonts that are never embedded (by font name);
/// `archival` writes them as PDF/A-1 asks (WritePDFObjects).
void WritePDFFonts(TzkPDFObjectWriter& writer, std::span<const std::unique_ptr<TzkPDFFont>> fonts,
                   TzkTTFontEmbedding embedding,
                   const std::function<bool(const std::u16string& fontName)>& isExcluded,
                   bool archival = false);

} // namespace pressglint
