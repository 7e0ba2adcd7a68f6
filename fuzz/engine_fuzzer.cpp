// Fuzz target: the document engine and the PDF writer driven through their public calls in
// random order with random values: documents, pages, bands, saved states, the page filter,
// units and paper, images of every kind (bitmaps, JPEG, resources, JPEG-direct and fax-direct
// streams), shapes, pens and brushes, text (positioned, clipped, vertical, boxes, markup,
// paragraphs over pages, placeholders), compression and viewer preferences, abort requests.
// Checks:
//  - every error is a Pressglint error and leaves the engine in a usable state;
//  - every finished document passes the structural check (fuzz/PdfStructure.h) and, without a
//    page filter, has one page per page begun;
//  - with file output, a document that fails or is abandoned leaves no file of its own behind
//    and what was at the target before (nothing, an older file, an earlier document) intact.
#include "engine/zkCstDocEng.h"
#include "engine/zkTextItems.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PdfStructure.h"
#include "pdf/zkCCITT.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Streams.h"
#include "platform/os/Shell.h"

#include <dirent.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

constexpr int CMaxOperations = 100;

std::string ReadFile(const std::string& path, bool& exists) {
    std::optional<std::string> content = fuzz::ReadWholeFile(path);
    exists = content.has_value();
    return content ? std::move(*content) : std::string();
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

void ClearDir(const fuzz::ScratchDir& dir) {
    for (const auto& n : ListDir(dir.Path())) {
        std::remove(dir.File(n).c_str());
    }
}

/// A small bitmap of a random size and format, with pixels from the input.
std::unique_ptr<TBitmap> MakeBitmap(fuzz::TFuzzInput& in) {
    static const TPixelFormat formats[] = {
        TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit, TPixelFormat::pf15bit,
        TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit};
    const int w = static_cast<int>(in.Pick(41));
    const int h = static_cast<int>(in.Pick(41));
    auto bmp = std::make_unique<TBitmap>(w, h, formats[in.Pick(7)]);
    const std::uint8_t seed = in.Byte();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp->ScanLine(y);
        for (std::size_t i = 0; i < bmp->Stride(); ++i) {
            row[i] = static_cast<std::uint8_t>(seed * (i + 1) + y * 31);
        }
    }
    if (in.Pick(4) == 0) {
        bmp->SetTransparent(true);
        bmp->SetTransparentColor(static_cast<TColor>(in.Word() | (in.Word() << 16)));
    }
    return bmp;
}

std::string Printable(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(0x21 + static_cast<unsigned char>(c) % 94);
    }
    return text;
}

TColor MakeColor(fuzz::TFuzzInput& in) {
    switch (in.Pick(4)) {
    case 0:
        return clNone;
    case 1:
        return static_cast<TColor>(0xFF000000u | in.Pick(40)); // a system colour
    default:
        return static_cast<TColor>(in.Word() | ((in.Word() & 0xFF) << 16));
    }
}

TzkRect MakeRect(fuzz::TFuzzInput& in) {
    TzkRect r;
    r.Left = in.Number();
    r.Top = in.Number();
    r.Right = in.Number();
    r.Bottom = in.Number();
    return r;
}

/// A memory stream that refuses writes beyond `limit` bytes, as a full disk would.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(std::int64_t limit) : FLimit(limit) {}
    void Write(const void* buffer, std::size_t count) override {
        if (static_cast<std::uint64_t>(Position()) + count > static_cast<std::uint64_t>(FLimit)) {
            FRefused = true;
            throw EStreamError("Stream write error: the disk is full");
        }
        TMemoryStream::Write(buffer, count);
    }
    bool Refused() const { return FRefused; }

private:
    std::int64_t FLimit;
    bool FRefused = false;
};

/// One run of the engine over an input.
class TSession {
public:
    TSession(fuzz::TFuzzInput& in, const fuzz::ScratchDir& dir) : In(in), Dir(dir) {}

