// TzkCustomPDFEngine: the security handler's part of the document. The handler is made once
// at the start from the settings of that moment and alone decides, to the document's end,
// whether and how strings and streams are encrypted, so a change of the settings in the
// middle of a document cannot leave parts of it under another key or none.

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkPDFUtils.h"

namespace pressglint {

void TzkCustomPDFEngine::SetEncryption(std::unique_ptr<TzkPDFEncryptionSettings> v) {
    FEncryption = v ? std::move(v) : std::make_unique<TzkPDFEncryptionSettings>();
}

void TzkCustomPDFEngine::StartEncryption() {
    FPDFEncrypt.reset();
    FEncryptionObjNo = 0;
    if (FEncryption->Enabled()) {
        FPDFEncrypt = std::make_unique<TzkPDFEncryption>(FileName() + FileExtension(), *FEncryption,
                                                         FCreationTime);
    }
}

std::string TzkCustomPDFEngine::WritePDFString(std::string input, int objNo, int genNo) {
    if (!FPDFEncrypt) {
        return input;
    }
    return FPDFEncrypt->EncryptString(input, objNo, genNo);
}

void TzkCustomPDFEngine::WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo,
                                        int genNo) {
    if (FPDFEncrypt) {
        FPDFEncrypt->EncryptStream(stream, size, objNo, genNo);
    }
}

void TzkCustomPDFEngine::WriteEncryptionDictionary() {
    if (!FPDFEncrypt) {
        return;
    }
    FEncryptionObjNo = GetNewObjNo();
    WriteObj(FPDFEncrypt->GetEncryptionDictionary(), FEncryptionObjNo, true);
}

std::string TzkCustomPDFEngine::GetEncryptionTrailer() const {
    if (!FPDFEncrypt || FEncryptionObjNo == 0) {
        return {};
    }
    const std::string id = GetHexOfStr(FPDFEncrypt->GetFileID());
    return "/ID [<" + id + "><" + id + ">]/Encrypt " + MakeObjRef(FEncryptionObjNo);
}

} // namespace pressglint
