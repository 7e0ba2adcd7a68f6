/*
 * Checks how the document engine records pictures, shares or releases their resources, and hands
 * them back as items when pages are output. The tests draw through the public calls; the engine
 * under test then replays the items to hooks that copy what they receive into `Seen`, which the
 * tests read after EndDoc. Rendering is checked apart from that replay: `Render` builds an item by
 * hand and asks the engine for its bitmap, which is compared with the source or with a second way
 * of drawing it. The last part repeats the record and replay checks for fax data, which has its
 * own hook and its own list.
 */
#include "engine/zkCstDocEng.h"

#include "engine/zkImageItems.h"
#include "engine/zkJPEGInfo.h"
#include "platform/graphics/Jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pressglint {
namespace {

/// What an image hook saw, copied at the time.
struct SeenImage {
    // True when the item came through EncodeImageStream, so a test can tell the direct path from
    // the decoded one.
    bool Stream = false;
    int Page = 0;
    double X = 0, Y = 0, Width = 0, Height = 0;
    TzkRect Display;
    int Index = -1;
    // Filled by EncodeImage only; an item from the stream hook leaves it false whatever its
    // resource holds.
    bool HasGraphic = false;
    // Filled by EncodeImageStream only: the pixel size of the stored picture, as opposed to Width
    // and Height, the size it is drawn at.
    int ImageWidth = 0, ImageHeight = 0;
};

// A document engine whose image hooks write down what they are given instead of producing output.
// Works in pixels on a 400 x 300 page, so the coordinates in the tests can be compared without
// conversion unless a test changes the unit or the input resolution.
class ImageEngine : public TzkCustomDocumentEngine {
public:
    ImageEngine() {
        Preferences().SetShowSetupDialog(false);
        Preferences().SetOpenAfterCreate(false);
        SetMeasurementUnit(TzkUnitType::muPixels);
        Page().SetPaperSize(TzkPaperSize::Custom);
        Page().SetWidth(400);
        Page().SetHeight(300);
    }
    using TzkCustomDocumentEngine::FImageResourceList;
    using TzkCustomDocumentEngine::SetCapabilities;

    std::vector<SeenImage> Seen;
    /// Refuses this format in CheckOutputImageFormat.
    int Refused = -1;

    void EncodeImage(TzkImageItem& item) override {
        SeenImage s = Record(item);
        // Looked up during the replay and not afterwards, because a resource may be released once
        // its page has been output.
        s.HasGraphic = GetGraphicResource(item.IndexNo()) != nullptr;
        Seen.push_back(s);
    }
    void EncodeImageStream(TzkImageStream& item) override {
        SeenImage s = Record(item);
        s.Stream = true;
        s.ImageWidth = item.ImageWidth();
        s.ImageHeight = item.ImageHeight();
        Seen.push_back(s);
    }
    bool CheckOutputImageFormat(TzkOutputImageFormat f, std::string& message) override {
        if (static_cast<int>(f) == Refused) {
            // This text does not reach the caller: the exception the engine raises on a refusal
            // carries its own message, "Invalid Image Format".
            message = "no";
            return false;
        }
        return true;
    }

private:
    // Copies the fields that both kinds of item share into plain values, so that `Seen` can still
    // be read after the document has ended.
    SeenImage Record(const TzkImageItem& item) const {
        SeenImage s;
        s.Page = CurrentPage();
        s.X = item.X();
        s.Y = item.Y();
        s.Width = item.Width();
        s.Height = item.Height();
        s.Display = item.DisplayRect();
        s.Index = item.IndexNo();
        return s;
    }
};

/// A bitmap with distinct pixels: red and green follow x and y, blue a checker.
std::unique_ptr<TBitmap> Pattern(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Cells of 4 x 4 pixels alternate between two blues: x = 4, y = 0 gives an odd sum and
            // 0xC00000. Blue is never zero, so no pattern pixel can equal the pure red brush that
            // `Render` uses for the background.
            const TColor blue = ((x / 4 + y / 4) % 2) ? 0xC00000 : 0x200000;
            // Red runs from 0 to 255 over the width and green over the height: with w = 40, x = 10
            // gives 10 * 255 / 39 = 65. The max keeps a pattern of a single row or column, such as
            // 5 x 1, from dividing by zero.
            b->SetPixel(x, y,
                        static_cast<TColor>((x * 255 / std::max(1, w - 1))) |
                            (static_cast<TColor>(y * 255 / std::max(1, h - 1)) << 8) | blue);
        }
    }
    return b;
}

// JPEG compression loses detail, so tests that need exact values compare with the compressed bytes
// or with the decoded image, not with `Pattern`.
std::unique_ptr<TJPEGImage> Jpeg(int w, int h, int quality = 90) {
    auto j = std::make_unique<TJPEGImage>();
    j->SetCompressionQuality(quality);
    j->Assign(*Pattern(w, h));
    return j;
}

