#include "bench/support/ShapePages.h"

#include "bench/support/BenchImages.h"

#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace pressglint::bench {

namespace {

TShapePoint RandomPoint(TRandom& rnd) {
    return {36 + rnd.Unit() * (CPageWidthPt - 72), 36 + rnd.Unit() * (CPageHeightPt - 72)};
}

std::uint32_t RandomColour(TRandom& rnd) {
    return static_cast<std::uint32_t>(rnd.Next() & 0xFFFFFF);
}

} // namespace

TShapePage MakeShapePage(int index, int shapes) {
    TRandom rnd(static_cast<std::uint64_t>(index) + 1000);
    TShapePage page;
    page.Logo = {36, 36, 180, 90}; // 240 x 120 pixels at 96 dpi: drawn 1:1
    page.Photo = {300, 500, 240, 180};
    for (int i = 0; i < shapes; ++i) {
        TShape s;
        s.Kind = static_cast<TShapeKind>(i % 6);
        s.PenWidth = rnd.Range(1, 3);
        s.PenRGB = RandomColour(rnd);
        const TShapePoint a = RandomPoint(rnd);
        const auto near = [&](double spread) {
            return TShapePoint{a.X + (rnd.Unit() - 0.5) * spread,
                               a.Y + (rnd.Unit() - 0.5) * spread};
        };
        switch (s.Kind) {
        case TShapeKind::skLine:
            s.Points = {a, near(200)};
            s.Dashed = i % 4 == 0;
            break;
        case TShapeKind::skRect:
        case TShapeKind::skEllipse:
            s.Points = {a, {a.X + 10 + rnd.Unit() * 90, a.Y + 10 + rnd.Unit() * 90}};
            s.Filled = true;
            break;
        case TShapeKind::skPolygon:
            for (int k = 0; k < 6; ++k) {
                s.Points.push_back(near(120));
            }
            s.Filled = true;
            break;
        case TShapeKind::skPolyLine:
            for (int k = 0; k < 5; ++k) {
                s.Points.push_back(near(150));
            }
            break;
        case TShapeKind::skBezier:
            s.Points.push_back(a);
            for (int k = 0; k < 6; ++k) {
                s.Points.push_back(near(160));
            }
            break;
        }
        s.FillRGB = s.Filled ? RandomColour(rnd) : 0;
        page.Shapes.push_back(std::move(s));
    }
    return page;
}

std::vector<std::uint8_t> PhotoJPEG(int index, int width, int height, int quality) {
    const TImage8 photo = MakePhoto(width, height, static_cast<std::uint64_t>(index) + 500);
    tjhandle h = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(h, photo.Pixels.data(), width, static_cast<int>(photo.Stride()),
                               height, TJPF_RGB, &data, &size, TJSAMP_420, quality, 0);
    tjDestroy(h);
    if (rc != 0) {
        tjFree(data);
        throw std::runtime_error("JPEG encoding failed");
    }
    std::vector<std::uint8_t> bytes(data, data + size);
    tjFree(data);
    return bytes;
}

int RunWriterComparison(
    const char* name, int argc, char** argv,
    const std::function<void(const char* fileName, const TWriterInputs& inputs)>& write) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PAGES SHAPES OUTPUT.pdf\n", name);
        return 2;
    }
    const int pages = std::atoi(argv[1]), shapes = std::atoi(argv[2]);
    if (pages < 1 || shapes < 0) {
        std::fprintf(stderr, "%s: bad counts\n", name);
        return 2;
    }
    try {
        TWriterInputs inputs;
        inputs.Logo = MakePhoto(240, 120, 99);
        for (int i = 0; i < 8; ++i) {
            inputs.Photos.push_back(PhotoJPEG(i, 800, 600, 85));
        }
        for (int i = 0; i < pages; ++i) {
            inputs.Pages.push_back(MakeShapePage(i, shapes));
        }
        const auto start = std::chrono::steady_clock::now();
        write(argv[3], inputs);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("write_seconds=%.6f\n", took.count());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
    }
    return 1;
}

} // namespace pressglint::bench
