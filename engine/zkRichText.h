#pragma once
/// \file
/// TzkRichText: a rich-text document read from RTF, as the engine lays it out (DrawRichText,
/// ExportRichText): paragraphs of runs, each run one font (face, size, bold, italic,
/// underline, strike-out, colour), each paragraph its alignment, indents, spacing and line
/// spacing. The reader takes the font and colour tables, \u characters, \'hh and 8-bit
/// characters in the code page of the font's \fcharset or the document's \ansicpg (Windows
/// code pages 874 and 1250-1258, 932, 936, 949 and 950, Mac Roman; 1252 when none is given),
/// tabs, line and page breaks; other destinations (style sheets, document information,
/// pictures, headers, footnotes, field instructions, every \* destination) are skipped.

#include "engine/zkTextSettings.h"
#include "platform/Exception.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Streams.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// Data that is not an RTF document, or RTF that nests its groups beyond the reader's depth.
PRESSGLINT_DECLARE_ERROR(ERichTextError, Exception);

/// Characters in one font.
struct TzkRichTextRun {
    std::u16string Text;
    TFont Font;
    /// Half-points the characters stand above the baseline (below when negative): \super,
    /// \sub (which also make them smaller), \up and \dn.
    int Raise = 0;
};

/// One paragraph. Lengths are twips (1/1440 inch).
struct TzkRichTextParagraph {
    std::vector<TzkRichTextRun> Runs;
    TzkHAlignment Alignment = TzkHAlignment::haLeft;
    int LeftIndent = 0, RightIndent = 0, FirstLineIndent = 0;
    int SpaceBefore = 0, SpaceAfter = 0;
    /// \sl: 0 single; > 0 at least (or, with LineSpacingMultiple, sl / 240 lines); < 0 exactly.
    int LineSpacing = 0;
    bool LineSpacingMultiple = false;
    /// The paragraph begins on a new page (\page before it).
    bool PageBreakBefore = false;
    /// Characters in the paragraph, its end included.
    std::size_t Length() const;
};

class TzkRichText {
public:
    /// Reads RTF bytes. ERichTextError when they do not begin with "{\rtf" or nest too deeply.
    /// A document cut short (groups that never close) keeps the text before the cut; what
    /// follows the closing of the document's own group is ignored.
    static TzkRichText FromRtf(std::string_view rtf);
    /// Reads an RTF file (ERichTextError for one that is not RTF; EFOpenError when it cannot
    /// be opened).
    void LoadFromFile(const std::string& path);
    /// Reads RTF from the stream's position to its end.
    void LoadFromStream(TStream& stream);

    const std::vector<TzkRichTextParagraph>& Paragraphs() const { return FParagraphs; }
    std::vector<TzkRichTextParagraph>& Paragraphs() { return FParagraphs; }
    /// Characters of the document: every paragraph counts its end as one character.
    std::size_t TextLength() const;
    /// The plain text, paragraphs ended by CR (the positions DrawRichText counts in).
    std::u16string PlainText() const;

private:
    std::vector<TzkRichTextParagraph> FParagraphs;
};

} // namespace pressglint