/// A graphic whose copy always fails.
class Uncopyable : public TGraphic {
public:
    int Width() const override { return 4; }
    int Height() const override { return 4; }
    void Assign(const TGraphic&) override { throw EInvalidGraphicOperation("cannot assign"); }
    void SaveToStream(TStream&) const override {}
    void LoadFromStream(TStream&) override {}
    // Creating an instance works, so a copy made with NewInstance and Assign fails only at the
    // Assign step.
    std::unique_ptr<TGraphic> NewInstance() const override {
        return std::make_unique<Uncopyable>();
    }
    void Draw(TCanvas&, const TRect&) const override {}
    const char* ClassName() const override { return "Uncopyable"; }
};

TEST(EngineImages, TheConvertersCallRecordsACompressedCopyAtNaturalSize) {
    ImageEngine e;
    e.BeginDoc();
    auto j = Jpeg(64, 48);
    e.DrawImage(0, 0, *j);
    ASSERT_EQ(e.FImageResourceList.size(), 1u);
    const auto* copy = dynamic_cast<const TJPEGImage*>(e.GetGraphicResource(0));
    ASSERT_NE(copy, nullptr);
    // The engine must hold its own object, since the caller's graphic is destroyed before the
    // document ends.
    EXPECT_NE(copy, j.get());
    EXPECT_EQ(copy->Data(), j->Data()); // kept compressed, never a decoded copy
    j.reset();                          // the caller's graphic is not kept
    e.EndDoc();
    ASSERT_EQ(e.Seen.size(), 1u);
    const SeenImage& s = e.Seen[0];
    EXPECT_EQ(s.X, 0);
    EXPECT_EQ(s.Y, 0);
    EXPECT_EQ(s.Width, 64);
    EXPECT_EQ(s.Height, 48);
    EXPECT_EQ(s.Display, zkRect(0, 0, 64, 48));
    EXPECT_EQ(s.Index, 0);
}

TEST(EngineImages, NaturalSizeFollowsTheInputResolutionAndTheBand) {
    ImageEngine e;
    // With 96 pixels per inch as the native unit, 192 halves horizontal values and 48 doubles
    // vertical ones: x = 40 becomes 20 and the width 64 becomes 32, while y = 10 becomes 20 and
    // the height 48 becomes 96. The margins of 10 and 20 are added afterwards and are not scaled.
    e.SetInputXRes(192);
    e.SetInputYRes(48);
    e.Page().SetLeftMargin(10);
    e.Page().SetTopMargin(20);
    e.BeginDoc();
    e.DrawImage(40, 10, *Jpeg(64, 48));
    e.EndDoc();
    ASSERT_EQ(e.Seen.size(), 1u);
    // Positions in pixels at the input resolution, then moved into the band.
    EXPECT_DOUBLE_EQ(e.Seen[0].X, 10 + 20);
    EXPECT_DOUBLE_EQ(e.Seen[0].Y, 20 + 20);
    EXPECT_EQ(e.Seen[0].Display, zkRect(30, 40, 30 + 32, 40 + 96));
}

TEST(EngineImages, ItemsAreKeptOnlyInsideTheBandAndForValidResources) {
    ImageEngine e;
    e.BeginDoc();
    auto j = Jpeg(20, 10);
    e.DrawImage(zkRect(390, 10, 500, 50), *j); // anchor inside: kept
    e.DrawImage(zkRect(400, 10, 500, 50), *j); // anchor on the right edge: dropped
    e.DrawImage(zkRect(100, 50, 50, 20), *j);  // corners swapped: same as (50, 20, 100, 50)
    // The corners are put in order before the anchor is tested: as given, x = 450 lies beyond the
    // page width of 400, but the ordered left edge is 350.
    e.DrawImage(zkRect(450, 50, 350, 20), *j); // swapped, left corner inside: kept
    // An index outside the list is ignored without an exception, and it adds neither an item nor a
    // resource.
    e.DrawImage(zkRect(0, 0, 10, 10), 7);      // no such resource
    e.DrawImage(zkRect(0, 0, 10, 10), -1);
    // Four calls passed a graphic and each stored its own copy, even though it was the same JPEG;
    // equal pictures are not merged. To share one, draw it by its index.
    EXPECT_EQ(e.FImageResourceList.size(), 4u); // a dropped item's resource stays
    e.EndDoc();
    ASSERT_EQ(e.Seen.size(), 3u);
    EXPECT_EQ(e.Seen[0].Display, zkRect(390, 10, 500, 50));
    EXPECT_EQ(e.Seen[1].Display, zkRect(50, 20, 100, 50));
    EXPECT_EQ(e.Seen[1].X, 50);
    EXPECT_EQ(e.Seen[1].Width, 20); // fits: own size
    EXPECT_EQ(e.Seen[2].Display, zkRect(350, 20, 450, 50));
}