    void Run() {
        FileOutput = In.Pick(4) == 0;
        Target = Dir.File("out.pdf");
        if (FileOutput && In.Bool()) {
            // An older file at the target, which no failed document may touch.
            std::ofstream(Target, std::ios::binary) << "older file, not a PDF\n";
            Expected = "older file, not a PDF\n";
        }
        Engine = std::make_unique<TzkPDFEngine>();
        Engine->Preferences().SetShowSetupDialog(false);
        Engine->Preferences().SetOpenAfterCreate(false);
        Engine->SetFileName(Dir.File(In.Bool() ? "out" : "out.PDF"));
        Engine->Preferences().SetOutputToUserStream(!FileOutput);
        // Shared settings that an engine joins copy their preferences into it.
        Shared.Preferences().SetShowSetupDialog(false);
        Shared.Preferences().SetOpenAfterCreate(false);
        Shared.Preferences().SetOutputToUserStream(!FileOutput);
        if (In.Bool()) {
            Engine->OnErrorMessage = [](TzkCustomDocumentEngine&, const Exception&) {};
        }
        for (int i = 0; i < CMaxOperations && !In.AtEnd(); ++i) {
            Step();
            CheckConsistent();
        }
        if (Engine->IsDocumentStarted() && In.Bool()) {
            Lifecycle([&] { Engine->EndDoc(); });
        }
        const bool wasStarted = Engine->IsDocumentStarted();
        Engine.reset(); // destroying a started engine abandons its document
        if (wasStarted) {
            DocumentGone(false);
        }
        CheckFiles();
    }

private:
    void CheckConsistent() {
        if (!Engine->IsDocumentStarted()) {
            FUZZ_CHECK(Engine->EngineStatus() != TzkEngineStatus::esStarted,
                       "a stopped engine says it is started");
        }
    }

    /// Output files: only the target, holding what it should.
    void CheckFiles() {
        if (!FileOutput) {
            return;
        }
        for (const auto& n : ListDir(Dir.Path())) {
            FUZZ_CHECK(n == "out.pdf", "a stray file is left: " + n);
        }
        bool exists = false;
        const std::string now = ReadFile(Target, exists);
        FUZZ_CHECK(exists == Expected.has_value(),
                   exists ? "a file appeared at the target" : "the target file disappeared");
        if (exists) {
            FUZZ_CHECK(now == *Expected, "the target file changed");
        }
    }

    /// A document ended: successfully (its output must be a sound PDF) or not.
    void DocumentGone(bool finished) {
        if (!finished) {
            CheckFiles();
            return;
        }
        std::string pdf;
        if (FileOutput) {
            bool exists = false;
            pdf = ReadFile(Target, exists);
            FUZZ_CHECK(exists, "a finished document left no file");
        } else {
            pdf.assign(reinterpret_cast<const char*>(Stream->Memory()),
                       static_cast<std::size_t>(Stream->Size()));
        }
        const fuzz::TPdfStructure s = fuzz::CheckPdfStructure(pdf);
        if (!s.Ok()) {
            const std::string keep = Dir.Path() + ".failed.pdf";
            std::ofstream(keep, std::ios::binary) << pdf;
            fuzz::Fail(__FILE__, __LINE__, s.Error + " (the file is kept as " + keep + ")");
        }
        if (!FilterUsed) {
            FUZZ_CHECK(s.Pages == PagesBegun, std::to_string(PagesBegun) + " pages begun, " +
                                                  std::to_string(s.Pages) + " in the file");
        }
        if (FileOutput) {
            Expected = pdf;
            CheckFiles();
            const std::string complaint = fuzz::QpdfComplaint(Target, Password);
            FUZZ_CHECK(complaint.empty(), complaint);
        } else {
            const std::string complaint = fuzz::QpdfComplaintAbout(pdf, Password);
            FUZZ_CHECK(complaint.empty(), complaint);
        }
    }

    /// Runs a call that may begin, continue or end a document and follows what happened.
    template <typename F> void Lifecycle(F call, bool begins = false) {
        const bool before = Engine->IsDocumentStarted();
        bool failed = false;
        try {
            call();
        } catch (const Exception&) {
            failed = true;
        }
        const bool after = Engine->IsDocumentStarted();
        if (before && !after) {
            const bool finished = !failed && Engine->EngineStatus() == TzkEngineStatus::esFinished;
            FUZZ_CHECK(!(finished && !FileOutput && Stream->Refused()),
                       "a document whose output stream refused bytes was reported finished");
            DocumentGone(finished);
        } else if (!before && !after && failed) {
            DocumentGone(false); // BeginDoc failed
        } else if (!before && !after && begins) {
            // Begun and ended inside BeginDoc (an event of it ended the document).
            DocumentGone(Engine->EngineStatus() == TzkEngineStatus::esFinished);
        } else if (failed && after) {
            // An error that leaves the document started (a drawing error) must not have
            // touched the files yet.
            CheckFiles();
        }
    }

