// Fuzz target: the CCITT fax encoder and the Group 4 check against an independent decoder.
// The input picks a size, a row format, a coding and the pixels (raw bits, or run lengths,
// which reach the long make-up codes); the encoded data, wrapped as the single strip of a TIFF
// file, must decode with libtiff to exactly the same pixels, and Group 4 data must pass the
// check with the same pixels. Or the input is Group 4 data of its own: what the check accepts,
// libtiff must decode without a complaint to the pixels the check followed.
#include "fuzz/FuzzSupport.h"
#include "pdf/zkCCITT.h"
#include "platform/Exception.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

std::string gMessages;

void CollectMessage(const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    gMessages += std::string(module ? module : "") + ": " + text + "\n";
}

/// Decodes `data` as a G4 (compression 4) or modified Huffman strip (compression 2 with the
/// row alignment off) into black pixels; empty when libtiff refuses it.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& data, int width, int height,
                                 bool g4, const std::string& path) {
    gMessages.clear();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    FUZZ_CHECK(tif != nullptr, "cannot create " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    std::vector<std::uint8_t> copy = data;
    FUZZ_CHECK(TIFFWriteRawStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())) ==
                   static_cast<tmsize_t>(copy.size()),
               gMessages);
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    FUZZ_CHECK(tif != nullptr, gMessages);
    if (!g4) {
        TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> decoded(rowBytes * height);
    const tmsize_t got =
        TIFFReadEncodedStrip(tif, 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
    TIFFClose(tif);
    FUZZ_CHECK(got == static_cast<tmsize_t>(decoded.size()) && gMessages.empty(),
               "libtiff refuses the data: " + gMessages);
    std::vector<std::uint8_t> black(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            black[static_cast<std::size_t>(y) * width + x] =
                (decoded[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; // 1 is black
        }
    }
    return black;
}

/// libtiff's one-dimensional decoder keeps a row's runs in an array of the width rounded up
/// to 32 entries; a row that changes colour at every pixel and starts black needs one more
/// (the white run of length 0 first), and libtiff refuses it ("Buffer overflow") although the
/// data is sound (mutool decodes it exactly). Such images are not compared.
bool LibtiffDecodes1D(const std::vector<std::uint8_t>& black, int width, int height) {
    const std::size_t room = (static_cast<std::size_t>(width) + 31) / 32 * 32;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = black.data() + static_cast<std::size_t>(y) * width;
        std::size_t runs = row[0] ? 2 : 1;
        for (int x = 1; x < width; ++x) {
            runs += row[x] != row[x - 1];
        }
        if (runs > room) {
            return false;
        }
    }
    return true;
}

/// Runs the Group 4 check; `black` receives the pixels its changes give (1 is black).
bool CheckGroup4(const std::vector<std::uint8_t>& data, int width, int height,
                 std::vector<std::uint8_t>& black) {
    black.assign(static_cast<std::size_t>(width) * height, 0);
    int y = 0;
    const bool ok =
        IsWellFormedGroup4(data.data(), data.size(), width, height, [&](const TzkRowChanges& r) {
            FUZZ_CHECK(y < height, "the check reported more rows than the height");
            bool isBlack = false;
            std::size_t next = 0;
            for (int x = 0; x < width; ++x) {
                while (next < r.size() && r[next] == x) {
                    isBlack = !isBlack;
                    ++next;
                }
                black[static_cast<std::size_t>(y) * width + x] = isBlack ? 1 : 0;
            }
            FUZZ_CHECK(next == r.size(), "a change at or past the width, or out of order");
            ++y;
        });
    FUZZ_CHECK(!ok || y == height, "the check accepted data with rows missing");
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TIFFSetErrorHandler(CollectMessage);
    TIFFSetWarningHandler(CollectMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile strip(".tiff");
    fuzz::TFuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool g4 = (mode & 1) != 0;
    const bool bytes = (mode & 2) != 0;
    const bool runs = (mode & 4) != 0;
    const bool ownData = (mode & 8) != 0;
    // Up to 6000 columns (longer than two of the largest make-up codes) and 32 rows.
    const int width = static_cast<int>(in.Word() % 6001);
    const int height = static_cast<int>(in.Byte() % 33);
    if (ownData) {
        const std::string rest = in.Bytes(in.Left());
        const std::vector<std::uint8_t> own(rest.begin(), rest.end());
        std::vector<std::uint8_t> followed;
        if (CheckGroup4(own, width, height, followed)) {
            FUZZ_CHECK(Decode(own, width, height, true, strip.Path()) == followed,
                       "libtiff decodes accepted data to other pixels");
        }
        return 0;
    }
    const std::vector<std::uint8_t> black = fuzz::BilevelPixels(in, width, height, runs);

    std::size_t stride = 0;
    const std::vector<std::uint8_t> rows = fuzz::BilevelRows(black, width, height, bytes, stride);
    const auto coding = g4 ? TzkCCITTCoding::ccGroup4 : TzkCCITTCoding::ccOneDimensional;
    const auto format = bytes ? TzkBilevelRowFormat::brBytes : TzkBilevelRowFormat::brPacked1Bit;
    const std::vector<std::uint8_t> encoded = EncodeCCITT(
        BilevelRowsFromMemory(rows.empty() ? nullptr : rows.data(), stride, width, height, format),
        coding);

    if (width == 0 || height == 0) {
        const std::vector<std::uint8_t> eofb = {0x00, 0x10, 0x01};
        FUZZ_CHECK(g4 ? encoded == eofb : encoded.empty(), "an empty image gave data");
        return 0;
    }
    if (g4) {
        std::vector<std::uint8_t> followed;
        FUZZ_CHECK(CheckGroup4(encoded, width, height, followed) && followed == black,
                   "the check refuses the encoder's data or follows it to other pixels");
    } else if (!LibtiffDecodes1D(black, width, height)) {
        return 0;
    }
    FUZZ_CHECK(Decode(encoded, width, height, g4, strip.Path()) == black,
               "the decoded image differs from the encoded one");
    return 0;
}