TEST(EngineImages, OneResourceDrawnTwiceIsShared) {
    ImageEngine e;
    e.BeginDoc();
    // The JPEG is a temporary that is gone after this statement, so the index is the only handle
    // on the stored copy.
    const int index = e.AddImageAsResource(*Jpeg(20, 10));
    e.DrawImage(zkRect(0, 0, 100, 100), index);
    // The settings are taken into an item when it is drawn. Switching stretch on here changes the
    // second item only, and the first keeps its natural width of 20.
    e.ImageSettings().SetStretch(true);
    e.DrawImage(zkRect(100, 100, 200, 150), index);
    EXPECT_EQ(e.FImageResourceList.size(), 1u);
    e.EndDoc();
    ASSERT_EQ(e.Seen.size(), 2u);
    EXPECT_EQ(e.Seen[0].Index, 0);
    EXPECT_EQ(e.Seen[1].Index, 0);
    EXPECT_EQ(e.Seen[0].Width, 20);
    EXPECT_EQ(e.Seen[1].Width, 100);
    EXPECT_EQ(e.Seen[1].Height, 50);
}

TEST(EngineImages, AddImageAsResourceNeedsADocumentAndSetsTheResourceMode) {
    ImageEngine e;
    auto j = Jpeg(8, 8);
    // Without a started document the call returns -1 and stores nothing, which is why the first
    // index after BeginDoc is 0.
    EXPECT_EQ(e.AddImageAsResource(*j), -1);
    e.BeginDoc();
    // The second argument is written to the preferences as a side effect, and leaving it out sets
    // the preference back to true, as the next call shows.
    EXPECT_EQ(e.AddImageAsResource(*j, false), 0);
    EXPECT_FALSE(e.Preferences().UseImagesAsResources());
    EXPECT_EQ(e.AddImageAsResource(*j), 1);
    EXPECT_TRUE(e.Preferences().UseImagesAsResources());
    // Replaces the whole set of capabilities. Without ckImage the engine neither stores nor draws
    // pictures, and does not raise an error.
    e.SetCapabilities({TzkCapabilityKind::ckText});
    EXPECT_EQ(e.AddImageAsResource(*j), -1);
    e.DrawImage(0, 0, *j);
    // Images are allowed again, so that the next drawing can be dropped only because the items to
    // render are limited to text.
    e.SetCapabilities({TzkCapabilityKind::ckImage});
    e.SetItemsToRender({TzkItemsToRenderKind::irText});
    e.DrawImage(0, 0, *j);
    // These are the two resources added before the capabilities changed; the calls after that left
    // the list alone.
    EXPECT_EQ(e.FImageResourceList.size(), 2u);
    e.EndDoc();
    // Adding a resource makes no item, so nothing is replayed although two resources exist.
    EXPECT_TRUE(e.Seen.empty());
}

TEST(EngineImages, AGraphicThatCannotBeCopiedIsReported) {
    ImageEngine e;
    e.BeginDoc();
    try {
        // No error handler is set yet, so the failed copy surfaces as an exception. Its text is
        // the engine's, not the "cannot assign" that the graphic threw.
        e.DrawImage(0, 0, Uncopyable());
        FAIL() << "no error";
    } catch (const EUnsupportedGraphics& error) {
        EXPECT_EQ(error.ClassName(), "EUnsupportedGraphics");
        EXPECT_EQ(error.Message(), "Unknown Graphics format");
    }
    std::string seen;
    // With a handler installed the same failure is passed to it and the call returns normally:
    // AddImageAsResource gives -1, and DrawImage records nothing.
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
        seen = error.ClassName();
    };
    EXPECT_EQ(e.AddImageAsResource(Uncopyable()), -1);
    EXPECT_EQ(seen, "EUnsupportedGraphics");
    e.DrawImage(zkRect(0, 0, 5, 5), Uncopyable());
    // A failed copy must not leave an entry behind, or the indexes of later resources would shift.
    EXPECT_TRUE(e.FImageResourceList.empty());
    e.EndDoc();
    EXPECT_TRUE(e.Seen.empty());
}

/// Begins a document of pages output one by one whose image resources are released with
/// their page, under a header of 40 pixels.
void BeginReleasingDocument(ImageEngine& e) {
    e.Preferences().SetProcessAfterEachPage(true);
    e.Preferences().SetUseImagesAsResources(false);
    // Leaves 300 - 40 = 260 pixels of each page for the content.
    e.Page().SetHeaderHeight(40);
    e.BeginDoc();
}