    /// An event handler that calls back into the engine (a few times at most): requests an
    /// abort, begins a page, ends the document, draws, opens a band or saves a state.
    void SetEventHandler(TzkPDFEngine& e) {
        const unsigned which = In.Pick(8), action = In.Pick(6);
        auto budget = std::make_shared<int>(1 + static_cast<int>(In.Pick(3)));
        if (action == 1 || action == 2) {
            FilterUsed = true; // pages begun and ended behind our back: counts are not known
            Reentrant = true;
        }
        TzkNotifyEvent handler = [action, budget](TzkCustomDocumentEngine& en) {
            if (*budget <= 0) {
                return;
            }
            --*budget;
            switch (action) {
            case 0:
                en.SetAbortCreation(true);
                break;
            case 1:
                en.NewPage();
                break;
            case 2:
                en.EndDoc();
                break;
            case 3:
                en.Line(0, 0, 30, 20);
                break;
            case 4:
                en.BeginHeader();
                en.Rectangle(1, 1, 5, 5, true);
                en.EndHeader();
                break;
            default:
                en.SaveEngineState();
                break;
            }
        };
        TzkNotifyEvent* events[] = {&e.OnBeforeBeginDoc, &e.OnAfterBeginDoc,   &e.OnBeforeEndDoc,
                                    &e.OnAfterEndDoc,    &e.OnBeforeBeginPage, &e.OnAfterBeginPage,
                                    &e.OnBeforeEndPage,  &e.OnAfterEndPage};
        *events[which] = In.Pick(4) == 0 ? TzkNotifyEvent() : handler;
    }

