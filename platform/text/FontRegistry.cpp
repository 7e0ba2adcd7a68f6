#include "platform/text/FontRegistry.h"

#include "platform/text/Unicode.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>

namespace pressglint {

namespace {

// The service's own fontconfig configuration: the system's font folders and the folder of
// Debian's fonts-wine, and no per-user folder or rule, so that nothing in the user's
// environment changes which faces there are. The caches are fontconfig's own: the system's
// are read, and what is missing from them is cached in the user's cache folder.
constexpr const char* CFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir>/usr/share/wine/fonts</dir>
  <cachedir prefix="xdg">pressglint/fontconfig</cachedir>
  <cachedir>/var/cache/fontconfig</cachedir>
</fontconfig>
)";

constexpr std::u16string_view CFallbackFamilies[] = {u"Liberation Sans", u"DejaVu Sans"};

/// The record of a face that fontconfig lists; nothing for what the service does not serve:
/// faces other than sfnt (TrueType or CFF outlines, or sfnt bitmaps), named instances of
/// variable fonts, faces without a family.
std::optional<TFaceRecord> FaceRecordOf(FcPattern* p) {
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    FcBool variable = FcFalse;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) {
        return std::nullopt;
    }
    const std::string_view fmt = reinterpret_cast<const char*>(format);
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetBool(p, FC_VARIABLE, 0, &variable);
    if ((fmt != "TrueType" && fmt != "CFF") || variable || index < 0 || index > 0xFFFF) {
        return std::nullopt;
    }
    TFaceRecord rec;
    rec.File = reinterpret_cast<const char*>(file);
    rec.Index = index;
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
        rec.Families.push_back(Utf8ToUtf16Replacing(reinterpret_cast<const char*>(family)));
    }
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
    rec.Weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    rec.Italic = slant != FC_SLANT_ROMAN;
    double width = 100;
    FcPatternGetDouble(p, FC_WIDTH, 0, &width);
    rec.Width = static_cast<int>(width);
    if (rec.Families.empty()) {
        return std::nullopt;
    }
    return rec;
}

} // namespace

std::u16string FoldFontName(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c = static_cast<char16_t>(c + 32);
        }
    }
    return out;
}

TFontRegistry& TFontRegistry::Instance() {
    static TFontRegistry registry;
    return registry;
}

TFontRegistry::TFontRegistry() {
    FcConfig* config = FcConfigCreate();
    if (config != nullptr) {
        FcConfigSetSysRoot(config, nullptr); // FONTCONFIG_SYSROOT moves no folder
    }
    if (config == nullptr ||
        !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(CFontConfig),
                                        FcTrue) ||
        !FcConfigBuildFonts(config)) {
        if (config != nullptr) {
            FcConfigDestroy(config);
        }
        throw EFontError("The font configuration could not be loaded");
    }
    FConfig = config;
    Rebuild();
}

TFontRegistry::~TFontRegistry() {
    FcConfigDestroy(FConfig);
}

void TFontRegistry::Rebuild() {
    FFaces.clear();
    FByFamily.clear();
    FNames.clear();
    // The configuration's own sets, read in place (listing them through FcFontList copies
    // every pattern and costs more than the rest of the set-up).
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        if (FcFontSet* set = FcConfigGetFonts(FConfig, which); set != nullptr) {
            for (int i = 0; i < set->nfont; ++i) {
                if (auto rec = FaceRecordOf(set->fonts[i])) {
                    FFaces.push_back(std::move(*rec));
                }
            }
        }
    }
    // The order fontconfig lists faces in is that of its caches: sort for repeatable choices.
    // A face found twice (a folder reached by two paths) is kept once.
    std::stable_sort(FFaces.begin(), FFaces.end(), [](const TFaceRecord& a, const TFaceRecord& b) {
        return a.File != b.File ? a.File < b.File : a.Index < b.Index;
    });
    FFaces.erase(std::unique(FFaces.begin(), FFaces.end(),
                             [](const TFaceRecord& a, const TFaceRecord& b) {
                                 return a.File == b.File && a.Index == b.Index;
                             }),
                 FFaces.end());

    std::map<std::u16string, std::u16string> names; // folded -> first spelling
    for (std::size_t i = 0; i < FFaces.size(); ++i) {
        for (const auto& f : FFaces[i].Families) {
            auto folded = FoldFontName(f);
            FByFamily[folded].push_back(i);
            names.emplace(folded, f);
        }
    }
    for (const auto& alias : FontAliases()) {
        if (FByFamily.count(FoldFontName(alias.Family)) != 0) {
            names.emplace(FoldFontName(alias.Name), std::u16string(alias.Name));
        }
    }
    for (auto& [folded, name] : names) {
        FNames.push_back(std::move(name));
    }
}

std::vector<TInstalledFaceInfo> TFontRegistry::Faces() {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<TInstalledFaceInfo> out;
    for (const auto& f : FFaces) {
        out.push_back({f.File, f.Index, f.Families, f.Weight, f.Italic});
    }
    return out;
}

std::vector<std::u16string> TFontRegistry::Names() {
    std::lock_guard<std::mutex> lock(FLock);
    return FNames;
}

