#pragma once
/// \file
/// The font service: font objects made from a face name and a size, text measuring in whole
/// pixels at 96 pixels per inch, text and outline metrics, the bytes of a font's file and
/// tables, character-set information, the installed face names, and the Windows-1252 code page.
///
/// Faces are found through fontconfig with a configuration of the service's own (the system's
/// font folders and /usr/share/wine/fonts; nothing from the user's environment), and face
/// names of other systems go through one alias table (FontAliases.cpp) to metric-compatible
/// installed faces. A font keeps the name it was asked for; its metrics and data are those of
/// the face that serves it. A face that is not installed is served by the default face
/// (Liberation Sans, the face that serves "Arial").
///
/// Measuring rule: a font's em is `Em()` pixels (-height for a negative height; for a
/// positive height, the cell height scaled by unitsPerEm / (usWinAscent + usWinDescent); at
/// most 100000, and 0 for height 0, which measures everything as 0). A
/// glyph's advance in pixels is its hmtx advance × Em / unitsPerEm rounded to the nearest
/// integer (halves away from zero); a text's width is the sum of its glyphs' pixel advances
/// (no kerning, no shaping; widths beyond INT_MAX stay at INT_MAX); its height is tmHeight. Every
/// metric is the font-unit value scaled the same way and rounded the same way. Same font and text:
/// always the same numbers.
///
/// All functions may be called from several threads.

#include "platform/Exception.h"
#include "platform/graphics/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// A size in pixels.
struct TSize {
    int cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};

// ---- Character sets, weights, precisions, pitch and family -----------------------------------

constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;
constexpr int MAC_CHARSET = 77;
constexpr int SHIFTJIS_CHARSET = 128;
constexpr int HANGUL_CHARSET = 129;
constexpr int HANGEUL_CHARSET = 129;
constexpr int JOHAB_CHARSET = 130;
constexpr int GB2312_CHARSET = 134;
constexpr int CHINESEBIG5_CHARSET = 136;
constexpr int GREEK_CHARSET = 161;
constexpr int TURKISH_CHARSET = 162;
constexpr int VIETNAMESE_CHARSET = 163;
constexpr int HEBREW_CHARSET = 177;
constexpr int ARABIC_CHARSET = 178;
constexpr int BALTIC_CHARSET = 186;
constexpr int RUSSIAN_CHARSET = 204;
constexpr int THAI_CHARSET = 222;
constexpr int EASTEUROPE_CHARSET = 238;
constexpr int OEM_CHARSET = 255;

constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_EXTRALIGHT = 200;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_EXTRABOLD = 800;
constexpr int FW_HEAVY = 900;

constexpr int OUT_DEFAULT_PRECIS = 0;
constexpr int OUT_TT_PRECIS = 4;
constexpr int OUT_TT_ONLY_PRECIS = 7;

constexpr int DEFAULT_PITCH = 0;
constexpr int FIXED_PITCH = 1;
constexpr int VARIABLE_PITCH = 2;
constexpr int FF_DONTCARE = 0x00;
constexpr int FF_ROMAN = 0x10;
constexpr int FF_SWISS = 0x20;
constexpr int FF_MODERN = 0x30;
constexpr int FF_SCRIPT = 0x40;
constexpr int FF_DECORATIVE = 0x50;

/// tmPitchAndFamily bits. TMPF_FIXED_PITCH is set for a *variable*-pitch font (the bit's
/// historical meaning); TMPF_VECTOR for outline faces; TMPF_TRUETYPE only for faces with
/// `glyf` outlines; TMPF_DEVICE never (there is no device font).
constexpr std::uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr std::uint8_t TMPF_VECTOR = 0x02;
constexpr std::uint8_t TMPF_TRUETYPE = 0x04;
constexpr std::uint8_t TMPF_DEVICE = 0x08;

/// The pixels per inch of the screen the service measures for.
constexpr int CScreenPixelsPerInch = 96;

/// The height of a font of `points` points: -round(points × 96 / 72) (a character height).
int PointsToFontHeight(double points);

// ---- Font objects ----------------------------------------------------------------------------

