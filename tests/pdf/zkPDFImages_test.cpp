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

const Tweak kPlain;
const Tweak kStretch = [](TzkImageSettings& s) { s.SetStretch(true); };
const Tweak kCenter = [](TzkImageSettings& s) { s.SetCenter(true); };
const Tweak kKeep = [](TzkImageSettings& s) { s.SetKeepAspectRatio(true); };
const Tweak kTransparent = [](TzkImageSettings& s) { s.SetTransparent(true); };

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
        {"same size", {80, 60, 80, 60, kPlain}, {80, 60, 200, 200, kPlain}, true},
        {"other size", {80, 60, 80, 60, kPlain}, {80, 61, 80, 61, kPlain}, false},
        {"both stretched, sizes differ",
         {300, 20, 300, 20, kStretch},
         {50, 70, 50, 70, kStretch},
         true},
        {"stretched variant, item at the image's size",
         {300, 20, 300, 20, kStretch},
         {100, 100, 100, 100, kPlain},
         true},
        {"stretched variant, item matches in width only",
         {300, 20, 300, 20, kStretch},
         {100, 50, 100, 50, kPlain},
         false},
        {"stretched variant, item matches in height only",
         {300, 20, 300, 20, kStretch},
         {40, 100, 40, 100, kPlain},
         false},
        {"stretched item, variant at the image's size",
         {100, 100, 100, 100, kPlain},
         {300, 20, 300, 20, kStretch},
         true},
        {"stretched item, variant matches in width only",
         {100, 60, 100, 60, kPlain},
         {300, 20, 300, 20, kStretch},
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
         {80, 60, 80, 60, kPlain},
         {80, 60, 80, 60, Quality(100, TzkOutputImageFormat::ifBMP)},
         false},
        {"pixel format differs",
         {80, 60, 80, 60, kPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetImagePixelFormat(TPixelFormat::pf8bit); }},
         false},
        {"source resolution differs",
         {80, 60, 80, 60, kPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetSourceDPI(300); }},
         false},
        {"auto size differs",
         {80, 60, 80, 60, kPlain},
         {80, 60, 80, 60, [](TzkImageSettings& s) { s.SetAutoSize(true); }},
         false},
        {"one centred, at the image's size",
         {100, 100, 150, 150, kPlain},
         {100, 100, 150, 150, kCenter},
         true},
        {"one centred, cropped", {50, 50, 50, 50, kPlain}, {50, 50, 50, 50, kCenter}, false},
        {"both centred, cropped", {50, 50, 50, 50, kCenter}, {50, 50, 50, 50, kCenter}, true},
        // Keeping the aspect ratio of an image that does not fit scales it like Stretch.
        {"kept ratio scaled vs cropped of the same size",
         {50, 50, 50, 50, kPlain},
         {50, 50, 50, 50, kKeep},
         false},
        {"kept ratio scaled, sizes differ", {50, 50, 50, 50, kKeep}, {70, 70, 70, 70, kKeep}, true},
        {"kept ratio that fits is not scaled",
         {100, 100, 120, 120, kKeep},
         {100, 100, 100, 100, kPlain},
         true},
        {"rotation and frame take no part",
         {80, 60, 80, 60, kPlain},
         {80, 60, 80, 60,
          [](TzkImageSettings& s) {
              s.SetInclination(90);
              s.SetIsFrame(true);
          }},
         true},
        // The bitmap is ANDed onto the brush.
        {"transparency differs", {80, 60, 80, 60, kPlain}, {80, 60, 80, 60, kTransparent}, false},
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
        {"cropped on both axes", 80, 60, 80, 60, kPlain, true},
        {"at the image's size", 100, 100, 150, 150, kCenter, true},
        {"stretched", 300, 20, 300, 20, kStretch, true},
        {"padded below", 80, 150, 80, 150, kPlain, false},
        {"padded across, centred", 150, 60, 150, 60, kCenter, false},
        {"transparent", 80, 60, 80, 60, kTransparent, false},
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
