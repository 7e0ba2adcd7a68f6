// The recognition service on frames of known text: words in order with the boxes of their
// ink, lines and baselines, a turned page, a blank page, the pixel formats, the languages.
#include "platform/ocr/Recognition.h"

#include "support/TextScan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pressglint {
namespace {

using test::TScan;

/// Two lines of English at 12 pt on a 300 dpi frame of 5 x 1.5 inches.
TScan EnglishScan() {
    return test::RenderScan(1500, 450, 300,
                            {{"The quick brown fox jumps over the lazy dog.", 100, 150, 12},
                             {"Pack my box with five dozen liquor jugs.", 100, 280, 12}});
}

TOcrImage GrayImage(const TScan& scan) {
    TOcrImage image;
    image.Pixels = scan.Gray.data();
    image.Width = scan.Width;
    image.Height = scan.Height;
    image.Stride = static_cast<std::size_t>(scan.Width);
    image.Format = TOcrImage::TFormat::ofGray;
    image.XResolution = image.YResolution = scan.Dpi;
    return image;
}

std::vector<TOcrWord> WordsOf(const TOcrPage& page) {
    std::vector<TOcrWord> words;
    for (const TOcrParagraph& paragraph : page.Paragraphs) {
        for (const TOcrLine& line : paragraph.Lines) {
            words.insert(words.end(), line.Words.begin(), line.Words.end());
        }
    }
    return words;
}

/// The recognised words are the drawn ones, in order, each box on its word's ink (a few
/// pixels of slack for the recogniser's own edges).
void ExpectDrawnWords(const TScan& scan, const TOcrPage& page) {
    const std::vector<TOcrWord> words = WordsOf(page);
    ASSERT_EQ(words.size(), scan.Words.size()) << page.Text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(scan.Words[i].Text);
        EXPECT_EQ(words[i].Text, scan.Words[i].Text);
        EXPECT_NEAR(words[i].Box.Left, scan.Words[i].Left, 3);
        EXPECT_NEAR(words[i].Box.Right, scan.Words[i].Right, 3);
        EXPECT_NEAR(words[i].Box.Top, scan.Words[i].Top, 3);
        EXPECT_NEAR(words[i].Box.Bottom, scan.Words[i].Bottom, 3);
        EXPECT_GT(words[i].Confidence, 80);
    }
}

