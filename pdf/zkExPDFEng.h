#pragma once
/// \file
/// TzkExPDFEngine: the PDF writer core extended by document-level additions: a custom XMP
/// metadata stream and the document's JavaScript actions (before/after print and save,
/// before close).

#include "pdf/zkCstPDFEng.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// A metadata entry that cannot be written as XMP (a name that is not an XML name, a
/// character XML does not allow).
PRESSGLINT_DECLARE_ERROR(EInvalidMetadata, Exception);

/// The metadata schema of a custom entry.
enum class TzkCustomDocInfoSchema : std::uint8_t {
    schAdobePDF,         ///< pdf: the Adobe PDF schema 1.3
    schBasic,            ///< xmp: the XMP basic schema
    schDublinCore,       ///< dc: the Dublin Core element set 1.1
    schJobTicket,        ///< xmpBJ: the XMP basic job-ticket schema
    schRightsManagement, ///< xmpRights: the XMP rights-management schema
    schPagedText         ///< xmpTPg: the XMP paged-text schema
};

/// One custom metadata property.
class TzkPDFCustomDocInfo {
public:
    TzkPDFCustomDocInfo() = default;
    TzkPDFCustomDocInfo(TzkCustomDocInfoSchema schema, std::u16string name, std::u16string value)
        : FSchema(schema), FName(std::move(name)), FValue(std::move(value)) {}

    /// Default schAdobePDF.
    TzkCustomDocInfoSchema Schema() const { return FSchema; }
    void SetSchema(TzkCustomDocInfoSchema v) { FSchema = v; }
    /// The property's element name (an XML name without a colon).
    const std::u16string& Name() const { return FName; }
    void SetName(const std::u16string& v) { FName = v; }
    const std::u16string& Value() const { return FValue; }
    void SetValue(const std::u16string& v) { FValue = v; }

private:
    TzkCustomDocInfoSchema FSchema = TzkCustomDocInfoSchema::schAdobePDF;
    std::u16string FName, FValue;
};

using TzkPDFCustomDocInfoList = std::vector<std::unique_ptr<TzkPDFCustomDocInfo>>;

/// The document's scripts, each a JavaScript program or empty.
class TzkDocEventJSAction {
public:
    void Assign(const TzkDocEventJSAction& source) { *this = source; }
    const std::u16string& BeforeClose() const { return FBeforeClose; }
    void SetBeforeClose(const std::u16string& v) { FBeforeClose = v; }
    const std::u16string& BeforeSave() const { return FBeforeSave; }
    void SetBeforeSave(const std::u16string& v) { FBeforeSave = v; }
    const std::u16string& AfterSave() const { return FAfterSave; }
    void SetAfterSave(const std::u16string& v) { FAfterSave = v; }
    const std::u16string& BeforePrint() const { return FBeforePrint; }
    void SetBeforePrint(const std::u16string& v) { FBeforePrint = v; }
    const std::u16string& AfterPrint() const { return FAfterPrint; }
    void SetAfterPrint(const std::u16string& v) { FAfterPrint = v; }
    /// Empties all five.
    void Clear() { *this = TzkDocEventJSAction(); }
    /// Whether any script is set.
    bool Any() const;

private:
    std::u16string FBeforeClose, FBeforeSave, FAfterSave, FBeforePrint, FAfterPrint;
};

/// Whether `name` can stand as the local part of an element name: an XML name without a
/// colon.
bool IsXMLNCName(std::u16string_view name);

/// Raises EInvalidMetadata unless `info` can be written as XMP.
void CheckCustomDocInfo(const TzkPDFCustomDocInfo& info);

/// The XMP packet of the entries, UTF-8, values escaped. EInvalidMetadata for an entry
/// CheckCustomDocInfo refuses.
std::string MakeXMPPacket(const TzkPDFCustomDocInfoList& entries);

class TzkExPDFEngine : public TzkCustomPDFEngine {
public:
    TzkExPDFEngine() = default;

    /// The document's scripts. Start empties them, so they are set after BeginDoc.
    TzkDocEventJSAction& DocEventJSAction() { return FDocEventJSAction; }
    const TzkDocEventJSAction& DocEventJSAction() const { return FDocEventJSAction; }
    void SetDocEventJSAction(const TzkDocEventJSAction& v) { FDocEventJSAction.Assign(v); }

    /// Adds a custom metadata entry to the current document (the engine owns it). Outside a
    /// document the entry is dropped. EInvalidMetadata (and the entry is dropped) for a
    /// name that is not an XML name or a text XML cannot carry.
    void AddCustomDocInfo(std::unique_ptr<TzkPDFCustomDocInfo> info);
    const TzkPDFCustomDocInfoList& CustomDocInfoList() const { return FCstDocInfoList; }

    void Start() override;
    /// Embeds the item's Group 4 data unchanged as a two-colour image XObject
    /// (/CCITTFaxDecode with /K -1, the item's pixel size as /Columns and /Rows, /BlackIs1
    /// as the item says, and /EndOfBlock false, so data with or without the end-of-block
    /// pattern decodes alike); a replayed item shows the XObject written the first time.
    void EncodeCCITTStream(TzkCCITTStream& item) override;
    /// Writes the metadata stream and the document actions, then the core's objects.
    void Finish() override;
    void CancelOutput() override;

protected:
    /// The bitmap's fax data (zkCCITT): one-dimensional for ifCCITT3, Group 4 for any other
    /// format; positioned at 0. The bitmap is read, not changed.
    std::unique_ptr<TMemoryStream> GetBitmapAsCCITTStream(TBitmap& bitmap,
                                                          TzkOutputImageFormat format) override;
    /// The core's entries + " /Metadata n 0 R" and " /AA n 0 R" when present.
    std::string GetCatalogDictionary() override;
    /// Entries of the document additional-actions dictionary.
    std::string GetDocEventJSDictionary();

    TzkPDFCustomDocInfoList FCstDocInfoList;
    TzkDocEventJSAction FDocEventJSAction;
    int FCstDocInfo = 0;
    int FDocEventJS = 0;
    int FAcroForms = 0;

private:
    void WriteMetadata();
    void ClearDocumentLists() noexcept;
};

} // namespace pressglint
