// The recognition service over libtesseract's C++ API: frames handed over as raw pixels
// (SetImage), read back through the result iterator.
#include "platform/ocr/Recognition.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pressglint {

namespace {

/// An API with the recogniser's messages (resolution estimates, diacritics found, ...) kept
/// off standard error: they are not the converter's to show.
void Quiet(tesseract::TessBaseAPI& api) {
    api.SetVariable("debug_file", "/dev/null");
}

/// The languages listed in the model directory (the osd model among them), read once.
const std::vector<std::string>& ModelNames() {
    static const std::vector<std::string> names = [] {
        tesseract::TessBaseAPI api;
        Quiet(api);
        // Init sets the model directory even when the language does not load; only the list
        // is wanted here.
        api.Init(nullptr, "osd", tesseract::OEM_DEFAULT);
        std::vector<std::string> found;
        api.GetAvailableLanguagesAsVector(&found);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return names;
}

std::vector<std::string> SplitLanguages(const std::string& languages) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = languages.find('+', start);
        std::string name = languages.substr(start, end - start);
        const bool wellFormed =
            !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                return std::isalnum(c) != 0 || c == '_' || c == '-';
            });
        if (!wellFormed) {
            throw EOcrError("Not a list of languages: \"" + languages +
                            "\" (names such as eng or deu+eng)");
        }
        names.push_back(std::move(name));
        if (end == std::string::npos) {
            return names;
        }
        start = end + 1;
    }
}

std::string Joined(const std::vector<std::string>& names, const char* between) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : between) + name;
    }
    return text;
}

TOcrBox BoxAt(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level) {
    TOcrBox box;
    it.BoundingBox(level, &box.Left, &box.Top, &box.Right, &box.Bottom);
    return box;
}

/// Owns a string the API allocated with new[].
std::string TakeText(char* text) {
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

int Degrees(tesseract::Orientation orientation) {
    switch (orientation) {
    case tesseract::ORIENTATION_PAGE_RIGHT:
        return 90;
    case tesseract::ORIENTATION_PAGE_DOWN:
        return 180;
    case tesseract::ORIENTATION_PAGE_LEFT:
        return 270;
    default:
        return 0;
    }
}

} // namespace

std::size_t TOcrPage::WordCount() const {
    std::size_t n = 0;
    for (const TOcrParagraph& paragraph : Paragraphs) {
        for (const TOcrLine& line : paragraph.Lines) {
            n += line.Words.size();
        }
    }
    return n;
}

struct TOcrEngine::TImpl {
    tesseract::TessBaseAPI Api;
};