TEST(Recognition, ReadsTheWordsInOrderWithTheirBoxesInEveryPixelFormat) {
    const TScan scan = EnglishScan();
    // The same page as gray levels, as two colours (1 bit a pixel, 1 white) and as colour
    // (blue-green-red and red-green-blue bytes).
    std::vector<std::uint8_t> bilevel((scan.Width + 7) / 8 * scan.Height, 0);
    std::vector<std::uint8_t> colour(scan.Gray.size() * 3);
    for (int y = 0; y < scan.Height; ++y) {
        for (int x = 0; x < scan.Width; ++x) {
            const std::uint8_t g = scan.Gray[y * scan.Width + x];
            if (g >= 128) {
                bilevel[y * ((scan.Width + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
            }
            std::fill_n(colour.begin() + (y * scan.Width + x) * 3, 3, g);
        }
    }
    struct Case {
        const char* Name;
        TOcrImage::TFormat Format;
        const std::uint8_t* Pixels;
        std::size_t Stride;
    };
    const Case cases[] = {
        {"gray", TOcrImage::TFormat::ofGray, scan.Gray.data(), std::size_t(scan.Width)},
        {"bilevel", TOcrImage::TFormat::ofBilevel, bilevel.data(), std::size_t(scan.Width + 7) / 8},
        {"bgr", TOcrImage::TFormat::ofBGR, colour.data(), std::size_t(scan.Width) * 3},
        {"rgb", TOcrImage::TFormat::ofRGB, colour.data(), std::size_t(scan.Width) * 3},
    };
    TOcrEngine engine("eng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOcrImage image = GrayImage(scan);
        image.Format = c.Format;
        image.Pixels = c.Pixels;
        image.Stride = c.Stride;
        const TOcrPage page = engine.Recognise(image);
        EXPECT_EQ(page.Orientation, 0);
        ExpectDrawnWords(scan, page);
        EXPECT_LT(test::CharacterErrorRate(scan.Text, page.Text), 0.01) << page.Text;
        // Two lines, each baseline through the bottoms of its letters without descenders.
        std::size_t lines = 0;
        for (const TOcrParagraph& paragraph : page.Paragraphs) {
            for (const TOcrLine& line : paragraph.Lines) {
                const int drawn = lines == 0 ? 150 : 280;
                EXPECT_NEAR((line.BaselineY1 + line.BaselineY2) / 2.0, drawn, 3);
                ++lines;
            }
        }
        EXPECT_EQ(lines, 2U);
    }
}

TEST(Recognition, FindsATurnedPageAndKeepsItsBoxesInTheFramesPixels) {
    if (!TOcrEngine::OrientationInstalled()) {
        GTEST_SKIP() << "the orientation model is not installed";
    }
    const TScan upright =
        test::RenderScan(1800, 700, 300,
                         {{"Searchable scans need text that every reader", 100, 150, 14},
                          {"finds in the right order and at the right place.", 100, 300, 14},
                          {"A rotated page is read the right way up.", 100, 450, 14}});
    const TScan turned = test::TurnedClockwise(upright);
    TOcrEngine engine("eng");
    const TOcrPage page = engine.Recognise(GrayImage(turned));
    EXPECT_EQ(page.Orientation, 90);
    ExpectDrawnWords(turned, page);
    // Baselines run down the frame, the first line rightmost.
    ASSERT_FALSE(page.Paragraphs.empty());
    const TOcrLine& first = page.Paragraphs.front().Lines.front();
    EXPECT_GT(first.BaselineY2, first.BaselineY1);
    EXPECT_NEAR(first.BaselineX1, turned.Width - 1 - 150, 4);
}

TEST(Recognition, ABlankPageHasNoText) {
    const TScan blank = test::RenderScan(800, 600, 300, {});
    TOcrEngine engine("eng");
    const TOcrPage page = engine.Recognise(GrayImage(blank));
    EXPECT_TRUE(page.Paragraphs.empty());
    EXPECT_EQ(page.WordCount(), 0U);
    EXPECT_EQ(page.Text, "");
}

TEST(Recognition, GermanWordsKeepTheirLetters) {
    const TScan scan = test::RenderScan(
        1600, 300, 300, {{"Größe für Straßen: 12 € über Äcker und Öfen.", 100, 150, 12}});
    TOcrEngine engine("deu+eng");
    ExpectDrawnWords(scan, engine.Recognise(GrayImage(scan)));
}

TEST(Recognition, LanguagesAreThoseInstalled) {
    const std::vector<std::string> installed = TOcrEngine::InstalledLanguages();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "eng"), installed.end());
    EXPECT_NE(std::find(installed.begin(), installed.end(), "deu"), installed.end());
    EXPECT_EQ(std::find(installed.begin(), installed.end(), "osd"), installed.end());
    EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));

    struct Case {
        const char* Languages;
        std::vector<std::string> Missing;
    };
    const Case cases[] = {
        {"eng", {}},
        {"deu+eng", {}},
        {"eng+xyz", {"xyz"}},
        {"qqq+deu+zzz", {"qqq", "zzz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Languages);
        EXPECT_EQ(TOcrEngine::MissingLanguages(c.Languages), c.Missing);
    }
    for (const char* malformed : {"", "eng+", "+eng", "eng++deu", "../eng", "eng deu"}) {
        SCOPED_TRACE(malformed);
        EXPECT_THROW(TOcrEngine::MissingLanguages(malformed), EOcrError);
    }
    try {
        TOcrEngine engine("eng+xyz");
        ADD_FAILURE() << "a language that is not installed was taken";
    } catch (const EOcrError& e) {
        EXPECT_NE(e.Message().find("xyz"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("installed: deu"), std::string::npos) << e.Message();
    }
}

TEST(Recognition, RefusesAnEmptyImage) {
    TOcrEngine engine("eng");
    EXPECT_THROW(engine.Recognise(TOcrImage{}), EOcrError);
}

} // namespace
} // namespace pressglint
