/*
 * Gives a converted PDF a bookmark and a thumbnail for its pages by hooking into the conversion's
 * AfterFrame callback. For each drawn page the hook adds the title to the engine's outline, then
 * decodes the pixels, averages them down, turns the small copy as the page is shown and hands it
 * to the engine. Shrinking comes before turning, so that few pixels are moved and the turning code
 * gets the 24-bit rows it relies on. The engine's image settings are shared with the pages, so the
 * hook changes them only around the thumbnail.
 */
#include "app/Navigation.h"

#include "engine/zkImageSettings.h"
#include "pdf/zkPDFEng.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace pressglint {

// Digits and the minus sign are ASCII, so widening each char gives valid UTF-16: 12 becomes "Page
// 12".
std::u16string PageBookmarkTitle(int pageNo) {
    std::u16string title = u"Page ";
    for (const char c : std::to_string(pageNo)) {
        title += static_cast<char16_t>(c);
    }
    return title;
}

// Each pixel of the copy is the mean of the block of source pixels it covers. The size is clamped
// to between 1 and the source's size, so the copy is never larger and no block is empty. A source
// without pixels gives a bitmap of 1 x 1 that is returned unfilled.
std::unique_ptr<TBitmap> ReducedCopy(const TBitmap& source, int width, int height) {
    const int sw = source.Width(), sh = source.Height();
    width = std::clamp(width, 1, std::max(sw, 1));
    height = std::clamp(height, 1, std::max(sh, 1));
    auto out = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    if (sw == 0 || sh == 0) {
        return out;
    }
    // Column x of the copy covers source columns [x * sw / width, (x + 1) * sw / width).
    std::vector<int> columnStart(static_cast<std::size_t>(width) + 1);
    // The extra last entry closes the last column. With sw 10 and width 4 the starts are 0, 2, 5,
    // 7, 10: blocks of 2, 3, 2 and 3 columns, with no gap or overlap. The product is taken in 64
    // bits, as it may exceed an int.
    for (int x = 0; x <= width; ++x) {
        columnStart[static_cast<std::size_t>(x)] =
            static_cast<int>(static_cast<std::int64_t>(x) * sw / width);
    }
    std::vector<TColor> row(static_cast<std::size_t>(sw));
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const int top = static_cast<int>(static_cast<std::int64_t>(y) * sh / height);
        const int bottom = static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / height);
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = top; sy < bottom; ++sy) {
            source.GetRowColors(sy, row.data());
            for (int x = 0; x < width; ++x) {
                std::uint64_t* s = &sums[static_cast<std::size_t>(x) * 3];
                for (int sx = columnStart[static_cast<std::size_t>(x)];
                     sx < columnStart[static_cast<std::size_t>(x) + 1]; ++sx) {
                    const TColor c = row[static_cast<std::size_t>(sx)];
                    s[0] += c & 0xFF;
                    s[1] += (c >> 8) & 0xFF;
                    s[2] += (c >> 16) & 0xFF;
                }
            }
        }
        std::uint8_t* target = out->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Pixels in the block, at least 1 thanks to the clamping above. Adding n / 2 rounds: a
            // sum of 11 over 4 pixels gives 13 / 4 = 3.
            const std::uint64_t n =
                static_cast<std::uint64_t>(bottom - top) *
                static_cast<std::uint64_t>(columnStart[static_cast<std::size_t>(x) + 1] -
                                           columnStart[static_cast<std::size_t>(x)]);
            const std::uint64_t* s = &sums[static_cast<std::size_t>(x) * 3];
            // Rows are blue, green, red; means rounded to the nearest value.
            target[x * 3] = static_cast<std::uint8_t>((s[2] + n / 2) / n);
            target[x * 3 + 1] = static_cast<std::uint8_t>((s[1] + n / 2) / n);
            target[x * 3 + 2] = static_cast<std::uint8_t>((s[0] + n / 2) / n);
        }
    }
    return out;
}

