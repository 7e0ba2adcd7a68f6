#pragma once
// Looking into written PDF files with the real readers: pages rendered by mupdf as RGB
// pixels, image XObjects as pdfimages lists them, page sizes and document information as
// pdfinfo reports them.

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint::test {

/// An 8-bit RGB raster, rows from the top.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; ///< Width * Height * 3 bytes
    /// The pixel as 0xRRGGBB.
    std::uint32_t At(int x, int y) const;
};

/// Reads a binary PPM (P6, maxval 255) or PGM (P5, widened to RGB); throws on anything else.
RgbImage ReadPnm(const std::string& path);

/// Renders page `page` (from 1) with `mutool draw` at exactly w x h pixels, RGB; throws when
/// mutool fails. `work` is a directory for the raster file.
RgbImage RenderPage(const std::string& pdf, int page, int w, int h, const std::string& work);

/// Renders page `page` (from 1) with poppler's `pdftoppm` at `dpi`, RGB; what it says on
/// stderr goes to `warnings` when given. Throws when pdftoppm fails.
RgbImage RenderPagePoppler(const std::string& pdf, int page, int dpi, const std::string& work,
                           std::string* warnings = nullptr);

/// One line of `pdfimages -list`.
struct ListedImage {
    int Page = 0;
    std::string Type; ///< "image", "smask", ...
    int Width = 0;
    int Height = 0;
    std::string Color; ///< "rgb", "gray", "cmyk", ...
    int Components = 0;
    int Bits = 0;
    std::string Encoding; ///< "jpeg", "image" (Flate / raw), "ccitt", ...
    int Object = 0;
};

/// The images of `pdf` as `pdfimages -list` reports them; throws when it fails.
std::vector<ListedImage> ListImages(const std::string& pdf);

/// Peak signal-to-noise ratio of two rasters of one size, in dB (infinity when equal).
double Psnr(const RgbImage& a, const RgbImage& b);

/// Page sizes in points as pdfinfo reports them ("Page    N size: W x H pts").
struct PageSize {
    double Width = 0, Height = 0;
};
std::vector<PageSize> PdfPageSizes(const std::string& pdf);

/// One field of pdfinfo's output ("Title", "Author", ...), empty when absent.
std::string PdfInfoField(const std::string& pdf, const std::string& field);

/// One word as `pdftotext -bbox` reports it: its page (from 1), its box in points with y from
/// the top of the page, its text (UTF-8, as pdftotext escapes it).
struct PdfWord {
    int Page = 0;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::string Text;
};
/// The words of `pdf` in pdftotext's order; what pdftotext says on stderr goes to `warnings`
/// when given. Throws when pdftotext fails.
std::vector<PdfWord> PdfWords(const std::string& pdf, std::string* warnings = nullptr);

} // namespace pressglint::test