TOcrEngine::TOcrEngine(const std::string& languages) : FImpl(std::make_unique<TImpl>()) {
    const std::vector<std::string> missing = MissingLanguages(languages);
    if (!missing.empty()) {
        throw EOcrError("Language " + Joined(missing, ", ") +
                        " is not installed; installed: " + Joined(InstalledLanguages(), ", "));
    }
    tesseract::TessBaseAPI& api = FImpl->Api;
    Quiet(api);
    if (api.Init(nullptr, languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
        throw EOcrError("The models of " + languages + " cannot be loaded");
    }
    // With the orientation model the page's orientation is found first and the text read
    // the right way up; the boxes stay in the frame's pixels.
    api.SetPageSegMode(OrientationInstalled() ? tesseract::PSM_AUTO_OSD : tesseract::PSM_AUTO);
}

TOcrEngine::~TOcrEngine() = default;

std::vector<std::string> TOcrEngine::InstalledLanguages() {
    std::vector<std::string> names = ModelNames();
    std::erase(names, "osd");
    return names;
}

bool TOcrEngine::OrientationInstalled() {
    const std::vector<std::string>& names = ModelNames();
    return std::find(names.begin(), names.end(), "osd") != names.end();
}

std::vector<std::string> TOcrEngine::MissingLanguages(const std::string& languages) {
    const std::vector<std::string> installed = InstalledLanguages();
    std::vector<std::string> missing;
    for (const std::string& name : SplitLanguages(languages)) {
        if (std::find(installed.begin(), installed.end(), name) == installed.end()) {
            missing.push_back(name);
        }
    }
    return missing;
}

TOcrPage TOcrEngine::Recognise(const TOcrImage& image) {
    if (image.Pixels == nullptr || image.Width <= 0 || image.Height <= 0) {
        throw EOcrError("No pixels to recognise");
    }
    tesseract::TessBaseAPI& api = FImpl->Api;
    // Blue-green-red rows are turned into the red-green-blue the recogniser reads; the other
    // formats go in as they are.
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* pixels = image.Pixels;
    std::size_t stride = image.Stride;
    int bytesPerPixel = 1;
    switch (image.Format) {
    case TOcrImage::TFormat::ofBilevel:
        bytesPerPixel = 0;
        break;
    case TOcrImage::TFormat::ofGray:
        break;
    case TOcrImage::TFormat::ofRGB:
        bytesPerPixel = 3;
        break;
    case TOcrImage::TFormat::ofBGR: {
        bytesPerPixel = 3;
        stride = static_cast<std::size_t>(image.Width) * 3;
        rgb.resize(stride * static_cast<std::size_t>(image.Height));
        for (int y = 0; y < image.Height; ++y) {
            const std::uint8_t* in = image.Pixels + image.Stride * static_cast<std::size_t>(y);
            std::uint8_t* out = rgb.data() + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < image.Width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        pixels = rgb.data();
        break;
    }
    }
    api.SetImage(pixels, image.Width, image.Height, bytesPerPixel, static_cast<int>(stride));
    const double resolution = std::max(image.XResolution, image.YResolution);
    if (resolution >= 10 && resolution <= 10000) {
        api.SetSourceResolution(static_cast<int>(std::lround(resolution)));
    }
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw EOcrError("The recogniser failed on the page");
    }
    TOcrPage page;
    const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    // The page's orientation: that of most of its words.
    std::size_t byOrientation[4] = {};
    if (it != nullptr && !it->Empty(tesseract::RIL_WORD)) {
        float deskew[4] = {};
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK) && it->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            if (it->IsAtBeginningOf(tesseract::RIL_PARA) || page.Paragraphs.empty()) {
                page.Paragraphs.push_back({.Box = BoxAt(*it, tesseract::RIL_PARA), .Lines = {}});
            }
            auto& lines = page.Paragraphs.back().Lines;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) {
                TOcrLine line;
                line.Box = BoxAt(*it, tesseract::RIL_TEXTLINE);
                it->Baseline(tesseract::RIL_TEXTLINE, &line.BaselineX1, &line.BaselineY1,
                             &line.BaselineX2, &line.BaselineY2);
                lines.push_back(std::move(line));
            }
            std::string text = TakeText(it->GetUTF8Text(tesseract::RIL_WORD));
            if (text.empty()) {
                continue;
            }
            lines.back().Words.push_back({.Text = std::move(text),
                                          .Box = BoxAt(*it, tesseract::RIL_WORD),
                                          .Confidence = it->Confidence(tesseract::RIL_WORD)});
            tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
            tesseract::WritingDirection direction{};
            tesseract::TextlineOrder order{};
            float angle = 0;
            it->Orientation(&orientation, &direction, &order, &angle);
            const auto o = static_cast<std::size_t>(orientation) & 3;
            ++byOrientation[o];
            deskew[o] = angle;
        } while (it->Next(tesseract::RIL_WORD));
        const auto most = static_cast<std::size_t>(
            std::max_element(std::begin(byOrientation), std::end(byOrientation)) -
            std::begin(byOrientation));
        page.Orientation = Degrees(static_cast<tesseract::Orientation>(most));
        page.Deskew = deskew[most];
    }
    // Lines and paragraphs that held no word (pictures, noise) are dropped.
    for (TOcrParagraph& paragraph : page.Paragraphs) {
        std::erase_if(paragraph.Lines, [](const TOcrLine& line) { return line.Words.empty(); });
    }
    std::erase_if(page.Paragraphs, [](const TOcrParagraph& p) { return p.Lines.empty(); });
    if (!page.Paragraphs.empty()) {
        page.Text = TakeText(api.GetUTF8Text());
    }
    api.Clear();
    return page;
}

} // namespace pressglint
