#pragma once
/// \file
/// Text recognition of a decoded frame through libtesseract: the frame's pixels and
/// resolution in, the words with their boxes, the lines with their baselines, the paragraphs
/// and the page's orientation out. One TOcrEngine serves one thread at a time; pages run side
/// by side on engines of their own. Built into the library pressglint_ocr, which only the
/// converter links: the PDF library does not depend on the recogniser.
///
/// libtesseract runs parts of its work on OpenMP threads unless the environment holds
/// OMP_THREAD_LIMIT=1 when libgomp starts (before main: shared libraries start first). The
/// pressglint command sees to it (app/cli/main.cpp); other programs set it themselves.

#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pressglint {

/// A language that is not installed, models that cannot be loaded, or recognition that
/// failed.
PRESSGLINT_DECLARE_ERROR(EOcrError, Exception);

/// Pixels of one frame as the recogniser reads them; rows top-down, `Stride` bytes apart.
struct TOcrImage {
    enum class TFormat : std::uint8_t {
        ofBilevel, ///< 1 bit a pixel, most significant first, 0 black and 1 white
        ofGray,    ///< one byte a pixel, 0 black
        ofRGB,     ///< red, green, blue bytes
        ofBGR,     ///< blue, green, red bytes (TBitmap's pf24bit)
    };
    const std::uint8_t* Pixels = nullptr;
    int Width = 0, Height = 0;
    std::size_t Stride = 0;
    TFormat Format = TFormat::ofGray;
    /// Pixels per inch; 0 when unknown (the recogniser then estimates it from the text).
    double XResolution = 0, YResolution = 0;
};

/// A rectangle in the frame's pixels: Left and Top inside, Right and Bottom just outside.
struct TOcrBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

struct TOcrWord {
    std::string Text; ///< UTF-8
    TOcrBox Box;
    float Confidence = 0; ///< 0 to 100
};

/// One line of text in the direction it reads. Baseline runs from (X1, Y1) to (X2, Y2) in the
/// direction of reading.
struct TOcrLine {
    TOcrBox Box;
    int BaselineX1 = 0, BaselineY1 = 0, BaselineX2 = 0, BaselineY2 = 0;
    std::vector<TOcrWord> Words;
};

struct TOcrParagraph {
    TOcrBox Box;
    std::vector<TOcrLine> Lines;
};

struct TOcrPage {
    /// How far the text is turned clockwise on the frame: 0, 90, 180 or 270 degrees (90: the
    /// tops of the letters point to the frame's right edge).
    int Orientation = 0;
    /// The angle (radians, counter-clockwise) by which the lines are skewed after Orientation.
    float Deskew = 0;
    /// Paragraphs in reading order, their lines and words in reading order.
    std::vector<TOcrParagraph> Paragraphs;
    /// The recogniser's own text of the page (UTF-8, lines ending in '\n', paragraphs apart
    /// by an empty line); empty for a page without text.
    std::string Text;
    std::size_t WordCount() const;
};

/// One recogniser with the models of `Languages` loaded ("eng", "deu+eng": tesseract's
/// names, '+' between them, the first the main one). Page orientation is detected when the
/// orientation model ("osd") is installed.
class TOcrEngine {
public:
    /// EOcrError when a language is not installed (naming the installed ones) or its models
    /// do not load.
    explicit TOcrEngine(const std::string& languages);
    ~TOcrEngine();
    TOcrEngine(const TOcrEngine&) = delete;
    TOcrEngine& operator=(const TOcrEngine&) = delete;

    /// Recognises `image`. No file is written. EOcrError when the recogniser fails.
    TOcrPage Recognise(const TOcrImage& image);

    /// The recognition languages installed (sorted; "osd" is not one).
    static std::vector<std::string> InstalledLanguages();
    /// Whether the orientation model is installed.
    static bool OrientationInstalled();
    /// The languages of `languages` ("deu+eng") that are not installed, in their order; EOcrError
    /// for a list that names none or has an empty or malformed name.
    static std::vector<std::string> MissingLanguages(const std::string& languages);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace pressglint