/// What a font object is made from (the fields of a logical font).
struct LOGFONTW {
    int lfHeight = 0;      ///< < 0: character (em) height in pixels; > 0: cell height; 0: size 0
    int lfWidth = 0;       ///< average width; 0 = natural (other values are kept, not applied)
    int lfEscapement = 0;  ///< tenths of a degree, counter-clockwise
    int lfOrientation = 0; ///< tenths of a degree
    int lfWeight = FW_NORMAL;
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    int lfCharSet = DEFAULT_CHARSET;
    int lfOutPrecision = OUT_DEFAULT_PRECIS;
    int lfClipPrecision = 0;
    int lfQuality = 0;
    int lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::u16string lfFaceName;
    bool operator==(const LOGFONTW&) const = default;
};

class TFontObject;
/// A font object. Shared and immutable; fonts made from equal LOGFONTW values are the same
/// object (the service caches them, with their glyph-advance caches).
using HFONT = std::shared_ptr<const TFontObject>;

/// A font for `face` with the given fields (see LOGFONTW). Never fails: an unknown face is
/// served by the default face, and the font still reports `face` as its name. With
/// OUT_TT_ONLY_PRECIS a face without TrueType outlines is passed over the same way.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, bool italic,
                  bool underline, bool strikeOut, int charSet, int outPrecision, int clipPrecision,
                  int quality, int pitchAndFamily, std::u16string_view face);
/// A font from a logical font.
HFONT CreateFontIndirectW(const LOGFONTW& lf);
/// A font of `points` points (height PointsToFontHeight(points)), weight and italic as given.
HFONT CreatePointFont(std::u16string_view face, double points, int weight = FW_NORMAL,
                      bool italic = false, int charSet = DEFAULT_CHARSET);
/// The font object of the class library's font: its Name, Height() (so its Size in points),
/// bold (weight 700) / italic / underline / strike-out from Style, Charset, Pitch (0 default,
/// 1 variable, 2 fixed) and Orientation (as escapement and orientation). Color is not part of
/// the font object.
HFONT GetFontHandle(const TFont& font);
/// The logical font of a TFont (what GetFontHandle makes the font from).
LOGFONTW FontToLogFont(const TFont& font);

/// The face that serves a font: one member of one font file.
class TFontFace;

/// A font object: the logical font it was made from, the face that serves it and its em size.
class TFontObject {
public:
    /// The fields the font was made from; lfFaceName is the requested name.
    const LOGFONTW& LogFont() const { return FLogFont; }
    /// The requested face name (what the font reports as its name).
    const std::u16string& Name() const { return FLogFont.lfFaceName; }
    /// The face that serves the font.
    const TFontFace& Face() const { return *FFace; }
    /// The em size in pixels (may be fractional for a positive, cell height).
    double Em() const { return FEm; }
    /// True when the requested name (after the alias table) is not installed (or, with
    /// OUT_TT_ONLY_PRECIS, has no TrueType face) and the default face serves it.
    bool IsFallback() const { return FFallback; }
    /// Bold is asked for (weight >= 600) but the serving face is not bold.
    bool IsSyntheticBold() const;
    /// Italic is asked for but the serving face is upright.
    bool IsSyntheticItalic() const;
    /// The character set the font has (tmCharSet): the requested one when the face has it, the
    /// face's own (ANSI, or SYMBOL for a symbol face, or its first) for DEFAULT_CHARSET or one
    /// it lacks.
    int CharSet() const { return FCharSet; }
    /// tmHeight: the height of every extent measured with the font.
    int CellHeight() const { return FCellHeight; }

    /// Advance of `glyph` in whole pixels (cached).
    int GlyphAdvancePixels(std::uint32_t glyph) const;
    /// Advance of code point `c` in whole pixels (the glyph of c, or glyph 0 when the face
    /// has none; cached per code point).
    int CharAdvancePixels(char32_t c) const;
    /// The advances in whole pixels of the 256 code points of `c`'s page (c & ~255 onwards;
    /// c at most 0x10FFFF), as CharAdvancePixels gives them; valid as long as the font.
    const int* AdvancePage(char32_t c) const;

    TFontObject(LOGFONTW lf, std::shared_ptr<const TFontFace> face, double em, bool fallback,
                int charSet);
    ~TFontObject();
    TFontObject(const TFontObject&) = delete;
    TFontObject& operator=(const TFontObject&) = delete;

private:
    struct AdvanceCache;
    LOGFONTW FLogFont;
    std::shared_ptr<const TFontFace> FFace;
    double FEm;
    bool FFallback;
    int FCharSet;
    int FCellHeight;
    std::unique_ptr<AdvanceCache> FCache;
};

