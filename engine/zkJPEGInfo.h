#pragma once
/// \file
/// Reading what a PDF image dictionary needs from JPEG bytes: the frame header (size,
/// component count, coding) and the Adobe APP14 marker. Used by DrawJPEGDirect, which embeds
/// the caller's bytes unchanged and so must describe them exactly.

#include <cstddef>
#include <cstdint>
#include <string>

namespace pressglint {

/// The frame of a JPEG stream that a DCTDecode reader can take.
struct TzkJPEGInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;       ///< 1 (gray), 3 (RGB / YCbCr) or 4 (CMYK / YCCK)
    bool Progressive = false; ///< SOF2
    bool AdobeMarker = false; ///< an APP14 "Adobe" segment precedes the scan
    int AdobeTransform = -1;  ///< its transform byte, -1 without the marker

    /// "DeviceGray", "DeviceRGB" or "DeviceCMYK".
    std::string ColorSpace() const;
    /// True for Adobe CMYK data, which stores the inks inverted: the image dictionary then
    /// needs /Decode [1 0 1 0 1 0 1 0].
    bool InvertedCMYK() const { return Components == 4 && AdobeMarker; }
};

/// Reads the frame header of `data`. Only 8-bit Huffman-coded JPEGs, sequential (SOF0,
/// SOF1) or progressive (SOF2), with 1, 3 or 4 components and a frame followed by a scan
/// are taken; anything else raises ExInvalidImageFormat.
TzkJPEGInfo ReadJPEGInfo(const std::uint8_t* data, std::size_t size);

} // namespace pressglint
