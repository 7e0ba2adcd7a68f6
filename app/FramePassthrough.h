#pragma once
/// \file
/// Frames whose stored data a PDF reader can take as it is: Group 4 fax strips (embedded
/// with DrawCCITTDirect) and JPEG data that can stand alone as a JPEG file (embedded with
/// DrawJPEGDirect). Nothing here decodes pixels.

#include "engine/zkImageItems.h"
#include "platform/imaging/GdiPlus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pressglint {

/// Whether the frame is Group 4 data that decodes to the frame as it stands: compression 4
/// in a single strip, one bit a pixel, stored most significant bit first, upright
/// (orientation 1), photometric min-is-white, min-is-black or a palette of two colours.
bool IsGroup4Passthrough(const TFrameInfo& info);

/// BlackIs1 for such a frame: its data's 1 bits are black unless it is min-is-black.
inline bool Group4BlackIs1(const TFrameInfo& info) {
    return info.Photometric == 1;
}

/// Samples of CMYK inks (photometric 5), perhaps with more inks after the four.
inline bool IsCmykFrame(const TFrameInfo& info) {
    return info.SamplesPerPixel >= 4 && info.Photometric == 5;
}

/// Whether the frame's pixels are palette indexes (photometric 3).
inline bool IsPaletteFrame(const TFrameInfo& info) {
    return info.Photometric == 3;
}

/// A frame of two palette colours stored as Group 4 `data`: the data as it is, decoded to
/// the stored bits (BlackIs1) and shown through an /Indexed colour space of the frame's
/// palette; the frame's ICC profile with it when it fits.
TzkDirectImage PaletteGroup4Image(TGPBitmap& tiff, std::vector<std::uint8_t> data);

/// Whether the active frame goes into the PDF as its own samples (DecodeSamples) where nothing
/// may be lost (cmLossless, cmAuto): every frame that SamplesReadable takes, except gray and
/// black-and-white frames of one bit (stored as Group 4).
bool IsSampleFrame(TGPBitmap& tiff);

/// The active frame as a direct image of its own samples: gray, RGB, CMYK or palette
/// indexes (1 to 8 bits) as they are (L*a*b* as sRGB), deeper samples rounded to 8 bits;
/// Flate-compressed by libdeflate with PNG prediction where a band of the frame measures smaller
/// with it; the frame's ICC profile when it has as many components as the samples. Holds the
/// decoded frame once (the prediction works in place).
TzkDirectImage FrameSamplesImage(TGPBitmap& tiff);

/// A decoded bitmap (pf8bit of gray levels, or pf24bit) as a direct image of its samples,
/// gray or RGB, Flate-compressed as FrameSamplesImage does, its colours given by the ICC
/// `profile` (the writer leaves out a profile of other components).
TzkDirectImage BitmapSamplesImage(const TBitmap& bitmap, std::vector<std::uint8_t> profile);

/// Whether the frame's pixels are stored as JPEG (compression 7, or the old style 6): it is
/// lossy already, so one more JPEG encoding loses little.
bool IsStoredAsJPEG(const TFrameInfo& info);

/// Whether the frame is stored as new-style JPEG (compression 7), the only JPEG data that
/// StandaloneFrameJPEG can make stand alone.
bool IsNewStyleJPEG(const TFrameInfo& info);

/// The frame's JPEG data (compression 7, one strip or tile, upright, 8 bits a sample;
/// gray min-is-black, YCbCr or RGB) made to stand alone: the JPEGTables segments merged in
/// after the strip's start marker, and for RGB data an Adobe marker that says the
/// components are not YCbCr. Empty when the frame's data cannot stand alone, or when the
/// result would not show exactly the frame (its size or components differ).
std::vector<std::uint8_t> StandaloneFrameJPEG(const TFrameInfo& info,
                                              const std::vector<std::uint8_t>& strip,
                                              const std::vector<std::uint8_t>& tables);

/// JPEG data as a direct image in the colour space its frame header gives, through the ICC
/// `profile` (ignored by the writer when it does not fit the components).
TzkDirectImage JpegImage(std::vector<std::uint8_t> jpeg, std::vector<std::uint8_t> profile);

/// The frame's JPEG data (compression 7, 8 bits a sample, one plane; gray min-is-black,
/// YCbCr or RGB) in any number of strips or tiles and in any orientation, merged into one
/// upright JPEG without decoding it (MergeJpegPieces: the same DCT coefficients, entropy-coded
/// again). Empty, with `reason`, when that cannot be done losslessly; the frame is then
/// encoded once.
std::vector<std::uint8_t> MergedFrameJPEG(TGPBitmap& tiff, std::string& reason);

} // namespace pressglint