/// A face: one font in one file (a member of a collection or the only font of its file), with
/// its sfnt tables parsed. Shared by every font object it serves.
class TFontFace {
public:
    /// The file the face lives in (absolute path) and its index in a collection (0 otherwise).
    const std::string& FilePath() const { return FPath; }
    int FaceIndex() const { return FIndex; }
    /// True when the file is a collection ('ttcf').
    bool IsCollection() const { return FCollection; }
    /// Offset of this face's table directory in its file (0 for a single font).
    std::uint32_t DirectoryOffset() const { return FDirectoryOffset; }
    /// Family and style names (as fontconfig reports them) and the PostScript name (name ID 6).
    const std::u16string& FamilyName() const { return FFamily; }
    const std::u16string& StyleName() const { return FStyle; }
    const std::string& PostScriptName() const { return FPostScriptName; }
    /// OS/2 usWeightClass (400 when missing), whether the face is italic or oblique.
    int Weight() const { return FWeight; }
    bool Italic() const { return FItalic; }
    /// Outlines are TrueType (`glyf`); false for CFF outlines and for bitmap-only faces.
    bool HasTrueTypeOutlines() const { return FTrueTypeOutlines; }
    /// The face has outlines (TrueType or CFF); false for a face of bitmap strikes only.
    bool IsScalable() const { return FScalable; }
    /// The face's cmap is a symbol cmap (platform 3, encoding 0): codes 0x20-0xFF are looked
    /// up at 0xF020-0xF0FF.
    bool IsSymbolEncoded() const { return FSymbol; }
    /// All advances are the same (post.isFixedPitch, or hmtx with one width for all glyphs).
    bool IsFixedPitch() const { return FFixedPitch; }
    int UnitsPerEm() const { return FUnitsPerEm; }
    int NumGlyphs() const { return FNumGlyphs; }
    /// Glyph index of code point `c` in the face's Unicode (or symbol) cmap; 0 when missing.
    std::uint32_t GlyphIndex(char32_t c) const;
    /// Advance of `glyph` in font units (hmtx); the last long metric for glyphs past it; 0 for
    /// a glyph index outside the font.
    int GlyphAdvanceUnits(std::uint32_t glyph) const;
    /// Left side bearing of `glyph` in font units (hmtx).
    int GlyphLeftSideBearing(std::uint32_t glyph) const;
    /// The bytes of table `tag` (big-endian tag, see FontTableTag); empty when the face has
    /// no such table.
    std::vector<std::uint8_t> Table(std::uint32_t tag) const;
    bool HasTable(std::uint32_t tag) const;
    /// The character sets the face exists in, from its OS/2 code-page bits (SYMBOL_CHARSET for
    /// a symbol cmap or code-page bit 31; ANSI_CHARSET when the face has no code-page bits),
    /// in ascending bit order.
    const std::vector<int>& CharSets() const { return FCharSets; }
    /// OS/2 ulUnicodeRange1-4 and ulCodePageRange1-2 (zero when missing).
    const std::uint32_t* UnicodeRanges() const { return FUnicodeRange; }
    const std::uint32_t* CodePageRanges() const { return FCodePageRange; }

    /// Font-unit values the metrics are scaled from (see TEXTMETRICW and
    /// OUTLINETEXTMETRICW for what each becomes).
    struct Units {
        int WinAscent = 0, WinDescent = 0;                        // OS/2 (hhea when no OS/2)
        int TypoAscender = 0, TypoDescender = 0, TypoLineGap = 0; // OS/2
        int HheaAscender = 0, HheaDescender = 0, HheaLineGap = 0; // hhea
        int AdvanceWidthMax = 0;                                  // hhea
        int XAvgCharWidth = 0;                                    // OS/2
        int XMin = 0, YMin = 0, XMax = 0, YMax = 0;               // head
        int StrikeoutSize = 0, StrikeoutPosition = 0;             // OS/2
        int UnderlineThickness = 0, UnderlinePosition = 0;        // post
        int CapHeight = 0, XHeight = 0;                           // OS/2 v2 (0 when missing)
        int SubscriptXSize = 0, SubscriptYSize = 0, SubscriptXOffset = 0, SubscriptYOffset = 0;
        int SuperscriptXSize = 0, SuperscriptYSize = 0, SuperscriptXOffset = 0,
            SuperscriptYOffset = 0;
        double ItalicAngle = 0;                    // post, degrees
        int FsSelection = 0, FsType = 0;           // OS/2
        std::uint8_t Panose[10] = {};              // OS/2
        int FirstCharIndex = 0, LastCharIndex = 0; // OS/2
        int DefaultChar = 0, BreakChar = 32;       // OS/2 v2
        int FamilyClass = 0;                       // OS/2 sFamilyClass
    };
    const Units& Metrics() const { return FUnits; }
    /// The face's family bits for tmPitchAndFamily (FF_ROMAN, FF_SWISS, FF_MODERN, FF_SCRIPT,
    /// FF_DECORATIVE or FF_DONTCARE), from PANOSE or, when that is empty, sFamilyClass.
    int FamilyBits() const { return FFamilyBits; }