int TFontRegistry::AddFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(FLock);
    std::size_t before = FFaces.size();
    char* real = realpath(path.c_str(), nullptr);
    std::string absolute = real != nullptr ? real : path;
    std::free(real);
    if (!FcConfigAppFontAddFile(FConfig, reinterpret_cast<const FcChar8*>(absolute.c_str()))) {
        throw EFontError("Not a font file: " + path);
    }
    Rebuild();
    FCharsetFallback.clear();
    int added = static_cast<int>(FFaces.size()) - static_cast<int>(before);
    if (added <= 0) {
        throw EFontError("No usable face in font file: " + path);
    }
    return added;
}

std::shared_ptr<const TFontFace> TFontRegistry::OpenFace(const TFaceRecord& rec) {
    auto key = std::make_pair(rec.File, rec.Index);
    auto it = FOpened.find(key);
    if (it != FOpened.end()) {
        return it->second;
    }
    auto face = TFontFace::Open(rec.File, rec.Index);
    FOpened.emplace(key, face);
    return face;
}

std::vector<const TFaceRecord*> TFontRegistry::FamilyFaces(std::u16string_view family) const {
    std::vector<const TFaceRecord*> out;
    auto it = FByFamily.find(FoldFontName(family));
    if (it != FByFamily.end()) {
        for (std::size_t i : it->second) {
            out.push_back(&FFaces[i]);
        }
    }
    return out;
}

std::u16string TFontRegistry::ResolveFamilyLocked(std::u16string_view name) const {
    auto folded = FoldFontName(name);
    for (const auto& alias : FontAliases()) {
        if (FoldFontName(alias.Name) == folded && FByFamily.count(FoldFontName(alias.Family))) {
            return std::u16string(alias.Family);
        }
    }
    auto it = FByFamily.find(folded);
    if (it == FByFamily.end()) {
        return {};
    }
    // The installed spelling of the name.
    for (const auto& f : FFaces[it->second.front()].Families) {
        if (FoldFontName(f) == folded) {
            return f;
        }
    }
    return std::u16string(name);
}

std::u16string TFontRegistry::ResolveFamily(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(FLock);
    return ResolveFamilyLocked(name);
}

const TFaceRecord* TFontRegistry::Best(const std::vector<const TFaceRecord*>& faces, int weight,
                                       bool italic) const {
    // Slant first, then the nearest weight (a tie goes to the heavier face when bold is asked
    // for, to the lighter otherwise), then the width nearest to normal; faces are in file
    // order, so equal scores keep the first.
    const TFaceRecord* best = nullptr;
    long bestScore = 0;
    for (const TFaceRecord* f : faces) {
        long score = (f->Italic != italic ? 1000000L : 0L) + std::labs(f->Width - 100) * 1000L +
                     std::labs(f->Weight - weight) * 2L;
        if (f->Weight != weight && ((f->Weight > weight) != (weight > 500))) {
            score += 1;
        }
        if (best == nullptr || score < bestScore) {
            best = f;
            bestScore = score;
        }
    }
    return best;
}

std::shared_ptr<const TFontFace> TFontRegistry::TryOpenFace(const TFaceRecord& rec) {
    try {
        return OpenFace(rec);
    } catch (const EFontError&) {
        return nullptr; // a damaged file in a font folder serves nothing
    }
}

TFontRegistry::TMatch TFontRegistry::Resolve(std::u16string_view name, int weight, bool italic,
                                             int charSet, bool trueTypeOnly) {
    std::lock_guard<std::mutex> lock(FLock);
    if (weight <= 0) {
        weight = FW_NORMAL;
    }
    std::u16string family = ResolveFamilyLocked(name);
    if (!family.empty()) {
        auto face = TryOpenFace(*Best(FamilyFaces(family), weight, italic));
        if (face != nullptr && (!trueTypeOnly || face->HasTrueTypeOutlines())) {
            return {face, false};
        }
    }
    // Not installed (or, for TrueType only, not a TrueType face): the fallback family, unless a
    // character set is asked for that it lacks; then the first family, by name, whose regular face
    // has that set.
    for (auto fallback : CFallbackFamilies) {
        auto faces = FamilyFaces(fallback);
        if (faces.empty()) {
            continue;
        }
        auto face = OpenFace(*Best(faces, weight, italic));
        const auto& sets = face->CharSets();
        if (charSet == DEFAULT_CHARSET ||
            std::find(sets.begin(), sets.end(), charSet) != sets.end()) {
            return {face, true};
        }
        auto cached = FCharsetFallback.find({charSet, trueTypeOnly});
        if (cached == FCharsetFallback.end()) {
            std::u16string found;
            for (const auto& n : FNames) {
                auto candidates = FamilyFaces(n);
                if (candidates.empty()) {
                    continue;
                }
                auto other = TryOpenFace(*Best(candidates, FW_NORMAL, false));
                if (other == nullptr || (trueTypeOnly && !other->HasTrueTypeOutlines())) {
                    continue;
                }
                const auto& s = other->CharSets();
                if (std::find(s.begin(), s.end(), charSet) != s.end()) {
                    found = n;
                    break;
                }
            }
            cached = FCharsetFallback.emplace(std::make_pair(charSet, trueTypeOnly), found).first;
        }
        if (cached->second.empty()) {
            return {face, true};
        }
        return {OpenFace(*Best(FamilyFaces(cached->second), weight, italic)), true};
    }
    if (FFaces.empty()) {
        throw EFontError("No font is installed");
    }
    return {OpenFace(FFaces.front()), true};
}

} // namespace pressglint