// Follows three resources over the pages. One still shown by a band has to survive the release
// that comes with each finished page, and the others are freed with the page that drew them.
TEST(EngineImages, PerPageReleaseKeepsWhatTheBandsShow) {
    ImageEngine e;
    BeginReleasingDocument(e);
    auto j = Jpeg(10, 10);
    e.BeginHeader();
    e.DrawImage(0, 0, *j); // resource 0, shown by the header on every page
    e.EndHeader();
    e.BeginStamp();
    // Drawn by index, so header and stamp refer to the same resource and it has to stay for as
    // long as either of them shows it.
    e.DrawImage(zkRect(5, 5, 20, 20), 0); // the stamp shows it as well
    e.EndStamp();
    e.DrawImage(50, 50, *j); // resource 1, page 1 only
    e.NewPage();
    EXPECT_NE(e.GetGraphicResource(0), nullptr);
    EXPECT_EQ(e.GetGraphicResource(1), nullptr); // released after its page
    // Index 1 is still within the list although its graphic is gone, so an item is recorded,
    // unlike for an index outside the list. The slot is not reused either: the next picture
    // becomes resource 2.
    e.DrawImage(zkRect(50, 50, 70, 70), 1);      // an item for the released resource
    e.NewPage();
    // Clearing the bands after NewPage still affects the page just opened: page 3 replays one
    // picture, without header or stamp.
    e.ClearHeader();
    e.ClearStamp();
    e.DrawImage(60, 60, *j); // resource 2
    e.NewPage();
    EXPECT_EQ(e.GetGraphicResource(0), nullptr); // no band shows it any more
    e.EndDoc();
    // Page 1: header, content, stamp; page 2: header, the released one, stamp; page 3: one.
    ASSERT_EQ(e.Seen.size(), 7u);
    // The one false entry, at position 4, is the content of page 2, after the three pictures of
    // page 1 and the header of page 2.
    const bool expectGraphic[] = {true, true, true, true, false, true, true};
    for (std::size_t i = 0; i < e.Seen.size(); ++i) {
        EXPECT_EQ(e.Seen[i].HasGraphic, expectGraphic[i]) << i;
    }
    // The released resource made an item of 0 x 0 (nothing to dereference).
    EXPECT_EQ(e.Seen[4].Width, 0);
    EXPECT_EQ(e.Seen[4].Height, 0);
}

TEST(EngineImages, PerPageReleaseKeepsThePicturesOfTableRowsStillToBeDrawn) {
    // A row that goes on to the next page, and a table in a band drawn on every page, still
    // need their pictures when the page before is released.
    ImageEngine e;
    BeginReleasingDocument(e);
    auto j = Jpeg(10, 10);
    e.TableSettings().SetColumnWidth(100);
    e.BeginHeader();
    e.BeginTable(0, 0, 1);
    e.NewRow(20);
    e.DrawImage(0, 10, 10, *j);
    e.EndTable();
    e.EndHeader();
    e.BeginTable(0, 0, 2);
    // Pages hold 13 + 13 + 13 + 1 rows, which makes the four pages expected below. Each row stores
    // a copy of the picture, so 41 resources are added in all, counting the header's.
    const int rows = 40; // 13 rows of 20 a page below the header
    for (int r = 0; r < rows; ++r) {
        e.NewRow(20);
        e.DrawImage(r % 2, 10, 10, *j);
    }
    e.EndTable();
    const int pages = e.PageCount();
    // Memory stays flat: what was drawn was released with its page; the header's picture and
    // those of the last page's row are held.
    std::size_t held = 0;
    // Released resources keep their place in the list, so its size says nothing about memory; only
    // entries that are not empty count as held.
    for (const TzkImageResource& resource : e.FImageResourceList) {
        held += resource.Empty() ? 0 : 1;
    }
    EXPECT_EQ(held, 2u);
    e.EndDoc();
    EXPECT_EQ(pages, 4);
    // One picture for each of the 40 rows plus the header's on each of the 4 pages: 44.
    ASSERT_EQ(e.Seen.size(), static_cast<std::size_t>(rows + pages));
    int shown = 0;
    for (const SeenImage& s : e.Seen) {
        shown += s.HasGraphic ? 1 : 0;
    }
    // A picture released too early is still replayed and counted in `Seen`, but without its
    // graphic, so the total alone would not reveal it.
    EXPECT_EQ(shown, rows + pages) << "pictures drawn without their graphic";
}

TEST(EngineImages, JpegDirectTakesSizeFromTheJpegAndRefusesOtherBytes) {
    ImageEngine e;
    e.BeginDoc();
    auto j = Jpeg(33, 17);
    TMemoryStream bytes(j->Data());
    bytes.SetPosition(10); // read from the start whatever the position
    // The size of 1000 x 1000 given here is overruled by the one in the JPEG header, 33 x 17.
    e.DrawJPEGDirect(zkRect(5, 6, 105, 56), 1000, 1000, bytes);
    e.DrawJPEGDirect(zkRect(5, 6, 25, 16), *j);
    // JPEG data starts with the bytes FF D8, so a run of 0x42 is refused.
    TMemoryStream garbage(std::vector<std::uint8_t>(100, 0x42));
    EXPECT_THROW(e.DrawJPEGDirect(zkRect(0, 0, 10, 10), 10, 10, garbage), ExInvalidImageFormat);
    EXPECT_THROW(e.DrawJPEGDirect(zkRect(0, 0, 10, 10), *Pattern(4, 4)), ExInvalidImageFormat);
    // The two refused calls added no resource.
    EXPECT_EQ(e.FImageResourceList.size(), 2u);
    EXPECT_TRUE(e.FImageResourceList[0].IsJpegDirect());
    e.EndDoc();
    ASSERT_EQ(e.Seen.size(), 2u);
    for (const SeenImage& s : e.Seen) {
        EXPECT_TRUE(s.Stream);
        EXPECT_EQ(s.ImageWidth, 33);
        EXPECT_EQ(s.ImageHeight, 17);
    }
    EXPECT_EQ(e.Seen[0].X, 5);
    EXPECT_EQ(e.Seen[0].Y, 6);
    // A direct JPEG fills its rectangle, 105 - 5 = 100 wide, without stretch being set, whereas
    // DrawImage keeps a picture that fits at its own size.
    EXPECT_EQ(e.Seen[0].Width, 100);
    EXPECT_EQ(e.Seen[0].Height, 50);
    EXPECT_EQ(e.Seen[0].Display, zkRect(5, 6, 105, 56));
    EXPECT_EQ(e.Seen[1].Index, 1);
}

