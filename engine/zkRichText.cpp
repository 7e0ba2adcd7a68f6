// TzkRichText: the RTF reader.
#include "engine/zkRichText.h"

#include "engine/zkFontSubstitute.h"
#include "platform/text/FontService.h"

#include <unicode/ucnv.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace pressglint {

namespace {

constexpr std::size_t CMaxDepth = 2000;

enum class TDestination : std::uint8_t { dText, dSkip, dFontTable, dColorTable };

// The state a group saves: character and paragraph formatting and where text goes.
struct TState {
    TDestination Destination = TDestination::dText;
    int Font = 0;
    int HalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    bool Hidden = false; // \v
    /// \super (1) or \sub (-1), and the raise of \up and \dn in half-points.
    int SuperSub = 0, Raise = 0;
    int Color = 0;
    int SkipAfterUnicode = 1;
    TzkHAlignment Alignment = TzkHAlignment::haLeft;
    int LeftIndent = 0, RightIndent = 0, FirstLineIndent = 0;
    int SpaceBefore = 0, SpaceAfter = 0, LineSpacing = 0;
    bool LineSpacingMultiple = false;
    bool PageBreakBefore = false; // \pagebb
    bool InTable = false;         // \intbl: the paragraph is (part of) a table row
};

struct TFontEntry {
    std::u16string Name;
    /// The family bits of \froman, \fswiss, \fmodern, ... and the pitch of \fprq.
    int Family = FF_DONTCARE;
    int Pitch = 0;
    /// Styles the face's name adds ("Helvetica-Bold").
    TFontStyles Style = 0;
    /// The code page of its \fcharset or \cpg (0: the document's).
    int CodePage = 0;
};

/// The Windows code page of a font's character set (0: the document's, -1: the symbol set,
/// whose bytes are read as Windows-1252).
int CharsetCodePage(int charset) {
    static const std::pair<int, int> sets[] = {
        {0, 1252},   {1, 0},      {2, -1},     {77, 10000}, {128, 932},  {129, 949},
        {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
        {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
    for (const auto& [set, page] : sets) {
        if (set == charset) {
            return page;
        }
    }
    return 0;
}

/// The ICU converter name of a code page the reader decodes through ICU; nullptr for
/// Windows-1252 (the font service's own table) and the pages it does not take.
const char* CodePageConverter(int codePage) {
    switch (codePage) {
    case 874:
        return "windows-874";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 932:
        return "windows-932";
    case 936:
        return "windows-936";
    case 949:
        return "windows-949";
    case 950:
        return "windows-950";
    case 10000:
        return "macintosh";
    case 437:
        return "ibm-437";
    case 850:
        return "ibm-850";
    default:
        return nullptr;
    }
}

/// Bytes of a code page to characters, one byte at a time: a multi-byte character comes out
/// with its last byte.
class TByteDecoder {
public:
    TByteDecoder() = default;
    TByteDecoder(const TByteDecoder&) = delete;
    TByteDecoder& operator=(const TByteDecoder&) = delete;
    ~TByteDecoder() { Close(); }

    /// A multi-byte character has begun and not ended.
    bool Pending() const { return FPending; }

    void Feed(int codePage, std::uint8_t b, std::u16string& out) {
        if (codePage != FCodePage) {
            Close();
            FCodePage = codePage;
            if (const char* name = CodePageConverter(codePage)) {
                UErrorCode err = U_ZERO_ERROR;
                FConverter = ucnv_open(name, &err);
                if (U_FAILURE(err)) {
                    FConverter = nullptr;
                }
            }
        }
        if (FConverter == nullptr) {
            out.push_back(AnsiCharToWide(b));
            return;
        }
        UChar buffer[8];
        UChar* target = buffer;
        const char* source = reinterpret_cast<const char*>(&b);
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(FConverter, &target, buffer + 8, &source, source + 1, nullptr, false, &err);
        if (U_FAILURE(err)) {
            ucnv_reset(FConverter);
            FPending = false;
            out.push_back(u'\uFFFD');
            return;
        }
        out.append(buffer, target);
        FPending = target == buffer;
    }

private:
    void Close() {
        if (FConverter != nullptr) {
            ucnv_close(FConverter);
        }
        FConverter = nullptr;
        FPending = false;
        FCodePage = -2;
    }

    UConverter* FConverter = nullptr;
    int FCodePage = -2;
    bool FPending = false;
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Destinations whose content is not text of the document.
bool IsSkippedDestination(std::string_view word) {
    static const std::string_view skipped[] = {
        "stylesheet",   "info",          "pict",         "header",
        "headerl",      "headerr",       "headerf",      "footer",
        "footerl",      "footerr",       "footerf",      "footnote",
        "object",       "fldinst",       "listtable",    "listoverridetable",
        "revtbl",       "rsidtbl",       "themedata",    "colorschememapping",
        "latentstyles", "datastore",     "xmlnstbl",     "generator",
        "filetbl",      "annotation",    "atnid",        "atnauthor",
        "bkmkstart",    "bkmkend",       "xe",           "tc",
        "private",      "nonshppict",    "shp",          "shpinst",
        "template",     "userprops",     "docvar",       "pgdsctbl",
        "mmathPr",      "wgrffmtfilter", "passwordhash", "ftnsep",
        "ftnsepc",      "aftnsep"};
    for (auto s : skipped) {
        if (word == s) {
            return true;
        }
    }
    return false;
}

/// A font table's family word (\froman, ...) or pitch (\fprq) given to `font`; false for
/// another word.
bool FontTableWord(TFontEntry& font, std::string_view w, int n) {
    static const std::pair<std::string_view, int> families[] = {
        {"fnil", FF_DONTCARE},    {"froman", FF_ROMAN},   {"fswiss", FF_SWISS},
        {"fmodern", FF_MODERN},   {"fscript", FF_SCRIPT}, {"fdecor", FF_DECORATIVE},
        {"ftech", FF_DECORATIVE}, {"fbidi", FF_DONTCARE}};
    if (w == "fprq") {
        font.Pitch = std::clamp(n, 0, 2);
        return true;
    }
    if (w == "fcharset") {
        font.CodePage = CharsetCodePage(n);
        return true;
    }
    if (w == "cpg") {
        font.CodePage = n;
        return true;
    }
    for (const auto& [word, bits] : families) {
        if (w == word) {
            font.Family = bits;
            return true;
        }
    }
    return false;
}

class TReader {
public:
    explicit TReader(std::string_view rtf) : FIn(rtf) {}

    std::vector<TzkRichTextParagraph> Read() {
        FStack.push_back(TState{});
        StartParagraph();
        while (FAt < FIn.size()) {
            const char c = FIn[FAt];
            if (c == '{') {
                ++FAt;
                if (FStack.size() >= CMaxDepth) {
                    throw ERichTextError("The RTF document nests its groups too deeply");
                }
                FStack.push_back(FStack.back());
                FGroupStart = true;
                continue;
            }
            if (c == '}') {
                ++FAt;
                EndGroup();
                if (FStack.empty()) {
                    break; // the document's own group has closed
                }
                continue;
            }
            if (c == '\\') {
                ControlWord();
                FGroupStart = false;
                continue;
            }
            ++FAt;
            if (c == '\r' || c == '\n') {
                continue;
            }
            FGroupStart = false;
            Byte(static_cast<std::uint8_t>(c), false);
        }
        // A document whose groups never close keeps what it said.
        if (FParagraphs.size() > 1 && FParagraphs.back().Runs.empty()) {
            FParagraphs.pop_back();
        }
        return std::move(FParagraphs);
    }

private:
    TState& State() { return FStack.back(); }

    void EndGroup() {
        if (FStack.size() >= 2 && FStack.back().Destination == TDestination::dFontTable &&
            FStack[FStack.size() - 2].Destination == TDestination::dFontTable) {
            FontNameDone();
        }
        FStack.pop_back();
    }

    void ControlWord() {
        ++FAt; // the backslash
        if (FAt >= FIn.size()) {
            return;
        }
        const char c = FIn[FAt];
        if (!IsLetter(c)) {
            ++FAt;
            Symbol(c);
            return;
        }
        const std::size_t start = FAt;
        while (FAt < FIn.size() && IsLetter(FIn[FAt]) && FAt - start < 32) {
            ++FAt;
        }
        const std::string_view word = FIn.substr(start, FAt - start);
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (FAt < FIn.size() && FIn[FAt] == '-' && FAt + 1 < FIn.size() && IsDigit(FIn[FAt + 1])) {
            negative = true;
            ++FAt;
        }
        int digits = 0;
        while (FAt < FIn.size() && IsDigit(FIn[FAt])) {
            if (digits < 10) {
                param = param * 10 + (FIn[FAt] - '0');
            }
            ++digits;
            ++FAt;
            hasParam = true;
        }
        if (negative) {
            param = -param;
        }
        if (FAt < FIn.size() && FIn[FAt] == ' ') {
            ++FAt; // the delimiter belongs to the word
        }
        Word(word, hasParam, static_cast<int>(std::clamp(param, -2147483647L, 2147483647L)));
    }

    void Symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Char(static_cast<char16_t>(c));
            break;
        case '~':
            Char(u'\u00A0');
            break;
        case '_':
            Char(u'-');
            break;
        case '*':
            if (FGroupStart) {
                State().Destination = TDestination::dSkip; // an optional destination
            }
            break;
        case '\'': {
            if (FAt + 2 <= FIn.size()) {
                const std::string hex(FIn.substr(FAt, 2));
                char* end = nullptr;
                const long v = std::strtol(hex.c_str(), &end, 16);
                if (end == hex.c_str() + 2) {
                    FAt += 2;
                    if (FSkip > 0) {
                        --FSkip;
                    } else {
                        Byte(static_cast<std::uint8_t>(v), true);
                    }
                }
            }
            break;
        }
        case '\r':
        case '\n':
            NewParagraph(false);
            break;
        default:
            break; // \- (optional hyphen), \| and others show nothing
        }
    }

    /// The code page that bytes are read in: the current font's (in the font table, the
    /// font's being named), else the document's.
    int CodePage() {
        const TState& s = State();
        const int font = s.Destination == TDestination::dFontTable ? FFontNumber : s.Font;
        const auto it = FFonts.find(font);
        const int page = it != FFonts.end() ? it->second.CodePage : 0;
        return page == 0 ? FCodePage : page < 0 ? 1252 : page;
    }

    /// A byte of text, written as itself (`escaped` false) or as \'hh.
    void Byte(std::uint8_t b, bool escaped) {
        if (!escaped && b < 0x80 && !FDecoder.Pending()) {
            Char(static_cast<char16_t>(b));
            return;
        }
        std::u16string chars;
        FDecoder.Feed(CodePage(), b, chars);
        for (char16_t c : chars) {
            if (!escaped) {
                Char(c);
            } else if (State().Destination == TDestination::dFontTable) {
                FFontName.push_back(c);
            } else {
                Emit(c);
            }
        }
    }

    void Char(char16_t c) {
        if (FSkip > 0) {
            --FSkip;
            return;
        }
        if (State().Destination == TDestination::dFontTable) {
            if (c == u';') {
                FontNameDone();
            } else {
                FFontName.push_back(c);
            }
            return;
        }
        if (State().Destination == TDestination::dColorTable) {
            if (c == u';') {
                FColors.push_back(FColorSet ? RGB(FRed, FGreen, FBlue) : clBlack);
                FRed = FGreen = FBlue = 0;
                FColorSet = false;
            }
            return;
        }
        Emit(c);
    }

    void Emit(char16_t c) {
        if (State().Destination != TDestination::dText || State().Hidden) {
            return; // hidden text is not drawn
        }
        FAfterSection = false;
        TzkRichTextParagraph& p = FParagraphs.back();
        const TFont font = CurrentFont();
        const int raise = CurrentRaise();
        if (p.Runs.empty() || !(p.Runs.back().Font == font) || p.Runs.back().Raise != raise) {
            p.Runs.push_back(TzkRichTextRun{{}, font, raise});
        }
        p.Runs.back().Text.push_back(c);
    }

    /// The raise of the characters: \up and \dn as given; \super and \sub a third of the
    /// full size up or a fifth down.
    int CurrentRaise() const {
        const TState& s = FStack.back();
        if (s.Raise != 0) {
            return s.Raise;
        }
        return s.SuperSub > 0   ? static_cast<int>(std::lround(s.HalfPoints / 3.0))
               : s.SuperSub < 0 ? -static_cast<int>(std::lround(s.HalfPoints / 5.0))
                                : 0;
    }

    TFont CurrentFont() const {
        const TState& s = FStack.back();
        TFont f;
        const auto it = FFonts.find(s.Font);
        f.Name =
            it != FFonts.end() && !it->second.Name.empty() ? it->second.Name : u"Times New Roman";
        // Superscripts and subscripts are two thirds of the size.
        const double halfPoints = s.SuperSub != 0 ? s.HalfPoints * 2.0 / 3.0 : s.HalfPoints;
        f.Size = std::max(1, static_cast<int>(std::lround(halfPoints / 2.0)));
        TFontStyles style = it != FFonts.end() ? it->second.Style : 0;
        if (s.Bold) {
            style |= static_cast<TFontStyles>(TFontStyle::fsBold);
        }
        if (s.Italic) {
            style |= static_cast<TFontStyles>(TFontStyle::fsItalic);
        }
        if (s.Underline) {
            style |= static_cast<TFontStyles>(TFontStyle::fsUnderline);
        }
        if (s.Strike) {
            style |= static_cast<TFontStyles>(TFontStyle::fsStrikeOut);
        }
        f.Style = style;
        f.Color = s.Color > 0 && static_cast<std::size_t>(s.Color) < FColors.size()
                      ? FColors[static_cast<std::size_t>(s.Color)]
                      : clBlack;
        return f;
    }

    void FontNameDone() {
        if (FFontNumber >= 0) {
            // Trim, and take the name before an alternative in parentheses.
            std::u16string name = FFontName;
            while (!name.empty() && (name.back() == u' ' || name.back() == u';')) {
                name.pop_back();
            }
            while (!name.empty() && name.front() == u' ') {
                name.erase(name.begin());
            }
            // A face that is not installed is drawn in one of its kind.
            TFontEntry& entry = FFonts[FFontNumber];
            if (!name.empty()) {
                const TzkFontSubstitute substitute =
                    SubstituteFont(TzkFontRequest{name, entry.Family, entry.Pitch});
                name = substitute.Name;
                entry.Style = substitute.AddedStyle;
            }
            entry.Name = name;
        }
        FFontName.clear();
        FFontNumber = -1;
    }

    /// The paragraph formatting in force, given to `p`.
    void TakeFormatting(TzkRichTextParagraph& p) const {
        const TState& s = FStack.back();
        // A table row is flattened into one line of its cells separated by tabs: it starts at
        // the left indent, whatever the cells' own alignment.
        p.Alignment = s.InTable ? TzkHAlignment::haLeft : s.Alignment;
        p.LeftIndent = s.LeftIndent;
        p.RightIndent = s.RightIndent;
        p.FirstLineIndent = s.FirstLineIndent;
        p.SpaceBefore = s.SpaceBefore;
        p.SpaceAfter = s.SpaceAfter;
        p.LineSpacing = s.LineSpacing;
        p.LineSpacingMultiple = s.LineSpacingMultiple;
        p.PageBreakBefore = p.PageBreakBefore || s.PageBreakBefore;
    }

    void StartParagraph() {
        TzkRichTextParagraph p;
        TakeFormatting(p);
        p.PageBreakBefore = FPageBreak;
        FPageBreak = false;
        FParagraphs.push_back(std::move(p));
    }

    /// Ends the paragraph (taking the formatting in force as its own) and begins the next.
    void NewParagraph(bool pageBreak) {
        if (State().Destination != TDestination::dText) {
            return;
        }
        TakeFormatting(FParagraphs.back());
        FPageBreak = pageBreak;
        StartParagraph();
    }

    void Word(std::string_view w, bool hasParam, int n) {
        TState& s = State();
        const bool on = !hasParam || n != 0;
        if (FGroupStart && (IsSkippedDestination(w))) {
            s.Destination = TDestination::dSkip;
            return;
        }
        if (w == "fonttbl") {
            s.Destination = TDestination::dFontTable;
        } else if (w == "colortbl") {
            s.Destination = TDestination::dColorTable;
        } else if (s.Destination == TDestination::dFontTable && w == "f") {
            FFontNumber = n;
            FFontName.clear();
            FFonts[n] = TFontEntry{};
        } else if (s.Destination == TDestination::dFontTable && FFontNumber >= 0 &&
                   FontTableWord(FFonts[FFontNumber], w, n)) {
            // the font's family or pitch
        } else if (s.Destination == TDestination::dColorTable) {
            if (w == "red") {
                FRed = static_cast<std::uint8_t>(std::clamp(n, 0, 255));
                FColorSet = true;
            } else if (w == "green") {
                FGreen = static_cast<std::uint8_t>(std::clamp(n, 0, 255));
                FColorSet = true;
            } else if (w == "blue") {
                FBlue = static_cast<std::uint8_t>(std::clamp(n, 0, 255));
                FColorSet = true;
            }
        } else if (w == "u" && hasParam) {
            const auto unit = static_cast<char16_t>(n < 0 ? n + 65536 : n);
            if (s.Destination == TDestination::dFontTable) {
                FFontName.push_back(unit);
            } else {
                Emit(unit);
            }
            FSkip = s.SkipAfterUnicode;
        } else if (w == "ansicpg" && hasParam) {
            FCodePage = n;
        } else if (w == "mac" || w == "pc" || w == "pca") {
            FCodePage = w == "mac" ? 10000 : w == "pc" ? 437 : 850;
        } else if (w == "uc" && hasParam) {
            s.SkipAfterUnicode = std::clamp(n, 0, 16);
        } else if (FSkip > 0) {
            --FSkip; // a control word stands for one character after \u
        } else if (w == "par" || w == "row") {
            NewParagraph(false);
        } else if (w == "sect") {
            // The next section begins on a new page unless its break says otherwise (\sbk...
            // comes after \sect, with the next section's formatting).
            NewParagraph(FSectionPageBreak);
            FAfterSection = s.Destination == TDestination::dText;
        } else if (w == "sectd" || w == "sbkpage" || w == "sbkodd" || w == "sbkeven" ||
                   w == "sbknone" || w == "sbkcol") {
            FSectionPageBreak = w != "sbknone" && w != "sbkcol";
            if (FAfterSection && FParagraphs.back().Runs.empty()) {
                FParagraphs.back().PageBreakBefore = FSectionPageBreak;
            }
        } else if (w == "intbl") {
            s.InTable = on;
        } else if (w == "pagebb") {
            s.PageBreakBefore = on;
        } else if (w == "v") {
            s.Hidden = on;
        } else if (w == "super") {
            s.SuperSub = on ? 1 : 0;
        } else if (w == "sub") {
            s.SuperSub = on ? -1 : 0;
        } else if (w == "nosupersub") {
            s.SuperSub = 0;
            s.Raise = 0;
        } else if (w == "up") {
            s.Raise = hasParam ? std::clamp(n, 0, 3276) : 6;
        } else if (w == "dn") {
            s.Raise = -(hasParam ? std::clamp(n, 0, 3276) : 6);
        } else if (w == "page") {
            // A page break begins the next paragraph on a new page; one that stands at the
            // start of a paragraph moves that paragraph.
            if (s.Destination == TDestination::dText && FParagraphs.back().Runs.empty()) {
                FParagraphs.back().PageBreakBefore = true;
            } else {
                NewParagraph(true);
            }
        } else if (w == "line") {
            Emit(u'\n');
        } else if (w == "tab" || w == "cell") {
            Emit(u'\t');
        } else if (w == "emdash") {
            Emit(u'\u2014');
        } else if (w == "endash") {
            Emit(u'\u2013');
        } else if (w == "lquote") {
            Emit(u'\u2018');
        } else if (w == "rquote") {
            Emit(u'\u2019');
        } else if (w == "ldblquote") {
            Emit(u'\u201C');
        } else if (w == "rdblquote") {
            Emit(u'\u201D');
        } else if (w == "bullet") {
            Emit(u'\u2022');
        } else if (w == "plain") {
            s.Font = FDefaultFont;
            s.HalfPoints = 24;
            s.Bold = s.Italic = s.Underline = s.Strike = s.Hidden = false;
            s.SuperSub = s.Raise = 0;
            s.Color = 0;
        } else if (w == "pard") {
            s.Alignment = TzkHAlignment::haLeft;
            s.LeftIndent = s.RightIndent = s.FirstLineIndent = 0;
            s.SpaceBefore = s.SpaceAfter = s.LineSpacing = 0;
            s.LineSpacingMultiple = false;
            s.PageBreakBefore = false;
            s.InTable = false;
        } else if (w == "deff") {
            FDefaultFont = n;
            s.Font = n;
        } else if (w == "f") {
            s.Font = n;
        } else if (w == "fs" && hasParam) {
            s.HalfPoints = std::clamp(n, 2, 3276);
        } else if (w == "b") {
            s.Bold = on;
        } else if (w == "i") {
            s.Italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth") {
            s.Underline = on;
        } else if (w == "ulnone") {
            s.Underline = false;
        } else if (w == "strike" || w == "striked") {
            s.Strike = on;
        } else if (w == "cf") {
            s.Color = n;
        } else if (w == "ql") {
            s.Alignment = TzkHAlignment::haLeft;
        } else if (w == "qr") {
            s.Alignment = TzkHAlignment::haRight;
        } else if (w == "qc") {
            s.Alignment = TzkHAlignment::haCenter;
        } else if (w == "qj") {
            s.Alignment = TzkHAlignment::haJustify;
        } else if (w == "li") {
            s.LeftIndent = n;
        } else if (w == "ri") {
            s.RightIndent = n;
        } else if (w == "fi") {
            s.FirstLineIndent = n;
        } else if (w == "sb") {
            s.SpaceBefore = n;
        } else if (w == "sa") {
            s.SpaceAfter = n;
        } else if (w == "sl") {
            s.LineSpacing = n;
        } else if (w == "slmult") {
            s.LineSpacingMultiple = n != 0;
        }
        // Any other word changes nothing here.
    }

    std::string_view FIn;
    std::size_t FAt = 0;
    std::vector<TState> FStack;
    std::vector<TzkRichTextParagraph> FParagraphs;
    std::map<int, TFontEntry> FFonts;
    int FDefaultFont = 0;
    int FFontNumber = -1;
    int FCodePage = 1252; // \ansicpg
    TByteDecoder FDecoder;
    std::u16string FFontName;
    std::vector<TColor> FColors;
    std::uint8_t FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorSet = false;
    int FSkip = 0;
    bool FGroupStart = false;
    bool FPageBreak = false;
    bool FSectionPageBreak = true; // the break kind of the section in force
    bool FAfterSection = false;    // nothing drawn since \sect
};

} // namespace

std::size_t TzkRichTextParagraph::Length() const {
    std::size_t n = 1;
    for (const auto& r : Runs) {
        n += r.Text.size();
    }
    return n;
}

TzkRichText TzkRichText::FromRtf(std::string_view rtf) {
    std::size_t at = 0;
    while (at < rtf.size() &&
           (rtf[at] == ' ' || rtf[at] == '\r' || rtf[at] == '\n' || rtf[at] == '\t')) {
        ++at;
    }
    if (rtf.substr(at, 5) != "{\\rtf") {
        throw ERichTextError("The data is not an RTF document (it does not begin with {\\rtf)");
    }
    TzkRichText doc;
    doc.FParagraphs = TReader(rtf.substr(at)).Read();
    return doc;
}

void TzkRichText::LoadFromStream(TStream& stream) {
    const std::int64_t left = stream.Size() - stream.Position();
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, left)), '\0');
    if (!bytes.empty()) {
        stream.ReadBuffer(bytes.data(), bytes.size());
    }
    *this = FromRtf(bytes);
}

void TzkRichText::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

std::size_t TzkRichText::TextLength() const {
    std::size_t n = 0;
    for (const auto& p : FParagraphs) {
        n += p.Length();
    }
    return n;
}

std::u16string TzkRichText::PlainText() const {
    std::u16string text;
    for (const auto& p : FParagraphs) {
        for (const auto& r : p.Runs) {
            text += r.Text;
        }
        text.push_back(u'\r');
    }
    return text;
}

} // namespace pressglint
