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