/// Renders one item made by DrawImage(rect, g) with `tweak` applied to the settings.
template <typename Tweak>
std::unique_ptr<TBitmap> Render(ImageEngine& e, const TzkRect& rect, const TGraphic& g,
                                Tweak tweak) {
    // The settings are changed inside the document, and EndDoc puts them back. If a step throws,
    // EndDoc is not reached and the document stays open, so a test that expects an exception goes
    // on with another engine.
    e.BeginDoc();
    tweak(e.ImageSettings());
    e.DrawImage(rect, g);
    // A second item is built here instead of taking the one DrawImage recorded, so that
    // GetImageAsBitmap can be called directly. It gets the same settings and the same rectangle.
    TzkImageItem item;
    item.Settings().Assign(e.ImageSettings());
    int gw = g.Width(), gh = g.Height();
    const TzkImageBox box = FitImageItem(rect.Left, rect.Top, rect.Right, rect.Bottom, gw, gh,
                                         item.Settings().Fit(), CPixelsPerInch);
    item.SetX(box.X);
    item.SetY(box.Y);
    item.SetWidth(box.Width);
    item.SetHeight(box.Height);
    item.SetDisplayRect(
        zkRect(box.DisplayLeft, box.DisplayTop, box.DisplayRight, box.DisplayBottom));
    // The resource that DrawImage has just stored, the first one of a fresh engine.
    item.SetIndexNo(0);
    // Red marks the places the picture does not cover and shows through where the rendering is
    // transparent.
    item.Brush().Color = clRed;
    // The item holds an index and not the graphic, so it is rendered before EndDoc, while the
    // resource is in the engine's list.
    auto bitmap = e.GetImageAsBitmap(item);
    e.EndDoc();
    return bitmap;
}

TEST(EngineImages, RenderingFollowsSettingsAndCapabilities) {
    const auto sourcePtr = Pattern(40, 20);
    const TBitmap& source = *sourcePtr;
    const auto none = [](TzkImageSettings&) {};
    {
        // Natural size: the pixels as they are.
        ImageEngine e;
        auto b = Render(e, zkRect(0, 0, 100, 100), source, none);
        ASSERT_EQ(b->Width(), 40);
        ASSERT_EQ(b->Height(), 20);
        EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf24bit);
        for (int y = 0; y < 20; y += 7) {
            for (int x = 0; x < 40; x += 9) {
                EXPECT_EQ(b->Pixel(x, y), source.Pixel(x, y));
            }
        }
    }
    {
        // Stretch without ckImageStretch: the image is scaled into the bitmap.
        ImageEngine e;
        auto b = Render(e, zkRect(0, 0, 80, 60), source,
                        [](TzkImageSettings& s) { s.SetStretch(true); });
        EXPECT_EQ(b->Width(), 80);
        EXPECT_EQ(b->Height(), 60);
    }
    {
        // Stretch with ckImageStretch: the image at its own size, the output scales.
        ImageEngine e;
        // The call replaces the set, so ckImage has to be named again next to the capability under
        // test.
        e.SetCapabilities({TzkCapabilityKind::ckImage, TzkCapabilityKind::ckImageStretch,
                           TzkCapabilityKind::ckImageFrame});
        auto b = Render(e, zkRect(0, 0, 80, 60), source,
                        [](TzkImageSettings& s) { s.SetStretch(true); });
        EXPECT_EQ(b->Width(), 40);
        EXPECT_EQ(b->Height(), 20);
    }
    {
        // Centred in a smaller rectangle: the middle of the image, one pixel per pixel.
        ImageEngine e;
        e.SetCapabilities({TzkCapabilityKind::ckImage, TzkCapabilityKind::ckImageFrame});
        auto b =
            Render(e, zkRect(0, 0, 20, 10), source, [](TzkImageSettings& s) { s.SetCenter(true); });
        ASSERT_EQ(b->Width(), 20);
        ASSERT_EQ(b->Height(), 10);
        // The offset is (40 - 20) / 2 = 10 across and (20 - 10) / 2 = 5 down, so the last pixel
        // (19, 9) comes from (29, 14).
        EXPECT_EQ(b->Pixel(0, 0), source.Pixel(10, 5));
        EXPECT_EQ(b->Pixel(19, 9), source.Pixel(29, 14));
    }
    {
        // Cropped in one direction, padded with the brush in the other: never distorted.
        ImageEngine e;
        e.SetCapabilities({TzkCapabilityKind::ckImage, TzkCapabilityKind::ckImageFrame});
        auto b = Render(e, zkRect(0, 0, 60, 10), source, none);
        ASSERT_EQ(b->Width(), 60);
        ASSERT_EQ(b->Height(), 10);
        // Of the 20 source rows the first 10 are kept, and columns 40 to 59 have no source and
        // take the brush colour.
        EXPECT_EQ(b->Pixel(39, 9), source.Pixel(39, 9));
        EXPECT_EQ(b->Pixel(40, 0), clRed);
    }
    {
        // Transparent: the image is ANDed onto the brush, whose colour becomes transparent.
        ImageEngine e;
        auto white = std::make_unique<TBitmap>(8, 8, TPixelFormat::pf24bit);
        white->Canvas().Brush().Color = clWhite;
        white->Canvas().FillRect(Rect(0, 0, 8, 8));
        // ANDed with red, white 0xFFFFFF leaves red and black leaves black, so this one pixel
        // remains visible in front of the transparent colour.
        white->SetPixel(3, 3, clBlack);
        auto b = Render(e, zkRect(0, 0, 8, 8), *white,
                        [](TzkImageSettings& s) { s.SetTransparent(true); });
        EXPECT_EQ(b->Pixel(0, 0), clRed);
        EXPECT_EQ(b->Pixel(3, 3), clBlack);
        EXPECT_TRUE(b->Transparent());
        EXPECT_EQ(b->TransparentColor(), clRed);
    }
    {
        // Pixel format of the settings.
        ImageEngine e;
        auto b = Render(e, zkRect(0, 0, 100, 100), *Jpeg(16, 16),
                        [](TzkImageSettings& s) { s.SetImagePixelFormat(TPixelFormat::pf1bit); });
        EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf1bit);
        EXPECT_EQ(b->Width(), 16);
    }
}

