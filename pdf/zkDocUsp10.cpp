#include "pdf/zkDocUsp10.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace pressglint {

namespace {

struct TFaceCache {
    std::mutex Mutex;
    /// (file, face index) -> face; a file that could not be loaded maps to nullptr.
    std::map<std::pair<std::string, int>, std::shared_ptr<TShapingFace>> Faces;
};

TFaceCache& FaceCache() {
    static TFaceCache cache;
    return cache;
}

} // namespace

std::shared_ptr<TShapingFace> ScriptFaceOf(const HFONT& font) {
    if (!font || !font->Face().HasTrueTypeOutlines()) {
        return nullptr;
    }
    const auto& face = font->Face();
    auto& cache = FaceCache();
    std::lock_guard lock(cache.Mutex);
    const auto key = std::make_pair(face.FilePath(), face.FaceIndex());
    if (auto found = cache.Faces.find(key); found != cache.Faces.end()) {
        return found->second;
    }
    std::ifstream in(face.FilePath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto shaping =
        in ? TShapingFace::FromData(std::move(bytes).str(), static_cast<unsigned>(face.FaceIndex()))
           : nullptr;
    cache.Faces.emplace(key, shaping);
    return shaping;
}

TItemization ScriptItemize(std::u16string_view text, bool rightToLeftBase) {
    return ItemizeText(text, rightToLeftBase);
}

bool ScriptIsComplex(std::u16string_view text) {
    return NeedsComplexProcessing(text);
}

TzkShapeResult ScriptShape(const HFONT& font, std::u16string_view text, std::size_t start,
                           std::size_t length, const TScriptItem& item, TShapedRun& run,
                           TShapingStyle style) {
    run = TShapedRun{};
    const auto face = ScriptFaceOf(font);
    if (!face) {
        return TzkShapeResult::srNoTrueTypeData;
    }
    run = ShapeRun(*face, text, start, length, item, font->Em(), style);
    return run.HasMissingGlyph ? TzkShapeResult::srScriptNotInFont : TzkShapeResult::srOk;
}

} // namespace pressglint
