// TzkCustomPDFEngine: the security handler's part of the document. The handler is made once
// at the start from the settings of that moment and alone decides, to the document's end,
// whether and how strings and streams are encrypted, so a change of the settings in the
// middle of a document cannot leave parts of it under another key or none.

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

namespace pressglint {

void TzkCustomPDFEngine::SetEncryption(std::unique_ptr<TzkPDFEncryptionSettings> v) {
    FEncryption = v ? std::move(v) : std::make_unique<TzkPDFEncryptionSettings>();
}

void TzkCustomPDFEngine::StartEncryption() {
    if (FEncryption->Enabled()) {
        FDoc->FPDFEncrypt = std::make_unique<TzkPDFEncryption>(FileName() + FileExtension(),
                                                               *FEncryption, FCreationTime);
    }
}

std::string TzkCustomPDFEngine::WritePDFString(std::string input, int objNo, int genNo) {
    if (!FDoc->FPDFEncrypt) {
        return input;
    }
    return FDoc->FPDFEncrypt->EncryptString(input, objNo, genNo);
}

void TzkCustomPDFEngine::WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo,
                                        int genNo) {
    if (FDoc->FPDFEncrypt) {
        FDoc->FPDFEncrypt->EncryptStream(stream, size, objNo, genNo);
    }
}

std::int64_t TzkCustomPDFEngine::StreamLength(std::int64_t size) const {
    return FDoc->FPDFEncrypt ? FDoc->FPDFEncrypt->EncryptedSize(size) : size;
}

std::string_view TzkCustomPDFEngine::FileHeader() const {
    // "%PDF-1.4", CR LF, a comment of four bytes above 127 that marks the file as binary,
    // CR LF. The AES methods need the version that brought them: 1.6 for AES-128, 1.7 with
    // the extension level of the catalog (CatalogExtensions) for AES-256.
    static constexpr std::string_view CHeader14 = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    static constexpr std::string_view CHeader16 = "%PDF-1.6\r\n%\xE2\xE3\xCF\xD3\r\n";
    static constexpr std::string_view CHeader17 = "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n";
    if (!FDoc->FPDFEncrypt) {
        return CHeader14;
    }
    switch (FDoc->FPDFEncrypt->Level()) {
    case TzkPDFEncryptionLevel::elAES128:
        return CHeader16;
    case TzkPDFEncryptionLevel::elAES256:
        return CHeader17;
    default:
        return CHeader14;
    }
}

std::string TzkCustomPDFEngine::CatalogExtensions() const {
    if (FDoc->FPDFEncrypt && FDoc->FPDFEncrypt->Level() == TzkPDFEncryptionLevel::elAES256) {
        return "/Extensions <</ADBE <</BaseVersion /1.7/ExtensionLevel 8>>>>";
    }
    return {};
}

void TzkCustomPDFEngine::WriteEncryptionDictionary() {
    if (!FDoc->FPDFEncrypt) {
        return;
    }
    FDoc->FEncryptionObjNo = GetNewObjNo();
    WriteObj(FDoc->FPDFEncrypt->GetEncryptionDictionary(), FDoc->FEncryptionObjNo, true);
}

std::string TzkCustomPDFEngine::GetEncryptionTrailer() const {
    if (!FDoc->FPDFEncrypt || FDoc->FEncryptionObjNo == 0) {
        return {};
    }
    const std::string id = GetHexOfStr(FDoc->FPDFEncrypt->GetFileID());
    return "/ID [<" + id + "><" + id + ">]/Encrypt " + MakeObjRef(FDoc->FEncryptionObjNo);
}

} // namespace pressglint