TEST(EngineImages, RenderingAJpegDecodesStraightIntoTheBitmap) {
    ImageEngine e;
    auto j = Jpeg(64, 48);
    auto b = Render(e, zkRect(0, 0, 64, 48), *j, [](TzkImageSettings&) {});
    TBitmap decoded;
    // The reference is the JPEG's own decoding. Rows must agree byte for byte, 64 * 3 = 192 bytes
    // each, so a conversion on the way that altered colours would show.
    j->DecodeTo(decoded);
    ASSERT_EQ(b->Width(), 64);
    ASSERT_EQ(b->Height(), 48);
    for (int y = 0; y < 48; ++y) {
        EXPECT_EQ(std::memcmp(b->ScanLine(y), decoded.ScanLine(y), 64 * 3), 0) << y;
    }
}

// A bitmap at its own size renders to the bytes of drawing it onto the brush in 24 bits and
// converting to the pixel format asked for, whichever way the engine takes: two-colour rows
// with set spare bits, a reversed palette, 24-bit rows, a transparent bitmap.
TEST(EngineImages, RenderingABitmapAtItsOwnSizeGivesTheBytesOfDrawingIt) {
    struct Case {
        const char* Name;
        TPixelFormat Source;
        std::vector<TColor> Palette;
        bool Transparent;
        TPixelFormat Format;
    };
    const Case cases[] = {
        {"black and white to 1 bit",
         TPixelFormat::pf1bit,
         {clBlack, clWhite},
         false,
         TPixelFormat::pf1bit},
        {"white and black to 1 bit",
         TPixelFormat::pf1bit,
         {clWhite, clBlack},
         false,
         TPixelFormat::pf1bit},
        {"black and white to 24 bits",
         TPixelFormat::pf1bit,
         {clBlack, clWhite},
         false,
         TPixelFormat::pf24bit},
        {"24 bits to 24 bits", TPixelFormat::pf24bit, {}, false, TPixelFormat::pf24bit},
        {"24 bits to 1 bit", TPixelFormat::pf24bit, {}, false, TPixelFormat::pf1bit},
        {"transparent 24 bits", TPixelFormat::pf24bit, {}, true, TPixelFormat::pf24bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap source;
        source.Assign(*Pattern(77, 41));
        source.SetPixelFormat(c.Source);
        if (c.Source == TPixelFormat::pf1bit) {
            // Only the palette is replaced and the bits stay, so the reversed order inverts the
            // picture. An engine that copied the bits without looking at the palette would fail
            // here.
            source.Palette() = c.Palette;
            for (int y = 0; y < source.Height(); ++y) {
                // 77 pixels at one bit take 9 whole bytes and 5 bits of the tenth. Filling from
                // byte 9 therefore sets pixels 72 to 76 as well as the 3 spare bits and any
                // padding. It is done before `expected` is drawn, so both sides start from the
                // same pixels.
                std::memset(source.ScanLine(y) + 9, 0xFF, source.Stride() - 9); // spare bits set
            }
        }
        source.SetTransparent(c.Transparent);
        // The slow way to the same result: fill with the brush colour, draw the source over it in
        // 24 bits, convert last.
        TBitmap expected(77, 41, TPixelFormat::pf24bit);
        expected.Canvas().Brush().Color = clRed;
        expected.Canvas().FillRect(Rect(0, 0, 77, 41));
        expected.Canvas().Draw(0, 0, source);
        expected.SetPixelFormat(c.Format);

        ImageEngine e;
        auto b = Render(e, zkRect(0, 0, 77, 41), source,
                        [&](TzkImageSettings& s) { s.SetImagePixelFormat(c.Format); });
        ASSERT_EQ(b->PixelFormat(), c.Format);
        ASSERT_EQ(b->Width(), 77);
        ASSERT_EQ(b->Height(), 41);
        // Rows are compared over the full stride, spare bits and padding included, so the strides
        // have to agree before memcmp is given that length.
        ASSERT_EQ(b->Stride(), expected.Stride());
        EXPECT_EQ(b->Palette(), expected.Palette());
        // Holds for the transparent source as well: the result is marked transparent by the item's
        // settings, not by the bitmap drawn.
        EXPECT_FALSE(b->Transparent());
        for (int y = 0; y < 41; ++y) {
            EXPECT_EQ(std::memcmp(b->ScanLine(y), expected.ScanLine(y), b->Stride()), 0) << y;
        }
    }
}

TEST(EngineImages, BitmapSizesAreCheckedBeforeAllocation) {
    ImageEngine e;
    // The limit is static and shared by the whole test program, so it is saved here and put back
    // before the next check.
    const std::uint64_t old = TBitmap::MaxPixels();
    // The 4 x 4 source passes this limit; the stretched result of 2000 x 2000, four million
    // pixels, does not.
    TBitmap::SetMaxPixels(1000);
    EXPECT_THROW(Render(e, zkRect(0, 0, 2000, 2000), *Pattern(4, 4),
                        [](TzkImageSettings& s) { s.SetStretch(true); }),
                 EOutOfResources);
    TBitmap::SetMaxPixels(old);
    ImageEngine e2;
    // A width of 5e9 does not fit a 32-bit int, whose largest value is 2147483647. It has to end
    // in the same exception under the normal limit too, not in a wrapped size.
    EXPECT_THROW(Render(e2, zkRect(0, 0, 5e9, 10), *Pattern(4, 4),
                        [](TzkImageSettings& s) { s.SetAutoSize(false), s.SetStretch(true); }),
                 EOutOfResources);
}

TEST(EngineImages, JpegStreamOfABitmap) {
    ImageEngine e;
    auto onePtr = Pattern(5, 1);
    // Taken by reference because the call changes the caller's bitmap, as the checks on its height
    // show.
    TBitmap& one = *onePtr;
    const TColor first = one.Pixel(0, 0);
    auto s = e.GetBitmapAsJPGGIFStream(one, false, 100);
    // The stream is returned positioned at its end, so a caller that wants to read from it has to
    // go back first; ReadJPEGInfo works on the memory and is not affected.
    EXPECT_EQ(s->Position(), s->Size());
    const TzkJPEGInfo info = ReadJPEGInfo(s->Memory(), s->Data().size());
    EXPECT_EQ(info.Width, 5);
    EXPECT_EQ(info.Height, 2); // one row is made two
    EXPECT_EQ(one.Height(), 2);
    // The added row repeats the first one, so the picture looks the same, only taller.
    EXPECT_EQ(one.Pixel(0, 1), first);
    auto bigPtr = Pattern(30, 20);
    TBitmap& big = *bigPtr;
    auto q100 = e.GetBitmapAsJPGGIFStream(big, true, 100);
    auto q10 = e.GetBitmapAsJPGGIFStream(big, true, 10);
    EXPECT_GT(q100->Size(), q10->Size());
}

TEST(EngineImages, OutputFormatIsCheckedByTheEngine) {
    ImageEngine e;
    e.Refused = static_cast<int>(TzkOutputImageFormat::ifGIF);
    // An accepted format comes first, so that the refused one has a previous value it must leave
    // in place.
    e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
    try {
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifGIF);
        FAIL() << "no error";
    } catch (const ExInvalidImageFormat& error) {
        EXPECT_EQ(error.Message(), "Invalid Image Format");
    }
    EXPECT_EQ(e.ImageSettings().OutputImageFormat(), TzkOutputImageFormat::ifBMP);
    TzkImageSettings loose; // no parent: not checked
    loose.SetOutputImageFormat(TzkOutputImageFormat::ifGIF);
    loose.SetStretch(true);
    // The refused format makes the whole assignment fail: stretch, which is valid by itself, is
    // not taken over either.
    EXPECT_THROW(e.SetImageSettings(loose), ExInvalidImageFormat);
    EXPECT_FALSE(e.ImageSettings().Stretch());
    // Valid qualities run from 1 to 100, and a value just outside either end raises an error and
    // leaves the quality as it was.
    EXPECT_THROW(e.ImageSettings().SetJPEGQuality(0), ERangeError);
    EXPECT_THROW(e.ImageSettings().SetJPEGQuality(101), ERangeError);
    EXPECT_EQ(e.ImageSettings().JPEGQuality(), 100);
}

