#pragma once
// The installed faces (through fontconfig, with the service's own configuration), the
// resolution of a requested name, weight and slant to one face, and the cache of opened
// faces. Internal to the font service.

#include "platform/text/FontService.h"

#include <map>
#include <mutex>

typedef struct _FcConfig FcConfig; // as fontconfig.h declares it

namespace pressglint {

/// One installed face as fontconfig lists it.
struct TFaceRecord {
    std::string File;
    int Index = 0;
    std::vector<std::u16string> Families; ///< every family name fontconfig gives
    int Weight = 400;                     ///< OpenType weight class
    bool Italic = false;
    int Width = 100; ///< fontconfig width (100 = normal)
};

class TFontRegistry {
public:
    /// The process's registry (made on first use).
    static TFontRegistry& Instance();

    struct TMatch {
        std::shared_ptr<const TFontFace> Face;
        bool Fallback = false;
    };
    /// The face for a requested name (aliases applied), weight and slant. An unknown name,
    /// or with `trueTypeOnly` a face without TrueType outlines, gets the fallback family (or,
    /// for a charset the fallback family lacks, the first family by name that has it).
    TMatch Resolve(std::u16string_view name, int weight, bool italic, int charSet,
                   bool trueTypeOnly);
    /// The installed family that serves `name`, empty when none.
    std::u16string ResolveFamily(std::u16string_view name);
    std::vector<std::u16string> Names();
    std::vector<TInstalledFaceInfo> Faces();
    /// The service's fontconfig configuration (for matching by characters); fontconfig
    /// guards its own use from several threads.
    FcConfig* Config() const { return FConfig; }
    int AddFile(const std::string& path);

    TFontRegistry(const TFontRegistry&) = delete;
    TFontRegistry& operator=(const TFontRegistry&) = delete;
    ~TFontRegistry();

private:
    TFontRegistry();
    void Rebuild();
    std::shared_ptr<const TFontFace> OpenFace(const TFaceRecord& rec);
    std::shared_ptr<const TFontFace> TryOpenFace(const TFaceRecord& rec);
    std::vector<const TFaceRecord*> FamilyFaces(std::u16string_view family) const;
    std::u16string ResolveFamilyLocked(std::u16string_view name) const;
    const TFaceRecord* Best(const std::vector<const TFaceRecord*>& faces, int weight,
                            bool italic) const;

    std::mutex FLock;
    FcConfig* FConfig = nullptr;
    // (charset, TrueType only) -> the family that has it, or empty
    std::map<std::pair<int, bool>, std::u16string> FCharsetFallback;
    std::vector<TFaceRecord> FFaces;
    std::map<std::u16string, std::vector<std::size_t>> FByFamily; // folded name -> faces
    std::vector<std::u16string> FNames;
    std::map<std::pair<std::string, int>, std::shared_ptr<const TFontFace>> FOpened;
};

/// The service's fontconfig configuration: the system's font folders and fonts-wine's.
inline FcConfig* FontServiceConfig() {
    return TFontRegistry::Instance().Config();
}

/// `s` with ASCII and Latin-1 letters in lower case (names compare without regard to case).
std::u16string FoldFontName(std::u16string_view s);

} // namespace pressglint
