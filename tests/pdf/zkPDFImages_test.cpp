#include "pdf/zkPDFImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace pressglint {
namespace {

using Tweak = std::function<void(TzkImageSettings&)>;

std::unique_ptr<TzkImageItem> Item(double w, double h, double dw, double dh, const Tweak& tweak) {
    auto item = std::make_unique<TzkImageItem>();
    item->SetWidth(w);
    item->SetHeight(h);
    item->SetDisplayRect(zkRect(10, 20, 10 + dw, 20 + dh));
    if (tweak) {
        tweak(item->Settings());
    }
    return item;
}

const Tweak CPlain;
const Tweak CStretch = [](TzkImageSettings& s) { s.SetStretch(true); };
const Tweak CCenter = [](TzkImageSettings& s) { s.SetCenter(true); };
const Tweak CKeep = [](TzkImageSettings& s) { s.SetKeepAspectRatio(true); };
const Tweak CTransparent = [](TzkImageSettings& s) { s.SetTransparent(true); };

Tweak Quality(int q, TzkOutputImageFormat f = TzkOutputImageFormat::ifJPEG) {
    return [=](TzkImageSettings& s) {
        s.SetOutputImageFormat(f);
        s.SetJPEGQuality(q);
    };
}

TEST(PDFImageSettings, IsEqualDecidesReuse) {
    struct Side {
        double w, h, dw, dh;
        Tweak tweak;
    };
    struct Case {
        const char* name;
        Side variant, item;
        bool equal;
    };
    // The resource is 100 x 100 pixels throughout.
    const Case cases[] = {
        {"same size", {80, 60, 80, 60, CPlain}, {80, 60, 200, 200, CPlain}, true},
        {"other size", {80, 60, 80, 60, CPlain}, {80, 61, 80, 61, CPlain}, false},
        {"both stretched, sizes differ",
         {300, 20, 300, 20, CStretch},
         {50, 70, 50, 70, CStretch},
         true},
        {"stretched variant, item at the image's size",
         {300, 20, 300, 20, CStretch},
         {100, 100, 100, 100, CPlain},
         true},
        {"stretched variant, item matches in width only",
         {300, 20, 300, 20, CStretch},
         {100, 50, 100, 50, CPlain},
         false},
        {"stretched variant, item matches in height only",
         {300, 20, 300, 20, CStretch},
         {40, 100, 40, 100, CPlain},
         false},
        {"stretched item, variant at the image's size",
         {100, 100, 100, 100, CPlain},
         {300, 20, 300, 20, CStretch},
         true},
        {"stretched item, variant matches in width only",
         {100, 60, 100, 60, CPlain},
         {300, 20, 300, 20, CStretch},
         false},
        {"JPEG quality differs",
         {80, 60, 80, 60, Quality(100)},
         {80, 60, 80, 60, Quality(80)},
         false},
        {"raw samples ignore JPEG quality",
         {80, 60, 80, 60, Quality(100, TzkOutputImageFormat::ifBMP)},
         {80, 60, 80, 60, Quality(80, TzkOutputImageFormat::ifBMP)},
         true},
        {"format differs",
         {80, 60, 80, 60, CPlain},
         {80, 60, 80, 60, Quality(100, TzkOutputImageFormat::ifBMP)},
         false},
        {"pixel format differs",
         {80, 60, 80, 60, CPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetImagePixelFormat(TPixelFormat::pf8bit); }},
         false},
        {"source resolution differs",
         {80, 60, 80, 60, CPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetSourceDPI(300); }},
         false},
        {"auto size differs",
         {80, 60, 80, 60, CPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetAutoSize(true); }},
         false},
        {"one centred, at the image's size",
         {100, 100, 150, 150, CPlain},
         {100, 100, 150, 150, CCenter},
         true},
        {"one centred, cropped", {50, 50, 50, 50, CPlain}, {50, 50, 50, 50, CCenter}, false},
        {"both centred, cropped", {50, 50, 50, 50, CCenter}, {50, 50, 50, 50, CCenter}, true},
        // Keeping the aspect ratio of an image that does not fit scales it like Stretch.
        {"kept ratio scaled vs cropped of the same size",
         {50, 50, 50, 50, CPlain},
         {50, 50, 50, 50, CKeep},
         false},
        {"kept ratio scaled, sizes differ", {50, 50, 50, 50, CKeep}, {70, 70, 70, 70, CKeep}, true},
        {"kept ratio that fits is not scaled",
         {100, 100, 120, 120, CKeep},
         {100, 100, 100, 100, CPlain},
         true},
        {"rotation and frame take no part",
         {80, 60, 80, 60, CPlain},
         {80, 60, 80, 60,
          [](TzkImageSettings& s) {
              s.SetInclination(90);
              s.SetIsFrame(true);
          }},
         true},
        // The bitmap is ANDed onto the brush.
        {"transparency differs", {80, 60, 80, 60, CPlain}, {80, 60, 80, 60, CTransparent}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Item(c.variant.w, c.variant.h, c.variant.dw, c.variant.dh, c.variant.tweak);
        TzkPDFImageSettings variant;
        variant.AssignFromItem(*source);
        auto item = Item(c.item.w, c.item.h, c.item.dw, c.item.dh, c.item.tweak);
        EXPECT_EQ(variant.IsEqual(*item, 100, 100), c.equal);
    }
}

TEST(PDFImageSettings, TheBrushCountsWhereItReachesThePixels) {
    struct Case {
        const char* name;
        double w, h, dw, dh;
        Tweak tweak;
        bool equal; // with another brush colour
    };
    // The resource is 100 x 100 pixels throughout.
    const Case cases[] = {
        {"cropped on both axes", 80, 60, 80, 60, CPlain, true},
        {"at the image's size", 100, 100, 150, 150, CCenter, true},
        {"stretched", 300, 20, 300, 20, CStretch, true},
        {"padded below", 80, 150, 80, 150, CPlain, false},
        {"padded across, centred", 150, 60, 150, 60, CCenter, false},
        {"transparent", 80, 60, 80, 60, CTransparent, false},
        {"transparent and stretched", 300, 20, 300, 20,
         [](TzkImageSettings& s) {
             s.SetStretch(true);
             s.SetTransparent(true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Item(c.w, c.h, c.dw, c.dh, c.tweak);
        source->Brush().Color = clRed;
        TzkPDFImageSettings variant;
        variant.AssignFromItem(*source);
        auto item = Item(c.w, c.h, c.dw, c.dh, c.tweak);
        item->Brush().Color = clRed;
        EXPECT_TRUE(variant.IsEqual(*item, 100, 100));
        item->Brush().Color = clLime;
        EXPECT_EQ(variant.IsEqual(*item, 100, 100), c.equal);
    }
}

TEST(PDFImageSettings, NamesNeverCollide) {
    EXPECT_EQ(ImageXObjectName(3, 0), "30");
    EXPECT_EQ(ImageXObjectName(12, 1), "121");
    EXPECT_EQ(ImageXObjectName(0, 9), "09");
    EXPECT_EQ(ImageXObjectName(1, 10), "1_10");
    EXPECT_EQ(ImageXObjectName(1, 12), "1_12");
    EXPECT_EQ(ImageXObjectName(11, 2), "112");
    std::set<std::string> names{"0"}; // the background picture's Img0
    for (int r = 0; r < 120; ++r) {
        for (int v = 0; v < 120; ++v) {
            EXPECT_TRUE(names.insert(ImageXObjectName(r, v)).second) << r << " " << v;
        }
    }
}

} // namespace
} // namespace pressglint
