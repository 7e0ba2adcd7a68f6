// Fuzz target: the JPEG frame-header reader that DrawJPEGDirect relies on to describe bytes it
// embeds unchanged. Whatever it accepts must be what a real decoder (libjpeg-turbo) reads from
// the same bytes: the same size and the same number of colour channels. It must never read
// outside the buffer (the bytes lie in an allocation of exactly their size).
#include "engine/zkCstDocEng.h"
#include "engine/zkJPEGInfo.h"
#include "fuzz/FuzzSupport.h"

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

using namespace pressglint;

namespace {

int ComponentsOf(int colorspace) {
    switch (colorspace) {
    case TJCS_GRAY:
        return 1;
    case TJCS_CMYK:
    case TJCS_YCCK:
        return 4;
    default:
        return 3;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    TzkJPEGInfo info;
    try {
        info = ReadJPEGInfo(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    } catch (const ExInvalidImageFormat&) {
        return 0;
    }
    FUZZ_CHECK(info.Width >= 1 && info.Width <= 65535 && info.Height >= 1 && info.Height <= 65535,
               "size " + std::to_string(info.Width) + " x " + std::to_string(info.Height));
    FUZZ_CHECK(info.Components == 1 || info.Components == 3 || info.Components == 4,
               std::to_string(info.Components) + " components");
    FUZZ_CHECK(info.AdobeMarker == (info.AdobeTransform >= 0), "Adobe marker and transform");
    const std::string space = info.ColorSpace();
    FUZZ_CHECK((info.Components == 1) == (space == "DeviceGray") &&
                   (info.Components == 4) == (space == "DeviceCMYK"),
               space);

    tjhandle tj = tjInitDecompress();
    FUZZ_CHECK(tj != nullptr, "no decompressor");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int status = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(size),
                                           &width, &height, &subsampling, &colorspace);
    tjDestroy(tj);
    if (status == 0) {
        FUZZ_CHECK(width == info.Width && height == info.Height,
                   "the decoder reads " + std::to_string(width) + " x " + std::to_string(height) +
                       ", the header reader " + std::to_string(info.Width) + " x " +
                       std::to_string(info.Height));
        FUZZ_CHECK(ComponentsOf(colorspace) == info.Components,
                   "the decoder reads colour space " + std::to_string(colorspace) + ", the " +
                       "header reader " + std::to_string(info.Components) + " components");
    }
    return 0;
}
