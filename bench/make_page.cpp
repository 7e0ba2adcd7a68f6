// Writes one synthetic page as a binary PNM file, for bench/compare to turn into TIFF files
// with libtiff's own tools:
//
//   pressglint-bench-page text|noisy|gray|photo WIDTH HEIGHT DPI SEED OUTPUT.pnm
//
// text: a bilevel page (PBM), noisy: a bilevel scan with ragged edges and specks (PBM), gray: a
// gray scan of a text page (PGM), photo: RGB (PPM).
#include "bench/support/BenchImages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace pressglint::bench;
    if (argc != 7) {
        std::fprintf(
            stderr,
            "usage: pressglint-bench-page text|noisy|gray|photo WIDTH HEIGHT DPI SEED OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), dpi = std::atoi(argv[4]);
    const auto seed = std::strtoull(argv[5], nullptr, 10);
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000 || dpi <= 0) {
        std::fprintf(stderr, "pressglint-bench-page: bad size\n");
        return 2;
    }
    std::vector<std::uint8_t> pnm;
    if (kind == "text") {
        pnm = ToPNM(MakeTextPage(width, height, dpi, seed));
    } else if (kind == "noisy") {
        pnm = ToPNM(MakeNoisyTextPage(width, height, dpi, seed));
    } else if (kind == "gray") {
        pnm = ToPNM(MakeGrayPage(width, height, dpi, seed));
    } else if (kind == "photo") {
        pnm = ToPNM(MakePhoto(width, height, seed));
    } else {
        std::fprintf(stderr, "pressglint-bench-page: unknown kind %s\n", kind.c_str());
        return 2;
    }
    std::FILE* out = std::fopen(argv[6], "wb");
    if (!out || std::fwrite(pnm.data(), 1, pnm.size(), out) != pnm.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "pressglint-bench-page: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