    /// Opens member `index` of the font file at `path`; raises EFontError when the file cannot
    /// be read or is not an sfnt font.
    static std::shared_ptr<const TFontFace> Open(const std::string& path, int index);
    ~TFontFace();
    TFontFace(const TFontFace&) = delete;
    TFontFace& operator=(const TFontFace&) = delete;

private:
    TFontFace() = default;
    friend struct TFontFaceLoader;
    struct Impl;
    std::string FPath;
    int FIndex = 0;
    bool FCollection = false;
    std::uint32_t FDirectoryOffset = 0;
    std::u16string FFamily, FStyle;
    std::string FPostScriptName;
    int FWeight = 400;
    bool FItalic = false;
    bool FTrueTypeOutlines = false;
    bool FScalable = false;
    bool FSymbol = false;
    bool FFixedPitch = false;
    int FUnitsPerEm = 1000;
    int FNumGlyphs = 0;
    int FFamilyBits = FF_DONTCARE;
    std::vector<int> FCharSets;
    std::uint32_t FUnicodeRange[4] = {};
    std::uint32_t FCodePageRange[2] = {};
    Units FUnits;
    std::unique_ptr<Impl> FImpl;
};

/// A font file cannot be read or is not a font.
PRESSGLINT_DECLARE_ERROR(EFontError, Exception);

// ---- Measuring -------------------------------------------------------------------------------

/// Width and height in pixels of a Windows-1252 text (each byte one character).
TSize GetTextExtentPoint32A(const HFONT& font, std::string_view text);
/// Width and height in pixels of a UTF-16 text (a surrogate pair is one character; a lone
/// surrogate measures as glyph 0).
TSize GetTextExtentPoint32W(const HFONT& font, std::u16string_view text);
/// Width in pixels of a UTF-16 text (GetTextExtentPoint32W(...).cx).
int TextWidth(const HFONT& font, std::u16string_view text);
/// The extent of a UTF-16 text as GetTextExtentPoint32W, and for wrapping: when `dx` is given
/// it receives, for every UTF-16 unit i, the width of the text up to and including unit i (the
/// second unit of a pair repeats the first's); when `fit` is given it receives the number of
/// units whose prefix width is at most `maxExtent` (a pair is counted whole or not at all;
/// a negative maxExtent counts none).
TSize GetTextExtentExPointW(const HFONT& font, std::u16string_view text, int maxExtent, int* fit,
                            std::vector<int>* dx);

// ---- Metrics ---------------------------------------------------------------------------------

/// Text metrics of a font, in pixels. For em E and unitsPerEm U (scale s = E / U, rounding as
/// in the file comment): tmAscent = round(usWinAscent × s), tmDescent = round(usWinDescent
/// × s), tmHeight = tmAscent + tmDescent, tmInternalLeading = tmHeight − round(E),
/// tmExternalLeading = max(0, round((hhea lineGap − (winAscent + winDescent − (hhea ascender
/// − hhea descender))) × s)), tmAveCharWidth = round(xAvgCharWidth × s), tmMaxCharWidth =
/// round(advanceWidthMax × s), tmWeight = the face's usWeightClass (700 for a synthetic bold),
/// tmItalic = italic face or synthetic italic, tmFirstChar/LastChar from OS/2
/// usFirst/LastCharIndex, tmDefaultChar and tmBreakChar from OS/2 (0 and 32 without),
/// tmPitchAndFamily = family bits | TMPF_VECTOR | TMPF_TRUETYPE (glyf outlines only) |
/// TMPF_FIXED_PITCH (variable-pitch faces only), tmCharSet = the font's CharSet().
struct TEXTMETRICW {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = 0;
    int tmOverhang = 0;
    int tmDigitizedAspectX = CScreenPixelsPerInch;
    int tmDigitizedAspectY = CScreenPixelsPerInch;
    char16_t tmFirstChar = 0;
    char16_t tmLastChar = 0;
    char16_t tmDefaultChar = 0;
    char16_t tmBreakChar = 0;
    bool tmItalic = false;
    bool tmUnderlined = false;
    bool tmStruckOut = false;
    std::uint8_t tmPitchAndFamily = 0;
    int tmCharSet = ANSI_CHARSET;
};
TEXTMETRICW GetTextMetricsW(const HFONT& font);

