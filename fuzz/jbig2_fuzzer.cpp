// Fuzz target: the JBIG2 encoder against the reference decoder. The input picks a size, a row
// format and the pixels (raw bits, or run lengths, which reach long white and black runs and
// rows that repeat); the encoded data must decode with libjbig2dec, in the embedded
// organisation a PDF stream has, without a warning to exactly the same pixels.
#include "fuzz/FuzzSupport.h"
#include "pdf/zkJBIG2.h"
#include "tests/support/Jbig2Reference.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace pressglint;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TFuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool bytes = (mode & 1) != 0;
    const bool runs = (mode & 2) != 0;
    // Up to 3000 columns (groups of 32 and words of 64 pixels, with every remainder) and 96
    // rows (typical prediction on rows that repeat, and the contexts of two rows above).
    const int width = static_cast<int>(in.Word() % 3001);
    const int height = static_cast<int>(in.Byte() % 97);
    const std::vector<std::uint8_t> black = fuzz::BilevelPixels(in, width, height, runs);
    std::size_t stride = 0;
    const std::vector<std::uint8_t> rows = fuzz::BilevelRows(black, width, height, bytes, stride);
    const auto format = bytes ? TzkBilevelRowFormat::brBytes : TzkBilevelRowFormat::brPacked1Bit;
    const std::vector<std::uint8_t> encoded = EncodeJBIG2(
        BilevelRowsFromMemory(rows.empty() ? nullptr : rows.data(), stride, width, height, format));
    FUZZ_CHECK(encoded.size() >= 2 && encoded[encoded.size() - 2] == 0xFF && encoded.back() == 0xAC,
               "the coded data does not end with its marker");
    if (width == 0 || height == 0) {
        return 0; // a page without pixels, which decoders need not take
    }
    const test::TJbig2Decoded decoded = test::DecodeJbig2Embedded(encoded);
    FUZZ_CHECK(decoded.Ok && decoded.Messages.empty(),
               "libjbig2dec refuses the data: " + decoded.Messages);
    FUZZ_CHECK(decoded.Width == static_cast<std::uint32_t>(width) &&
                   decoded.Height == static_cast<std::uint32_t>(height),
               "the decoded page has another size");
    FUZZ_CHECK(decoded.Black == black, "the decoded image differs from the encoded one");
    return 0;
}
