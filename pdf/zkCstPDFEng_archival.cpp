// TzkCustomPDFEngine: what a PDF/A-1b document adds to the core's objects and what it
// refuses: the sRGB output intent, the trailer's /ID, every font embedded, no encryption and
// pages within the implementation limits.

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFColor.h"
#include "pdf/zkPDFUtils.h"

namespace pressglint {

namespace {

/// The smallest and the largest page side PDF/A-1 allows (ISO 19005-1, 6.1.12), points.
constexpr double CMinPageSide = 3;
constexpr double CMaxPageSide = 14400;

} // namespace

bool TzkCustomPDFEngine::IsArchival() const {
    return FDoc->FArchival;
}

void TzkCustomPDFEngine::RefuseInArchival(const std::string& what, const std::string& rule) const {
    if (IsArchival()) {
        throw EPDFConformance("PDF/A-1b forbids " + what + " (ISO 19005-1, " + rule + ")");
    }
}

void TzkCustomPDFEngine::CheckArchivalStart() const {
    if (PDFPreferences().Conformance() != TzkPDFConformance::pcPDFA1b) {
        return;
    }
    if (FEncryption->Enabled()) {
        throw EPDFConformance(
            "PDF/A-1b forbids encryption (ISO 19005-1, 6.1.3: no /Encrypt in the trailer): "
            "turn the encryption settings off or write the document without PDF/A");
    }
    // The first page's size is known now; a later page is checked when it begins.
    const auto [w, h] = PageSizeInPoints();
    CheckPageSide(w, h);
}

TzkTTFontEmbedding TzkCustomPDFEngine::FontEmbedding() const {
    const TzkTTFontEmbedding embedding = PDFPreferences().EmbedTrueTypeFonts();
    return IsArchival() && embedding == TzkTTFontEmbedding::etfNone ? TzkTTFontEmbedding::etfSubset
                                                                    : embedding;
}

bool TzkCustomPDFEngine::FontProgramExcluded(std::u16string_view name) const {
    return !IsArchival() && IsFontEmbedExcluded(name);
}

void TzkCustomPDFEngine::CheckArchivalPage(double width, double height) const {
    if (IsArchival()) {
        CheckPageSide(width, height);
    }
}

void TzkCustomPDFEngine::CheckPageSide(double width, double height) {
    for (const double side : {width, height}) {
        if (side < CMinPageSide || side > CMaxPageSide) {
            throw EPDFConformance("PDF/A-1b forbids a page of " + NumToStr(width) + " x " +
                                  NumToStr(height) +
                                  " points (ISO 19005-1, 6.1.12: each side 3 to 14400 points)");
        }
    }
}

std::string TzkCustomPDFEngine::ArchivalCatalogEntries() {
    if (!IsArchival()) {
        return {};
    }
    if (FDoc->FOutputProfileObj == 0) {
        FDoc->FOutputProfileObj = GetNewObjNo();
        const std::vector<std::uint8_t>& profile = SRGBProfileV2();
        WriteStreamObj(FDoc->FOutputProfileObj, "/N 3", TMemoryStream(profile));
    }
    const std::string condition =
        GetHexOfStr(WritePDFString(std::string(CSRGBConditionName), 1, 0));
    return "/OutputIntents [<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier <" +
           condition + ">/Info <" + condition + ">/RegistryName <" +
           GetHexOfStr(WritePDFString("http://www.color.org", 1, 0)) + ">/DestOutputProfile " +
           MakeObjRef(FDoc->FOutputProfileObj) + ">>]";
}

std::string TzkCustomPDFEngine::ArchivalTrailerID() const {
    if (!IsArchival() || FDoc->FPDFEncrypt) {
        return {};
    }
    // The digest of what makes this file this file: its name, date, size and the offset of
    // its cross-reference section (which moves with every byte before it).
    TzkMD5 md5;
    md5.Update(FileName() + "." + FileExtension());
    md5.Update(FCreationTime);
    md5.Update(std::to_string(LastObjNo()) + " " + std::to_string(FDoc->FStartXRef));
    const TzkMD5::TDigest digest = md5.Final();
    const std::string id =
        GetHexOfStr(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
    return "/ID [<" + id + "><" + id + ">]";
}

} // namespace pressglint