TEST(EngineImages, SavedStatesAndTheDocumentEndRestoreImageSettings) {
    ImageEngine e;
    e.BeginDoc();
    e.ImageSettings().SetInclination(30);
    const int state = e.SaveEngineState();
    e.ImageSettings().SetInclination(45);
    e.RestoreEngineState(state);
    EXPECT_EQ(e.ImageSettings().Inclination(), 30);
    e.EndDoc();
    // The inclination was set after BeginDoc, so the end of the document takes it back to the
    // value from before, 0.
    EXPECT_EQ(e.ImageSettings().Inclination(), 0);
}

TEST(EngineImages, FrameMarginIsKeptInNativeUnits) {
    ImageEngine e;
    e.SetMeasurementUnit(TzkUnitType::muInches);
    e.Frame().SetInternalMargin(zkRect(1, 0.5, 0, 2));
    // At 96 pixels per inch, margins of 1, 0.5 and 2 inches are stored as 96, 48 and 192.
    EXPECT_EQ(e.Frame().NativeInternalMargin(), zkRect(96, 48, 0, 192));
    EXPECT_EQ(e.Frame().InternalMargin(), zkRect(1, 0.5, 0, 2));
    TzkFrame copy;
    copy.Assign(e.Frame());
    // The copy belongs to no engine and so has no unit to convert to; it reports the stored native
    // values.
    EXPECT_EQ(copy.InternalMargin(), zkRect(96, 48, 0, 192));
    EXPECT_TRUE(copy.IsLeft() && copy.IsRight() && copy.IsTop() && copy.IsBottom());
}