// Works backwards, from each target pixel to its stored one, so that every target pixel is filled
// once. The source must be 24-bit, since its rows are read as 3 bytes a pixel. Values outside 2 to
// 8 give a plain copy.
std::unique_ptr<TBitmap> OrientedCopy(const TBitmap& source, std::uint16_t orientation) {
    const int w = source.Width(), h = source.Height();
    const bool turned = orientation >= 5 && orientation <= 8;
    const int ow = turned ? h : w, oh = turned ? w : h;
    auto out = std::make_unique<TBitmap>(ow, oh, TPixelFormat::pf24bit);
    for (int y = 0; y < oh; ++y) {
        std::uint8_t* row = out->ScanLine(y);
        for (int x = 0; x < ow; ++x) {
            // The stored pixel that the orientation puts at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            // A quarter turn clockwise: for a source 3 wide and 2 high, target (0, 0) takes (0,
            // 1), the stored bottom left corner.
            case 6:
                sx = y, sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y, sy = x;
                break;
            default:
                break;
            }
            const std::uint8_t* p = source.ScanLine(sy) + static_cast<std::ptrdiff_t>(sx) * 3;
            std::copy(p, p + 3, row + static_cast<std::ptrdiff_t>(x) * 3);
        }
    }
    return out;
}

void AddNavigation(TConversionOptions& options, bool bookmarks, bool thumbnails) {
    if (!bookmarks && !thumbnails) {
        return;
    }
    // The earlier callback is copied into the new one before being replaced, so hooks chain and
    // the earlier one runs first. The flags are held by value, and nothing refers back to
    // `options`.
    options.AfterFrame = [previous = options.AfterFrame, bookmarks,
                          thumbnails](TzkPDFEngine& engine, const TDrawnPage& drawn) {
        if (previous) {
            previous(engine, drawn);
        }
        // The engine's page (pages left out are begun too) for the references, the PDF's
        // page for the title.
        const int page = engine.CurrentPage();
        if (bookmarks) {
            engine.AddTOCItem(PageBookmarkTitle(drawn.PageNo), -1, page, 0);
        }
        // A page without a decoder still has its bookmark.
        if (thumbnails && drawn.Decode) {
            TBitmap pixels;
            drawn.Decode(pixels);
            const auto reduce = [](int size) {
                // Rounds to the nearest size; the minimum of 1 keeps very narrow pages from
                // vanishing.
                return std::max(1, (size + ThumbnailDivisor / 2) / ThumbnailDivisor);
            };
            std::unique_ptr<TBitmap> thumb =
                ReducedCopy(pixels, reduce(pixels.Width()), reduce(pixels.Height()));
            if (drawn.Orientation >= 2 && drawn.Orientation <= 8) {
                thumb = OrientedCopy(*thumb, drawn.Orientation); // as the page shows it
            }
            // Gray and two-colour pages get a small gray JPEG: a thumbnail is a preview and
            // must stay well below the size of the page it shows. Colour pages keep the
            // format of their page.
            TzkImageSettings& settings = engine.ImageSettings();
            // Saved because `settings` is the engine's own object: left changed, gray JPEG would
            // carry over to whatever is added next.
            const TzkOutputImageFormat format = settings.OutputImageFormat();
            const TPixelFormat pixelFormat = settings.ImagePixelFormat();
            const int quality = settings.JPEGQuality();
            if (drawn.Gray) {
                settings.SetOutputImageFormat(TzkOutputImageFormat::ifJPEG);
                settings.SetImagePixelFormat(TPixelFormat::pf8bit);
                settings.SetJPEGQuality(ThumbnailJPEGQuality);
            }
            engine.AddThumbnailImage(*thumb, page);
            settings.SetOutputImageFormat(format);
            settings.SetImagePixelFormat(pixelFormat);
            settings.SetJPEGQuality(quality);
        }
    };
}

} // namespace pressglint