/// A PANOSE classification (OS/2 panose bytes).
struct PANOSE {
    std::uint8_t bFamilyType = 0, bSerifStyle = 0, bWeight = 0, bProportion = 0, bContrast = 0,
                 bStrokeVariation = 0, bArmStyle = 0, bLetterform = 0, bMidline = 0, bXHeight = 0;
};

/// Outline metrics of a font. Lengths are in pixels, font-unit values scaled by E / U and
/// rounded, from: otmAscent/otmDescent/otmLineGap = OS/2 sTypoAscender/sTypoDescender
/// (negative)/sTypoLineGap; otmMacAscent/MacDescent/MacLineGap = hhea; otmrcFontBox = head
/// bounding box (top = yMax, bottom = yMin); otmsCapEmHeight/otmsXHeight = OS/2 sCapHeight/
/// sxHeight; strike-out from OS/2; underscore from post; otmItalicAngle = post.italicAngle in
/// tenths of a degree (negative for a forward slant); otmEMSquare = unitsPerEm (font units).
struct OUTLINETEXTMETRICW {
    TEXTMETRICW otmTextMetrics;
    PANOSE otmPanoseNumber;
    unsigned otmfsSelection = 0;
    unsigned otmfsType = 0;
    int otmsCharSlopeRise = 1;
    int otmsCharSlopeRun = 0;
    int otmItalicAngle = 0;
    unsigned otmEMSquare = 0;
    int otmAscent = 0;
    int otmDescent = 0;
    unsigned otmLineGap = 0;
    unsigned otmsCapEmHeight = 0;
    unsigned otmsXHeight = 0;
    TRect otmrcFontBox;
    int otmMacAscent = 0;
    int otmMacDescent = 0;
    unsigned otmMacLineGap = 0;
    unsigned otmusMinimumPPEM = 0;
    int otmptSubscriptSizeX = 0, otmptSubscriptSizeY = 0;
    int otmptSubscriptOffsetX = 0, otmptSubscriptOffsetY = 0;
    int otmptSuperscriptSizeX = 0, otmptSuperscriptSizeY = 0;
    int otmptSuperscriptOffsetX = 0, otmptSuperscriptOffsetY = 0;
    unsigned otmsStrikeoutSize = 0;
    int otmsStrikeoutPosition = 0;
    int otmsUnderscoreSize = 0;
    int otmsUnderscorePosition = 0;
    std::u16string otmpFamilyName; ///< the requested name
    std::u16string otmpFaceName;   ///< family + " " + style of the serving face
    std::u16string otmpStyleName;
    std::u16string otmpFullName;
};
/// Fills `out`; false only for a font without an outline face (never with this service's
/// faces, which are all scalable).
bool GetOutlineTextMetricsW(const HFONT& font, OUTLINETEXTMETRICW& out);

// ---- Font data -------------------------------------------------------------------------------

/// A table tag from its four letters, as the number its bytes form big-endian in the file
/// (FontTableTag("cmap") == 0x636D6170).
constexpr std::uint32_t FontTableTag(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}
constexpr std::uint32_t CTagCollection = FontTableTag("ttcf");

/// Bytes of the serving face's TrueType data from `offset` on (at most `count` bytes):
/// - table 0: the whole font file; for a member of a collection, the file from the member's
///   table directory to its end (table offsets in it stay relative to the collection);
/// - CTagCollection: the whole collection file; fails for a face that is not in a collection;
/// - any other tag: that table of the face; fails when the face has no such table.
/// Fails (nullopt) for a face without TrueType outlines (CFF), and for an offset past the end.
std::optional<std::vector<std::uint8_t>> GetFontData(const HFONT& font, std::uint32_t table,
                                                     std::size_t offset = 0,
                                                     std::size_t count = SIZE_MAX);

/// Bytes of a font file that are read in place, and what keeps them (a mapping of the file,
/// or a buffer of their own).
struct TFontFileView {
    std::span<const std::uint8_t> Bytes;
    std::shared_ptr<const void> Holder;
};
/// The serving face's whole font file (for a member of a collection, the whole collection),
/// mapped read-only rather than copied: what is not looked at is never read. Nothing
/// (nullopt) for a face without TrueType outlines, or a file that cannot be mapped or is empty.
std::optional<TFontFileView> MapFontFile(const HFONT& font);