struct SeenFax {
    std::vector<std::uint8_t> Bytes;
    int ImageWidth = 0, ImageHeight = 0;
    bool BlackIs1 = false;
    double X = 0, Y = 0, Width = 0, Height = 0;
    int Index = -1;
};

/// DrawCCITTDirect: fax data recorded unchanged as an item of its own kind and replayed to
/// EncodeCCITTStream, never to the JPEG hook.
class FaxEngine : public ImageEngine {
public:
    std::vector<SeenFax> Faxes;

    void EncodeCCITTStream(TzkCCITTStream& item) override {
        // The braces fill SeenFax by position, so this list must keep the order of its fields.
        Faxes.push_back({item.Stream().Data(), item.ImageWidth(), item.ImageHeight(),
                         item.BlackIs1(), item.X(), item.Y(), item.Width(), item.Height(),
                         item.IndexNo()});
    }
};

TEST(DrawCCITTDirect, RecordsTheBytesAndReplaysThemToTheFaxHook) {
    FaxEngine e;
    // The engine passes the data on without decoding it, so the test needs only bytes it can
    // recognise again.
    const std::vector<std::uint8_t> data = {0x26, 0xA0, 0x00, 0x10, 0x01};
    TMemoryStream stream(data);
    stream.SetPosition(3); // read from the start whatever the position
    // Returns without an exception and stores nothing, so the first call after BeginDoc still gets
    // index 0.
    e.DrawCCITTDirect(zkRect(0, 0, 10, 10), 5, 5, stream, false); // not started: nothing
    e.BeginDoc();
    // The size is recorded as the caller gives it, where a direct JPEG is measured from its own
    // header. That is why a zero or negative dimension is refused further down.
    e.DrawCCITTDirect(zkRect(5, 6, 105, 56), 1728, 2200, stream, true);
    e.DrawCCITTDirect(zkRect(0, 0, 8, 9), 8, 9, stream, false);
    TMemoryStream empty;
    EXPECT_THROW(e.DrawCCITTDirect(zkRect(0, 0, 10, 10), 10, 10, empty, false),
                 ExInvalidImageFormat);
    EXPECT_THROW(e.DrawCCITTDirect(zkRect(0, 0, 10, 10), 0, 10, stream, false),
                 ExInvalidImageFormat);
    EXPECT_THROW(e.DrawCCITTDirect(zkRect(0, 0, 10, 10), 10, -1, stream, false),
                 ExInvalidImageFormat);
    ASSERT_EQ(e.FImageResourceList.size(), 2u);
    EXPECT_TRUE(e.FImageResourceList[0].IsJpegDirect()); // a direct stream, freed per page
    e.EndDoc();

    // Fax items must not reach the picture hooks as well, or an output would draw them twice.
    EXPECT_TRUE(e.Seen.empty());
    ASSERT_EQ(e.Faxes.size(), 2u);
    EXPECT_EQ(e.Faxes[0].Bytes, data);
    EXPECT_EQ(e.Faxes[0].ImageWidth, 1728);
    EXPECT_EQ(e.Faxes[0].ImageHeight, 2200);
    EXPECT_TRUE(e.Faxes[0].BlackIs1);
    EXPECT_EQ(e.Faxes[0].X, 5);
    EXPECT_EQ(e.Faxes[0].Y, 6);
    EXPECT_EQ(e.Faxes[0].Width, 100);
    EXPECT_EQ(e.Faxes[0].Height, 50);
    EXPECT_EQ(e.Faxes[0].Index, 0);
    EXPECT_FALSE(e.Faxes[1].BlackIs1);
    EXPECT_EQ(e.Faxes[1].Index, 1);
}

} // namespace
} // namespace pressglint
