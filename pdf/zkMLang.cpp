#include "pdf/zkMLang.h"

#include "pdf/zkDocUsp10.h"
#include "platform/text/FontLinking.h"

namespace pressglint {

std::int32_t TzkMLangFontLink::GetFontCodePages(const HFONT& font, std::uint32_t& codePages) const {
    codePages = 0;
    const auto face = ScriptFaceOf(font);
    if (!face) {
        return CMLangFail;
    }
    codePages = FaceCodePages(*face);
    return CMLangOK;
}

std::int32_t TzkMLangFontLink::GetStrCodePages(std::u16string_view text, std::uint32_t priority,
                                               std::uint32_t& codePages, std::size_t& count) const {
    codePages = 0;
    count = 0;
    if (text.empty()) {
        return CMLangInvalidArg;
    }
    const auto result = StrCodePages(text, priority);
    codePages = result.CodePages;
    count = result.Count;
    return CMLangOK;
}

std::int32_t TzkMLangFontLink::MapFont(std::uint32_t codePages, std::u16string_view text,
                                       const TFont& like, std::u16string& faceName) const {
    faceName.clear();
    const bool bold = (like.Style & static_cast<TFontStyles>(TFontStyle::fsBold)) != 0;
    const bool italic = (like.Style & static_cast<TFontStyles>(TFontStyle::fsItalic)) != 0;
    auto family = pressglint::MapFont(codePages, text, ResolveFamilyName(like.Name), bold, italic);
    if (!family) {
        return CMLangFail;
    }
    faceName = std::move(*family);
    return CMLangOK;
}

const TzkMLangFontLink& MLangFontLink() {
    static const TzkMLangFontLink link;
    return link;
}

} // namespace pressglint