// ---- Character sets --------------------------------------------------------------------------

/// A font signature: Unicode-subset bits (OS/2 ulUnicodeRange1-4) and code-page bits
/// (OS/2 ulCodePageRange1-2).
struct FONTSIGNATURE {
    std::uint32_t fsUsb[4] = {};
    std::uint32_t fsCsb[2] = {};
};
/// The font's character set (CharSet()); fills `sig` when it is not null.
int GetTextCharsetInfo(const HFONT& font, FONTSIGNATURE* sig);

/// One face-and-character-set pair of the font enumeration.
struct TFontFamilyEntry {
    std::u16string FaceName; ///< the name as asked for (or the installed family name)
    int CharSet = ANSI_CHARSET;
    int PitchAndFamily = 0; ///< tmPitchAndFamily of the face
    bool TrueType = false;  ///< glyf outlines
};
/// The character sets in which face `face` exists (one entry per set, in the order of
/// TFontFace::CharSets()), or only `charSet` when it is not DEFAULT_CHARSET. Names go through
/// the alias table; a face that is not installed gives no entries.
std::vector<TFontFamilyEntry> EnumFontFamiliesExW(std::u16string_view face,
                                                  int charSet = DEFAULT_CHARSET);

/// The character set of a Windows code page (1252 ANSI, 1251 RUSSIAN, 932 SHIFTJIS, ...);
/// ANSI_CHARSET for any other.
int CodePageToCharSet(unsigned codePage);

/// The system's ANSI code page: always 1252.
unsigned GetACP();
/// Whether `b` is a lead byte of a double-byte character in the ANSI code page: never, in 1252.
bool IsDBCSLeadByte(std::uint8_t b);

// ---- Windows-1252 ----------------------------------------------------------------------------

/// The UTF-16 text of Windows-1252 bytes (the five bytes 1252 leaves undefined map to the C1
/// controls of the same value, as the system's conversion does).
std::u16string AnsiToWide(std::string_view text);
/// The Windows-1252 bytes of a UTF-16 text; a character 1252 cannot hold becomes `replacement`
/// (a surrogate pair counts as one character). Sets *lost (when given) when that happened.
std::string WideToAnsi(std::u16string_view text, char replacement = '?', bool* lost = nullptr);
/// Whether every character of `text` is in Windows-1252.
bool IsAnsiText(std::u16string_view text);
/// The Windows-1252 byte of `c`, or -1.
int WideCharToAnsi(char32_t c);
/// The character of Windows-1252 byte `b`.
char16_t AnsiCharToWide(std::uint8_t b);

// ---- Installed faces -------------------------------------------------------------------------

/// The names of the installed faces, sorted without regard to case, each once: every family
/// name of every scalable face, and the alias names whose faces are installed ("Arial",
/// "Times New Roman", ...).
std::vector<std::u16string> InstalledFontNames();
/// Whether `name` is in InstalledFontNames() (without regard to case).
bool IsFontInstalled(std::u16string_view name);
/// The name of the default font: "Arial" (served by Liberation Sans).
std::u16string DefaultFontName();
/// The family that serves unknown names: "Liberation Sans".
std::u16string FallbackFamilyName();

/// The installed family that serves `name` after the alias table ("Arial" gives "Liberation
/// Sans"); `name` itself when it is installed and not aliased; empty when neither.
std::u16string ResolveFamilyName(std::u16string_view name);
/// The alias table: each name of another system and the installed family that serves it.
struct TFontAlias {
    std::u16string_view Name;
    std::u16string_view Family;
};
const std::vector<TFontAlias>& FontAliases();

/// One installed face: its file, index in the file, family names (the first is the one
/// fontconfig prefers), OpenType weight class and slant.
struct TInstalledFaceInfo {
    std::string File;
    int Index = 0;
    std::vector<std::u16string> Families;
    int Weight = FW_NORMAL;
    bool Italic = false;
};
/// Every installed face the service knows (faces added by AddFontFile included), in file
/// order.
std::vector<TInstalledFaceInfo> InstalledFaces();

/// Makes the faces of the font file at `path` available to this process only, as installed
/// faces (under their family names). Returns the number of faces added; raises EFontError
/// when the file is not a font.
int AddFontFile(const std::string& path);

} // namespace pressglint
