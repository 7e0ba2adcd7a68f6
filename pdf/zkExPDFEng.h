#pragma once
/// \file
/// TzkExPDFEngine: the PDF writer core extended by annotations and their actions, the open
/// and close actions of pages, a custom XMP metadata stream and the document's JavaScript
/// actions (before/after print and save, before close).

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFAnnots.h"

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

/// One annotation of the document: its object number and whether a page lists it.
struct TzkPDFAnnotEntry {
    int ObjNo = 0;
    std::unique_ptr<TzkPDFAnnot> Annot;
    /// Set when the page's /Annots took the reference; only listed annotations are written.
    bool Listed = false;
};
using TzkPDFAnnotList = std::vector<TzkPDFAnnotEntry>;

class TzkExPDFEngine : public TzkCustomPDFEngine {
public:
    TzkExPDFEngine() = default;

    // --- annotations and actions (zkExPDFEng_annots.cpp, zkExPDFEng_actions.cpp) -------------

    /// Adds `annot` to the current page (the engine owns it from then on). Its Rect, points
    /// and margins are converted from the measurement unit and moved by the content band's
    /// top-left corner, the rectangle of a go-to action is converted. Returns false, and
    /// the annotation is dropped without using an object number, outside a document, when
    /// the rectangle's top-left corner lies outside the content band, for a file attachment
    /// whose file is not a readable regular file, and for a class the writer does not know.
    bool AddAnnotItem(std::unique_ptr<TzkPDFAnnot> annot);
    /// The annotations of the current document, in the order they were added.
    const TzkPDFAnnotList& AnnotList() const { return FAnnotList; }
    /// Sets the open and close actions of page `action->PageNo` (the engine owns them),
    /// replacing earlier ones of that page; their go-to rectangles are converted now. Only
    /// between BeginDoc and EndDoc, and only before the page is written; otherwise dropped.
    void AddPageEventAction(std::unique_ptr<TzkPageEventAction> action);
    /// The open and close actions set for page `pageNo`, or nullptr.
    const TzkPageEventAction* PageEventAction(int pageNo) const;

    /// "/BS << /W w/S /X >>" (X: S, D, B, I or U).
    static std::string GetAnnotBrushStyle(int width, TzkAnnotBrushStyle style);
    /// "/A << /Type /Action/S ... >> " for an action in annotation `objNo` on page `pageNo`
    /// (which measures the positions of a remote go-to); empty when the action cannot be
    /// written (a go-to page that was not written, an unknown class).
    std::string GetAnnotActionDictionary(const TzkAnnotAction& action, int objNo, int pageNo = 0);

    /// Lists the current page's annotations in its /Annots, then writes the page.
    void EndPage() override;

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
    /// The core's page entries + "/AA << /O <<...>> /C <<...>> >>" when the page has open or
    /// close actions that can be written.
    std::string GetPageDictionary(int objNo) override;
    /// Writes the listed annotations (and the embedded files of file attachments) as
    /// objects; called by Finish.
    void WriteAnnots();
    /// The action's /S name and its entries ("/URI /URI <...>"), strings encrypted for
    /// `objNo`, for an action on page `pageNo`; empty when it cannot be written.
    std::string GetActionEntries(const TzkAnnotAction& action, int objNo, int pageNo);
    /// Page x of a native x, in points (as /Rect).
    double AnnotX(double x) const;
    /// Page y of a native y on page `pageNo`, in points (as /Rect).
    double AnnotY(double y, int pageNo) const;
    /// Object number of page `pageNo` when it has been written (or begun), else 0.
    int PageObjNo(int pageNo) const;

    TzkPDFAnnotList FAnnotList;
    /// (page number, its open and close actions), one entry a page.
    std::vector<std::pair<int, std::unique_ptr<TzkPageEventAction>>> FPageEventActionList;

    TzkPDFCustomDocInfoList FCstDocInfoList;
    TzkDocEventJSAction FDocEventJSAction;
    int FCstDocInfo = 0;
    int FDocEventJS = 0;
    int FAcroForms = 0;

private:
    /// The class entries of `annot` (object `objNo`), after /Rect; writes the embedded file
    /// of a file attachment first.
    std::string GetAnnotEntries(const TzkPDFAnnot& annot, int objNo, const std::string& date);
    /// Converts the rectangle of a go-to action to native units.
    void PlaceAction(TzkAnnotAction* action) const;
    /// Writes the embedded file stream of `path` as a new object; returns its number.
    int WriteEmbeddedFile(const std::string& path);
    void WriteMetadata();
    void ClearDocumentLists() noexcept;
};

} // namespace pressglint
