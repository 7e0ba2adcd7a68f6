#pragma once
// Metafile fixtures built record by record with libUEMF's writer functions, and a document
// engine that translates them and shows the items of its current page.

#include "engine/zkCstDocEng.h"
#include "engine/zkImageItems.h"
#include "engine/zkShapeItems.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Streams.h"

#include <uemf.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pressglint::test {

/// A metafile made of records from libUEMF's writer functions (each record is freed).
class TEmf {
public:
    TEmf() {
        FMeta.SetWidth(200);
        FMeta.SetHeight(200);
    }
    TEmf& Add(char* record) {
        EXPECT_NE(record, nullptr);
        if (record) {
            std::uint32_t size = 0;
            std::memcpy(&size, record + 4, 4);
            FMeta.AddRecordBytes(reinterpret_cast<const std::uint8_t*>(record), size);
            std::free(record);
        }
        return *this;
    }
    /// A record given as raw 32-bit words (type, size, parameters), for malformed records.
    TEmf& Raw(std::vector<std::uint32_t> words) {
        words[1] = static_cast<std::uint32_t>(words.size() * 4);
        FMeta.AddRecordBytes(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4);
        return *this;
    }
    TEmf& LineTo(int x, int y) { return Add(U_EMRLINETO_set(U_POINTL{x, y})); }
    TMetafile& Meta() { return FMeta; }

private:
    TMetafile FMeta;
};

/// Loads into `out` the metafile `meta` as it reads back from a file whose header names a
/// reference device of `pixels` and `millimeters` (x, y), as programs that record at printer
/// resolutions write it.
/// With `frame` (0.01 mm), the header's picture frame is that one.
inline void LoadWithDevice(const TMetafile& meta, TMetafile& out, std::int32_t pixelsX,
                           std::int32_t pixelsY, std::int32_t millimetersX,
                           std::int32_t millimetersY, const U_RECTL* frame = nullptr) {
    TMemoryStream stream;
    meta.SaveToStream(stream);
    const std::int32_t fields[] = {pixelsX, pixelsY, millimetersX, millimetersY};
    std::memcpy(stream.Memory() + 72, fields, sizeof fields); // szlDevice, szlMillimeters
    if (frame) {
        std::memcpy(stream.Memory() + 24, frame, sizeof *frame); // rclFrame
    }
    stream.Seek(0, TSeekOrigin::soBeginning);
    out.LoadFromStream(stream);
}

inline U_RECTL RectL(int l, int t, int r, int b) {
    return U_RECTL{l, t, r, b};
}

/// A bottom-up 24-bit DIB of `w` x `h` pixels of one colour (r, g, b), as a record carries it.
struct TDibFixture {
    U_BITMAPINFO Info{};
    std::vector<char> Bits;
    TDibFixture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const int stride = (w * 3 + 3) & ~3;
        Bits.assign(static_cast<std::size_t>(stride * h), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                char* p = Bits.data() + y * stride + 3 * x;
                p[0] = static_cast<char>(b);
                p[1] = static_cast<char>(g);
                p[2] = static_cast<char>(r);
            }
        }
        Info.bmiHeader = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB,
                                              static_cast<std::uint32_t>(Bits.size()), 0, 0, 0, 0);
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(Bits.size()); }
};

/// The base document engine on a 600 x 400 pixel page without margins, that translates
/// metafiles on demand and shows the current page's items.
class TTranslateEngine : public TzkCustomDocumentEngine {
public:
    TTranslateEngine() {
        SetMeasurementUnit(TzkUnitType::muPixels);
        Preferences().SetShowSetupDialog(false);
        Preferences().SetOpenAfterCreate(false);
        Page().SetPaperSize(TzkPaperSize::Custom);
        Page().SetWidth(600);
        Page().SetHeight(400);
        Page().SetLeftMargin(0);
        Page().SetTopMargin(0);
        Page().SetRightMargin(0);
        Page().SetBottomMargin(0);
    }
    using TzkCustomDocumentEngine::FImageResourceList;
    using TzkCustomDocumentEngine::ProcessMetafile;
    using TzkCustomDocumentEngine::SetCapabilities;

    /// The items of the current page.
    TzkDocumentItemList& Items() { return GetPages(CurrentPage() - 1)->DocumentItems(); }
    template <typename T> std::vector<T*> ItemsOf() {
        std::vector<T*> out;
        for (auto& item : Items()) {
            if (auto* t = dynamic_cast<T*>(item.get())) {
                out.push_back(t);
            }
        }
        return out;
    }
    /// Translates `meta` at (x, y) onto a fresh page and returns how many items it made.
    std::size_t Translate(const TMetafile& meta, double x = 0, double y = 0) {
        Items().clear();
        ProcessMetafile(meta, x, y);
        return Items().size();
    }
    const TBitmap* BitmapOf(const TzkImageItem& item) const {
        return dynamic_cast<const TBitmap*>(GetGraphicResource(item.IndexNo()));
    }
};

/// A started document on a TTranslateEngine; its items are dropped before it ends.
class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override { Engine.BeginDoc(); }
    void TearDown() override {
        Engine.Items().clear();
        Engine.EndDoc();
    }
    TTranslateEngine Engine;
};

inline U_POINTL P(int x, int y) {
    return U_POINTL{x, y};
}

} // namespace pressglint::test