    /// Up to `maxBytes` / 2 UTF-16 units from the input (any values, lone surrogates too).
    std::u16string Text16(unsigned maxBytes) {
        std::u16string text;
        const std::string raw = In.Bytes(In.Pick(maxBytes));
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(raw[i]) |
                                                 (static_cast<std::uint8_t>(raw[i + 1]) << 8)));
        }
        return text;
    }
    /// Words, line breaks, markup tags, escapes and placeholders in random order.
    std::u16string MarkupText() {
        static const char16_t* pieces[] = {u"word ",
                                           u"longerword",
                                           u"  ",
                                           u"\r\n",
                                           u"\r",
                                           u"\n",
                                           u"<B>",
                                           u"</b>",
                                           u"<i>",
                                           u"<U>",
                                           u"</S>",
                                           u"<x y>",
                                           u"/<",
                                           u"//",
                                           u"/",
                                           u"<",
                                           u">",
                                           u"<%Pg#%>",
                                           u"<%PgCnt%>",
                                           u"<%Title%>",
                                           u"<%ShortDate%>",
                                           u"<%user%>",
                                           u"<%",
                                           u"%>",
                                           u"www.a.b",
                                           u"x@y.z",
                                           u"c:\\d\\e.f",
                                           u"\u05D0\u05D1 12",
                                           u"\U0001F600",
                                           u"\t"};
        std::u16string text;
        const unsigned n = In.Pick(40);
        for (unsigned i = 0; i < n; ++i) {
            text += pieces[In.Pick(30)];
        }
        return text;
    }

    void Guard(const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception&) {
        }
    }

    void BeginDocument() {
        if (!Engine->IsDocumentStarted()) {
            // Now and then the caller's stream fills up part way (a full disk).
            Stream = std::make_unique<TLimitedStream>(
                In.Pick(8) == 0 ? 17 + In.Word() * 4 : std::numeric_limits<std::int64_t>::max());
            Engine->SetUserStream(Stream.get());
            FilterUsed = !Engine->PagesToRender().empty() || Reentrant;
            const TzkPDFEncryptionSettings& enc = Engine->Encryption();
            Password = enc.Enabled() ? enc.UserPassword() : std::string();
        }
        const bool before = Engine->IsDocumentStarted();
        Lifecycle([&] { Engine->BeginDoc(); }, true);
        if (!before && Engine->IsDocumentStarted()) {
            PagesBegun = 1;
        }
    }

    void Step() {
        TzkPDFEngine& e = *Engine;
        const unsigned op = In.Pick(52);
        if (Trace) {
            std::fprintf(stderr, "op %u (started %d, page %d of %d, status %d)\n", op,
                         e.IsDocumentStarted(), e.CurrentPage(), e.PageCount(),
                         static_cast<int>(e.EngineStatus()));
        }
        switch (op) {
        case 0:
        case 1:
            BeginDocument();
            break;
        case 2:
        case 3: {
            const bool started = e.IsDocumentStarted();
            const bool abort = e.AbortCreation();
            Lifecycle([&] { e.NewPage(); });
            if (started && !abort && e.IsDocumentStarted()) {
                ++PagesBegun;
            }
            break;
        }
        case 4:
            Lifecycle([&] { e.EndDoc(); });
            break;
        case 5:
            Guard([&] { e.SetWorkingPage(static_cast<int>(In.Pick(8)) - 1); });
            break;
        case 6: {
            using Band = void (TzkCustomDocumentEngine::*)();
            static const Band bands[] = {
                &TzkCustomDocumentEngine::BeginHeader,    &TzkCustomDocumentEngine::EndHeader,
                &TzkCustomDocumentEngine::ClearHeader,    &TzkCustomDocumentEngine::BeginFooter,
                &TzkCustomDocumentEngine::EndFooter,      &TzkCustomDocumentEngine::ClearFooter,
                &TzkCustomDocumentEngine::BeginWaterMark, &TzkCustomDocumentEngine::EndWaterMark,
                &TzkCustomDocumentEngine::ClearWaterMark, &TzkCustomDocumentEngine::BeginStamp,
                &TzkCustomDocumentEngine::EndStamp,       &TzkCustomDocumentEngine::ClearStamp};
            const Band band = bands[In.Pick(12)];
            Guard([&] { (e.*band)(); });
            break;
        }
        case 7:
            Guard([&] { e.SaveEngineState(); });
            break;
        case 8:
            Guard([&] { e.RestoreEngineState(static_cast<int>(In.Pick(6)) - 2); });
            break;
        case 9:
            Guard([&] { e.ClearEngineStates(); });
            break;
        case 10:
            e.SetMeasurementUnit(static_cast<TzkUnitType>(In.Pick(5)));
            break;
        case 11:
            Guard([&] {
                e.Page().SetPaperSize(static_cast<TzkPaperSize>(In.Pick(CPaperSizeCount + 1)));
            });
            break;
        case 12:
            e.Page().SetWidth(In.Number());
            e.Page().SetHeight(In.Number());
            break;
        case 13:
            switch (In.Pick(6)) {
            case 0:
                e.Page().SetLeftMargin(In.Number());
                break;
            case 1:
                e.Page().SetTopMargin(In.Number());
                break;
            case 2:
                e.Page().SetRightMargin(In.Number());
                break;
            case 3:
                e.Page().SetBottomMargin(In.Number());
                break;
            case 4:
                e.Page().SetHeaderHeight(In.Number());
                break;
            default:
                e.Page().SetFooterHeight(In.Number());
                break;
            }
            break;
        case 14:
            e.Page().SetOrientation(static_cast<TzkPageOrientation>(In.Pick(2)));
            break;
        case 15: {
            static const char* filters[] = {"",  "1", "2-3", "1,3", "2 4-9",       "0",
                                            "-", "x", "3-1", "1-",  "99999999999", ", ,"};
            const std::string f = filters[In.Pick(12)];
            e.SetPagesToRender(f);
            if (!f.empty() && e.IsDocumentStarted()) {
                FilterUsed = true;
            }
            break;
        }
        case 16:
            e.SetAbortCreation(In.Bool());
            break;
        case 17:
            e.Preferences().SetProcessAfterEachPage(In.Bool());
            break;
        case 18: {
            TzkItemsToRender items;
            if (In.Bool())
                items.Include(TzkItemsToRenderKind::irImage);
            if (In.Bool())
                items.Include(TzkItemsToRenderKind::irShape);
            if (In.Bool())
                items.Include(TzkItemsToRenderKind::irText);
            e.SetItemsToRender(items);
            break;
        }
        case 19: {
            auto bmp = MakeBitmap(In);
            const double x = In.Number(), y = In.Number();
            Guard([&] { e.DrawImage(x, y, *bmp); });
            break;
        }
        case 20: {
            auto bmp = MakeBitmap(In);
            const TzkRect r = MakeRect(In);
            if (In.Bool()) {
                Guard([&] { e.DrawImage(r, *bmp); });
            } else {
                TJPEGImage jpeg;
                Guard([&] {
                    jpeg.SetGrayscale(In.Bool());
                    jpeg.SetCompressionQuality(1 + static_cast<int>(In.Pick(100)));
                    jpeg.EncodeFrom(*bmp);
                });
                Guard([&] { e.DrawImage(r, jpeg); });
            }
            break;
        }
        case 21: {
            auto bmp = MakeBitmap(In);
            Guard([&] {
                const int index = e.AddImageAsResource(*bmp, In.Bool());
                if (index >= 0) {
                    Resources.push_back(index);
                }
            });
            break;
        }
        case 22: {
            const TzkRect r = MakeRect(In);
            const int index = Resources.empty() || In.Pick(5) == 0
                                  ? static_cast<int>(In.Pick(6)) - 1
                                  : Resources[In.Pick(static_cast<unsigned>(Resources.size()))];
            Guard([&] { e.DrawImage(r, index); });
            break;
        }
        case 23: {
            // JPEG-direct: our own JPEG, one with a changed byte, or arbitrary bytes.
            const TzkRect r = MakeRect(In);
            std::vector<std::uint8_t> bytes;
            if (In.Pick(3) != 0) {
                auto bmp = MakeBitmap(In);
                TJPEGImage jpeg;
                Guard([&] {
                    jpeg.SetGrayscale(In.Bool());
                    jpeg.EncodeFrom(*bmp);
                });
                bytes = jpeg.Data();
                if (!bytes.empty() && In.Bool()) {
                    bytes[In.Word() % bytes.size()] = In.Byte();
                }
            } else {
                const std::string raw = In.Bytes(In.Pick(64));
                bytes.assign(raw.begin(), raw.end());
            }
            TMemoryStream stream(bytes);
            Guard([&] {
                e.DrawJPEGDirect(r, static_cast<int>(In.Pick(50)), static_cast<int>(In.Pick(50)),
                                 stream);
            });
            break;
        }
        case 24: {
            // Fax-direct: Group 4 data of a random picture (its size given right or wrong) or
            // arbitrary bytes.
            const TzkRect r = MakeRect(In);
            int w = static_cast<int>(In.Pick(60)), h = static_cast<int>(In.Pick(30));
            std::vector<std::uint8_t> bytes;
            if (In.Bool()) {
                std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h);
                for (auto& b : rows) {
                    b = In.Byte() & 1;
                }
                bytes = EncodeCCITT(BilevelRowsFromMemory(rows.data(), static_cast<std::size_t>(w),
                                                          w, h, TzkBilevelRowFormat::brBytes),
                                    TzkCCITTCoding::ccGroup4);
                if (In.Pick(4) == 0) {
                    w += static_cast<int>(In.Pick(5)) - 2;
                }
            } else {
                const std::string raw = In.Bytes(In.Pick(64));
                bytes.assign(raw.begin(), raw.end());
            }
            TMemoryStream stream(bytes);
            const bool blackIs1 = In.Bool();
            Guard([&] { e.DrawCCITTDirect(r, w, h, stream, blackIs1); });
            break;
        }
        case 25:
            Guard([&] {
                static const TzkOutputImageFormat formats[] = {
                    TzkOutputImageFormat::ifBMP,      TzkOutputImageFormat::ifJPEG,
                    TzkOutputImageFormat::ifGIF,      TzkOutputImageFormat::ifPNG,
                    TzkOutputImageFormat::ifMetafile, TzkOutputImageFormat::ifCCITT3,
                    TzkOutputImageFormat::ifCCITT4};
                e.ImageSettings().SetOutputImageFormat(formats[In.Pick(7)]);
            });
            break;
        case 26: {
            TzkImageSettings& s = e.ImageSettings();
            switch (In.Pick(10)) {
            case 0:
                s.SetCenter(In.Bool());
                break;
            case 1:
                s.SetAutoSize(In.Bool());
                break;
            case 2:
                s.SetStretch(In.Bool());
                break;
            case 3:
                s.SetTransparent(In.Bool());
                break;
            case 4:
                s.SetKeepAspectRatio(In.Bool());
                break;
            case 5:
                s.SetInclination(static_cast<std::int32_t>(In.Word()) - 400);
                break;
            case 6:
                s.SetIsFrame(In.Bool());
                break;
            case 7:
                Guard([&] { s.SetJPEGQuality(static_cast<int>(In.Pick(110)) - 5); });
                break;
            case 8: {
                // The pixel format images are stored in (gray bitmaps keep one sample a pixel
                // in pf8bit).
                static const TPixelFormat formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf8bit,
                                                       TPixelFormat::pf24bit};
                s.SetImagePixelFormat(formats[In.Pick(3)]);
                break;
            }
            default:
                s.SetSourceDPI(static_cast<std::int32_t>(In.Word() % 1300) - 2);
                break;
            }
            break;
        }
        case 27:
        case 28:
        case 29: {
            const double a = In.Number(), b = In.Number(), c = In.Number(), d = In.Number();
            const bool fill = In.Bool();
            switch (In.Pick(4)) {
            case 0:
                Guard([&] { e.Line(a, b, c, d); });
                break;
            case 1:
                Guard([&] { e.Rectangle(a, b, c, d, fill); });
                break;
            case 2:
                Guard([&] { e.Ellipse(a, b, c, d, fill); });
                break;
            default: {
                const double x3 = In.Number(), y3 = In.Number();
                Guard([&] { e.RoundRect(a, b, c, d, x3, y3, fill); });
                break;
            }
            }
            break;
        }
        case 30: {
            std::array<double, 8> v{};
            for (auto& x : v) {
                x = In.Number();
            }
            const bool fill = In.Bool();
            switch (In.Pick(3)) {
            case 0:
                Guard([&] { e.Arc(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); });
                break;
            case 1:
                Guard([&] { e.Pie(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], fill); });
                break;
            default:
                Guard([&] { e.Chord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], fill); });
                break;
            }
            break;
        }
        case 31: {
            std::vector<TzkPoint> points(In.Pick(12));
            for (auto& p : points) {
                p = zkPoint(In.Number(), In.Number());
            }
            const int last = static_cast<int>(In.Pick(15)) - 2;
            const bool fill = In.Bool();
            switch (In.Pick(3)) {
            case 0:
                Guard([&] { e.Polygon(points, last, fill); });
                break;
            case 1:
                Guard([&] { e.PolyLine(points, last); });
                break;
            default:
                Guard([&] { e.PolyBezier(points, last); });
                break;
            }
            break;
        }
        case 32:
            e.Pen().Color = MakeColor(In);
            e.Pen().Width = static_cast<int>(In.Word() % 300) - 5;
            e.Pen().Style = static_cast<TPenStyle>(In.Pick(7));
            e.Pen().Mode = static_cast<TPenMode>(In.Pick(9));
            break;
        case 33:
            e.Brush().Color = MakeColor(In);
            e.Brush().Style = static_cast<TBrushStyle>(In.Pick(8));
            break;
        case 34:
            e.SetReferencePoint(static_cast<TzkReferencePoint>(In.Pick(3)));
            break;
        case 35:
            e.SetBackgroundColor(MakeColor(In));
            break;
        case 36: {
            TzkBorder& b = e.PageBorder();
            b.DrawLeft = In.Bool();
            b.DrawTop = In.Bool();
            b.DrawRight = In.Bool();
            b.DrawBottom = In.Bool();
            b.Width = static_cast<int>(In.Pick(20)) - 2;
            b.Color = MakeColor(In);
            b.Style = static_cast<TPenStyle>(In.Pick(7));
            break;
        }
        case 37: {
            auto c = std::make_unique<TzkCompression>();
            c->SetEnabled(In.Bool());
            c->SetLevel(static_cast<TzkCompressionLevel>(In.Pick(3)));
            e.SetCompression(In.Pick(5) == 0 ? nullptr : std::move(c));
            break;
        }
        case 38: {
            auto v = std::make_unique<TzkViewerPreferences>();
            v->SetPageLayout(static_cast<TzkPageLayout>(In.Pick(4)));
            v->SetPageMode(static_cast<TzkPageMode>(In.Pick(4)));
            v->SetHideToolBar(In.Bool());
            v->SetHideMenuBar(In.Bool());
            v->SetHideWindowUI(In.Bool());
            v->SetFitWindow(In.Bool());
            v->SetCenterWindow(In.Bool());
            v->SetNonFullScreenPageMode(static_cast<TzkNonFullScreenPageMode>(In.Pick(3)));
            if (In.Bool()) {
                auto p = std::make_unique<TzkPresentationMode>();
                p->SetDuration(static_cast<int>(In.Word()) - 100);
                p->SetTransitionEffect(static_cast<TzkTransitionEffect>(In.Pick(17)));
                v->SetPresentationMode(std::move(p));
            }
            e.SetViewerPreferences(In.Pick(5) == 0 ? nullptr : std::move(v));
            break;
        }
        case 39: {
            const std::u16string text = Text16(24);
            switch (In.Pick(5)) {
            case 0:
                e.DocInfo().SetTitle(text);
                break;
            case 1:
                e.DocInfo().SetAuthor(text);
                break;
            case 2:
                e.DocInfo().SetSubject(text);
                break;
            case 3:
                e.DocInfo().SetKeywords(text);
                break;
            default:
                e.DocInfo().SetCreator(text);
                break;
            }
            break;
        }
        case 40:
            e.SetInputXRes(static_cast<int>(In.Word() % 1300) - 2);
            e.SetInputYRes(static_cast<int>(In.Word() % 1300) - 2);
            break;
        case 41: {
            // Graphics the engine may refuse: empty ones and a metafile.
            const TzkRect r = MakeRect(In);
            switch (In.Pick(3)) {
            case 0:
                Guard([&] { e.DrawImage(r, TBitmap()); });
                break;
            case 1:
                Guard([&] { e.DrawImage(r, TJPEGImage()); });
                break;
            default: {
                TMetafile m;
                m.SetWidth(static_cast<int>(In.Pick(20)));
                m.SetHeight(static_cast<int>(In.Pick(20)));
                Guard([&] { e.DrawImage(r, m); });
                break;
            }
            }
            break;
        }
        case 42: {
            auto bmp = MakeBitmap(In);
            TPicture picture;
            picture.SetGraphic(In.Pick(4) == 0 ? nullptr : bmp.get());
            e.SetBackgroundImage(picture);
            e.SetBackgroundImageDisplayType(static_cast<TzkBackgroundDisplayType>(In.Pick(10)));
            break;
        }
        case 43:
            // The shared settings: join, change, leave.
            switch (In.Pick(4)) {
            case 0:
                e.SetSettings(&Shared);
                break;
            case 1:
                e.SetSettings(nullptr);
                break;
            case 2:
                Shared.SetMeasurementUnit(static_cast<TzkUnitType>(In.Pick(5)));
                Shared.Page().SetWidth(In.Number());
                break;
            default:
                Shared.Preferences().SetProcessAfterEachPage(In.Bool());
                break;
            }
            break;
        case 44: {
            auto f = std::make_unique<TzkPDFCustomDocInfo>(
                static_cast<TzkCustomDocInfoSchema>(In.Pick(6)), In.Bool() ? u"Name" : u"1bad:name",
                In.Bool() ? u"value <&>" : u"\u0001");
            Guard([&] { e.AddCustomDocInfo(std::move(f)); });
            break;
        }
        case 45: {
            if (In.Bool()) {
                TzkDocEventJSAction js;
                js.SetBeforeClose(In.Bool() ? u"app.alert('x');" : u"");
                js.SetAfterPrint(In.Bool() ? u"(\\)" : u"");
                e.SetDocEventJSAction(js);
            } else {
                SetEventHandler(e);
            }
            break;
        }
        case 46: {
            // A file name with an extension or none, or one in a directory that does not
            // exist; ignored while started.
            static const char* names[] = {"out.pdf", "out", "missing/out"};
            e.SetFileName(Dir.File(names[In.Pick(3)]));
            break;
        }
        case 48: {
            // Text calls: positioned, clipped, vertical, boxes, markup.
            const std::u16string text = In.Bool() ? Text16(48) : MarkupText();
            const double x = In.Number(), y = In.Number();
            const TzkRect r = MakeRect(In);
            const auto h = static_cast<TzkHAlignment>(In.Pick(5));
            const auto v = static_cast<TzkVAlignment>(In.Pick(3));
            switch (In.Pick(5)) {
            case 0:
                Guard([&] { e.TextOut(x, y, text); });
                break;
            case 1:
                Guard([&] { e.TextRect(r, x, y, text); });
                break;
            case 2:
                Guard([&] { e.TextOutV(x, y, text, In.Bool()); });
                break;
            case 3:
                Guard([&] { e.TextBox(r, text, h, v); });
                break;
            default:
                Guard([&] { e.HTMLTextOut(x, y, text); });
                break;
            }
            break;
        }
        case 49: {
            // Paragraphs: each call may begin pages of its own.
            const std::u16string text = In.Bool() ? Text16(400) : MarkupText();
            const unsigned which = In.Pick(3);
            const bool started = e.IsDocumentStarted();
            const int pages = e.PageCount();
            Lifecycle([&] {
                if (which == 0) {
                    e.BeginPara();
                } else if (which == 1) {
                    e.TextOut(text);
                } else {
                    e.EndPara();
                }
            });
            if (started && e.IsDocumentStarted()) {
                PagesBegun += e.PageCount() - pages;
            }
            break;
        }
        case 50: {
            // Text state: font, rotation, alignment, reading order, paragraph settings.
            e.Font().Size = static_cast<int>(In.Word() % 400) - 10;
            e.Font().Style = static_cast<TFontStyles>(In.Pick(16));
            static const char16_t* faces[] = {u"Arial",        u"Times New Roman", u"Courier New",
                                              u"No Such Face", u"DejaVu Sans",     u""};
            e.Font().Name = faces[In.Pick(6)];
            e.SetTextRotation(static_cast<std::int32_t>(In.Word()) - 30000);
            e.SetTextAlignment(static_cast<TzkHAlignment>(In.Pick(5)));
            e.SetBiDiMode(static_cast<TBiDiMode>(In.Pick(4)));
            TzkTextFormatting f;
            f.SetBeforeSpace(In.Number());
            f.SetLeftIndent(In.Number());
            f.SetRightIndent(In.Number());
            f.SetFirstLineIndent(In.Number());
            f.SetLineSpacing(In.Number());
            f.SetAlignment(static_cast<TzkHAlignment>(In.Pick(5)));
            e.SetTextFormatting(f);
            e.SetAutoPaginate(In.Pick(4) != 0);
            break;
        }
        case 51: {
            // Placeholders: a handler for user variables, the switch that turns them off.
            e.Preferences().SetCalculateVariables(In.Pick(4) != 0);
            const std::u16string value = In.Bool() ? u"<%x%>" : Text16(16);
            e.OnCalcVariables = [value](TzkCustomDocumentEngine&, const std::u16string&,
                                        std::u16string& out) { out = value; };
            break;
        }
        default:
            switch (In.Pick(4)) {
            case 0:
                e.Frame().SetIsLeft(In.Bool());
                e.Frame().SetInternalMargin(MakeRect(In));
                break;
            case 1: {
                // Encryption (applies to the next document); passwords of printable bytes, so
                // that qpdf can be handed them on its command line.
                auto enc = std::make_unique<TzkPDFEncryptionSettings>();
                enc->SetEnabled(In.Pick(3) != 0);
                enc->SetLevel(static_cast<TzkPDFEncryptionLevel>(In.Pick(4))); // RC4 40, 128, AES
                enc->SetOwnerPassword(Printable(In.Bytes(In.Pick(40))));
                enc->SetUserPassword(Printable(In.Bytes(In.Pick(40))));
                TzkUserPermissions permissions;
                const std::uint8_t bits = In.Byte();
                for (int b = 0; b < 8; ++b) {
                    if (bits & (1u << b)) {
                        permissions.Include(static_cast<TzkUserPermissionsType>(b));
                    }
                }
                enc->SetUserPermissions(permissions);
                e.SetEncryption(In.Pick(5) == 0 ? nullptr : std::move(enc));
                break;
            }
            case 2: {
                // Outline entries, to pages or to addresses, nested under earlier ones.
                const std::u16string title = In.Bool() ? u"Kapitel (1) \\ ä" : u"";
                const int parent = static_cast<int>(In.Pick(6)) - 1;
                if (In.Bool()) {
                    Guard([&] {
                        e.AddTOCItem(title, parent, static_cast<int>(In.Pick(6)), In.Number());
                    });
                } else {
                    Guard([&] { e.AddTOCItem(title, parent, "http://example.org/(x)"); });
                }
                break;
            }
            default: {
                // Thumbnails of pages, from a new graphic or a listed resource.
                const int page = static_cast<int>(In.Pick(6));
                if (In.Bool() || Resources.empty()) {
                    auto bmp = MakeBitmap(In);
                    Guard([&] { e.AddThumbnailImage(*bmp, page); });
                } else {
                    const int index = Resources[In.Pick(static_cast<unsigned>(Resources.size()))];
                    Guard([&] { e.AddThumbnailImage(index, page); });
                }
                break;
            }
            }
            break;
        }
    }

    fuzz::TFuzzInput& In;
    const fuzz::ScratchDir& Dir;
    TzkDocSettings Shared; // outlives the engine (declared first)
    std::unique_ptr<TzkPDFEngine> Engine;
    std::unique_ptr<TLimitedStream> Stream;
    bool FileOutput = false;
    std::string Target;
    std::optional<std::string> Expected; ///< what the target file must hold
    int PagesBegun = 0;
    std::string Password; ///< the user password of the current document
    bool FilterUsed = false;
    bool Reentrant = false; ///< an event handler begins or ends pages or documents
    std::vector<int> Resources;
    const bool Trace = std::getenv("PRESSGLINT_FUZZ_TRACE") != nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TBitmap::SetMaxPixels(std::uint64_t{1} << 18);
    SetDocumentOpener([](const std::string&, const std::string&) {
        fuzz::Fail(__FILE__, __LINE__, "a document was handed to the shell");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir dir;
    ClearDir(dir);
    fuzz::TFuzzInput in(data, size);
    TSession(in, dir).Run();
    return 0;
}
