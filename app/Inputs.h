#pragma once
/// \file
/// The kinds of image file the converter reads, told by their content (never by their
/// name): multi-frame TIFF (the imaging service), JPEG (embedded with its own bytes), PNG
/// (libpng, stored exactly) and BMP (the bitmap code). Every kind but TIFF gives one page.

#include "app/ConvertedDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pressglint {

class TBitmap;
struct TzkRect;

enum class TInputKind { ikUnknown, ikTIFF, ikJPEG, ikPNG, ikBMP };

/// The kind of the data that starts with `head` (the first bytes of a file; 8 are enough).
TInputKind InputKindOf(const std::uint8_t* head, std::size_t size);

/// The kind of the file `path`, from its first bytes. EGdipError FileNotFound when it does
/// not exist, Win32Error when the system refuses to read it (a directory among them).
TInputKind InputKindOfFile(const std::string& path);

/// The pages an input gives, as counted: their number, and for a TIFF which frames they are.
struct TInputPages {
    TInputKind Kind = TInputKind::ikUnknown;
    unsigned Count = 0;
    std::vector<unsigned> TiffFrames;
};

/// The pages that `path` gives: the frames of a TIFF, 1 for the other kinds. EGdipError
/// UnknownImageFormat ("The specified image file format is not known") for a file of no
/// known kind, and the errors of opening the file.
TInputPages InputPagesOf(const std::string& path);
inline unsigned CountInputPages(const std::string& path) {
    return InputPagesOf(path).Count;
}

/// Adds the pages of `path`, as InputPagesOf counted them, to `document` (the frames of a TIFF
/// are not walked twice).
void AddInputPages(TConvertedDocument& document, const std::string& path,
                   const TInputPages& counted);

/// The image files of directory `dir` (regular files, not hidden, of a known kind by their
/// content), sorted by name, as paths inside `dir`.
std::vector<std::string> ImageFilesIn(const std::string& dir);

/// The name patterns of the files the converter reads, for file dialogs.
inline constexpr const char* InputFilePatterns =
    "*.tif *.tiff *.jpg *.jpeg *.jpe *.jfif *.png *.bmp *.dib";

/// The frames of the TIFF file `source` that are pages: its frames less reduced-resolution
/// ones (Inputs_tiff.cpp).
std::vector<unsigned> TiffPageFrames(const std::string& source);
/// Adds the frames `pageFrames` (as TiffPageFrames gave them) of the TIFF file `source` to
/// `document`, one page each (Inputs_tiff.cpp).
void AddTiffPages(TConvertedDocument& document, const std::string& source,
                  const std::vector<unsigned>& pageFrames);

/// A PNG file decoded for its page: the pixels exactly (16-bit samples reduced to 8 bits,
/// alpha composited onto white, palettes looked up), as pf1bit (two-colour gray files),
/// pf8bit gray or pf24bit; resolutions in pixels per inch, 0 when the file has none.
struct TDecodedImage {
    double XResolution = 0, YResolution = 0;
    bool Gray = false;
    /// The file's embedded ICC profile (iCCP, decompressed) when it is whole (its header's
    /// size is its size) and of the image's colours (gray, or RGB for colour and palette
    /// files); empty otherwise.
    std::vector<std::uint8_t> IccProfile;
};
/// Decodes the PNG file `path` into `target` (Inputs_png.cpp). EGdipError GenericError with
/// libpng's message for damaged data; frames over TGPBitmap::MaxPixels() are refused as the
/// TIFF decoder refuses them (OutOfMemory).
TDecodedImage DecodePNGFile(const std::string& path, TBitmap& target);

/// The PNG file `path`'s own zlib data (its IDAT chunks) as an image a PDF reader takes as it
/// is, with the PNG predictors: files not interlaced, of up to 8 bits, without transparency,
/// gray of 2 bits or more, RGB or palette (Inputs_png.cpp). Data is empty for any other file.
struct TzkDirectImage;
TzkDirectImage PNGDirectImage(const std::string& path);

/// Draws the decoded `bitmap` (pf8bit when `gray`) over `rect` as one JPEG encoding at the
/// engine's quality, in the colour space of the ICC `profile` when there is one (the writer
/// leaves out a profile of other components); for TIFF frames and the other kinds alike
/// (Inputs_tiff.cpp).
void DrawEncodedJPEG(TzkPDFEngine& engine, const TzkRect& rect, TBitmap& bitmap, bool gray,
                     std::vector<std::uint8_t> profile);

/// The limit check of the imaging service for a frame of `width` x `height` pixels of `path`
/// (EGdipError OutOfMemory beyond TGPBitmap::MaxPixels()).
void CheckFramePixels(const std::string& path, std::uint64_t width, std::uint64_t height);

} // namespace pressglint
