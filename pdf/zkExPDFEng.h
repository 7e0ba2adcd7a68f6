#pragma once
/// \file
/// TzkExPDFEngine: the PDF writer core extended by annotations and their actions, the open
/// and close actions of pages, a custom XMP metadata stream and the document's JavaScript
/// actions (before/after print and save, before close).

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFAnnots.h"
#include "pdf/zkPDFFont3.h"
#include "pdf/zkPDFFormFields.h"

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
    void SetName(std::string_view v) { SetName(Utf8Argument(v, "TzkPDFCustomDocInfo::SetName")); }
    const std::u16string& Value() const { return FValue; }
    void SetValue(const std::u16string& v) { FValue = v; }
    void SetValue(std::string_view v) {
        SetValue(Utf8Argument(v, "TzkPDFCustomDocInfo::SetValue"));
    }

private:
    TzkCustomDocInfoSchema FSchema = TzkCustomDocInfoSchema::schAdobePDF;
    std::u16string FName, FValue;
};

using TzkPDFCustomDocInfoList = std::vector<std::unique_ptr<TzkPDFCustomDocInfo>>;

/// The document's scripts, each a JavaScript program or empty; the setters take UTF-16 or
/// UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
class TzkDocEventJSAction {
public:
    void Assign(const TzkDocEventJSAction& source) { *this = source; }
    const std::u16string& BeforeClose() const { return FBeforeClose; }
    void SetBeforeClose(const std::u16string& v) { FBeforeClose = v; }
    void SetBeforeClose(std::string_view v) {
        SetBeforeClose(Utf8Argument(v, "TzkDocEventJSAction::SetBeforeClose"));
    }
    const std::u16string& BeforeSave() const { return FBeforeSave; }
    void SetBeforeSave(const std::u16string& v) { FBeforeSave = v; }
    void SetBeforeSave(std::string_view v) {
        SetBeforeSave(Utf8Argument(v, "TzkDocEventJSAction::SetBeforeSave"));
    }
    const std::u16string& AfterSave() const { return FAfterSave; }
    void SetAfterSave(const std::u16string& v) { FAfterSave = v; }
    void SetAfterSave(std::string_view v) {
        SetAfterSave(Utf8Argument(v, "TzkDocEventJSAction::SetAfterSave"));
    }
    const std::u16string& BeforePrint() const { return FBeforePrint; }
    void SetBeforePrint(const std::u16string& v) { FBeforePrint = v; }
    void SetBeforePrint(std::string_view v) {
        SetBeforePrint(Utf8Argument(v, "TzkDocEventJSAction::SetBeforePrint"));
    }
    const std::u16string& AfterPrint() const { return FAfterPrint; }
    void SetAfterPrint(const std::u16string& v) { FAfterPrint = v; }
    void SetAfterPrint(std::string_view v) {
        SetAfterPrint(Utf8Argument(v, "TzkDocEventJSAction::SetAfterPrint"));
    }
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

/// Whether every character of `text` is one XML can carry (and no surrogate is unpaired).
bool IsXMLText(std::u16string_view text);

/// What the XMP metadata of a PDF/A document repeats of the information dictionary; dates
/// in XMP form ("2024-01-15T14:30:00+01:00"). Blank texts are left out, as the information
/// dictionary leaves them out.
struct TzkArchivalMetadata {
    std::u16string Title, Author, Subject, Keywords, Creator, Producer;
    std::string CreateDate, ModifyDate;
};

/// The XMP packet of a PDF/A-1b document, UTF-8, values escaped: pdfaid:part 1 and
/// pdfaid:conformance B; dc:title, dc:creator (Author), dc:description (Subject),
/// pdf:Keywords, pdf:Producer, xmp:CreatorTool (Creator), xmp:CreateDate and
/// xmp:ModifyDate; a packet header without bytes or encoding, and padding for editing in
/// place.
std::string MakeArchivalXMPPacket(const TzkArchivalMetadata& metadata);

/// One annotation of the document: its object number and whether a page lists it.
struct TzkPDFAnnotEntry {
    int ObjNo = 0;
    std::unique_ptr<TzkPDFAnnot> Annot;
    /// Set when the page's /Annots took the reference; only listed annotations are written.
    bool Listed = false;
};
using TzkPDFAnnotList = std::vector<TzkPDFAnnotEntry>;

/// One form field of the document: its object number and whether its page lists it.
struct TzkPDFFormFieldEntry {
    int ObjNo = 0;
    std::unique_ptr<TzkPDFFormField> Field;
    /// Set when the page's /Annots took the field's widgets; only listed fields are written.
    bool Listed = false;
};
using TzkPDFFormFieldList = std::vector<TzkPDFFormFieldEntry>;

// The extended engine's state while it writes a document (pdf/zkExPDFEng_state.h, internal).
struct TzkExPDFDocumentState;

class TzkExPDFEngine : public TzkCustomPDFEngine {
public:
    TzkExPDFEngine();
    ~TzkExPDFEngine() override;

    // --- annotations and actions (zkExPDFEng_annots.cpp, zkExPDFEng_actions.cpp) -------------

    /// Adds `annot` to the current page (the engine owns it from then on). Its Rect, points
    /// and margins are converted from the measurement unit and moved by the content band's
    /// top-left corner, the rectangle of a go-to action is converted. Returns false, and
    /// the annotation is dropped without using an object number, outside a document, when
    /// the rectangle's top-left corner lies outside the content band, for a file attachment
    /// whose file is not a readable regular file, and for a class the writer does not know.
    bool AddAnnotItem(std::unique_ptr<TzkPDFAnnot> annot);
    /// The annotations of the current document, in the order they were added.
    const TzkPDFAnnotList& AnnotList() const;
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

    /// Lists the current page's annotations and then its form-field widgets in its /Annots,
    /// then writes the page.
    void EndPage() override;

    // --- form fields (zkExPDFEng_forms.cpp, zkExPDFEng_appearances.cpp) -------------------

    /// Adds `field` to the current page (the engine owns it from then on): its rectangle
    /// (each item's, for a radio-button group) is converted like an annotation's and its font
    /// gets an entry in the form-font table while its texts are within Windows-1252 (beyond,
    /// it gets a composite font of the document's font table when the document is finished).
    /// Returns false, and the field is dropped, outside a document, for a radio-button group
    /// without items (or none left inside the band), and for another field whose top-left corner
    /// lies outside the content band. A radio item outside the band leaves its slot empty.
    bool AddFormItem(std::unique_ptr<TzkPDFFormField> field);
    /// The form fields of the current document, in the order they were added.
    const TzkPDFFormFieldList& FormFields() const;
    /// The fonts of the fields (resource /Fn of the form is entry n): simple TrueType fonts,
    /// embedded whole or not at all, never as a subset (a viewer types any character).
    const std::vector<std::unique_ptr<TzkPDFFont>>& FormFontTable() const;

    /// The document's scripts. Start empties them, so they are set after BeginDoc.
    TzkDocEventJSAction& DocEventJSAction() { return FDocEventJSAction; }
    const TzkDocEventJSAction& DocEventJSAction() const { return FDocEventJSAction; }
    void SetDocEventJSAction(const TzkDocEventJSAction& v) { FDocEventJSAction.Assign(v); }

    /// Adds a custom metadata entry to the current document (the engine owns it). Outside a
    /// document the entry is dropped. EInvalidMetadata (and the entry is dropped) for a
    /// name that is not an XML name or a text XML cannot carry; EPDFConformance in a PDF/A
    /// document, whose metadata holds the properties of the information dictionary alone.
    void AddCustomDocInfo(std::unique_ptr<TzkPDFCustomDocInfo> info);
    const TzkPDFCustomDocInfoList& CustomDocInfoList() const;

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

    /// Writes the listed fields with their appearance streams, their fonts and the
    /// interactive form dictionary (object FAcroForms); called by Finish.
    void WriteFormFields();

    /// The state of the document being written (pdf/zkExPDFEng_state.h): given a fresh value
    /// when a document starts and when it ends.
    TzkExPDFDocumentState& ExDoc() { return *FExDoc; }
    const TzkExPDFDocumentState& ExDoc() const { return *FExDoc; }
    /// The scripts are the caller's: set after BeginDoc, emptied by the next Start only.
    TzkDocEventJSAction FDocEventJSAction;

private:
    /// The class entries of `annot` (object `objNo`), after /Rect; writes the embedded file
    /// of a file attachment first.
    std::string GetAnnotEntries(const TzkPDFAnnot& annot, int objNo, const std::string& date);
    /// Converts the rectangle of a go-to action to native units.
    void PlaceAction(TzkAnnotAction* action) const;
    /// Writes the embedded file stream of `path` as a new object; returns its number.
    int WriteEmbeddedFile(const std::string& path);
    /// Converts `r` from the measurement unit and moves it by the content band's top-left
    /// corner; false (and `r` unchanged) when its top-left corner lies outside the band. The
    /// band's rectangle goes to `band` when given.
    bool PlaceOnPage(TzkRect& r, TzkRect* band = nullptr);
    /// The form-font index of `font` (an entry made when there is none).
    int FormFontIndex(const TFont& font);
    /// The entries of field `entry`, its appearance streams written first: what every kind
    /// writes alike (FieldContext), then the entries of its kind.
    std::string GetFormFieldEntries(const TzkPDFFormFieldEntry& entry, int index);
    /// The object and page, rectangle, colours, font, /DA and /T of a field
    /// (zkExPDFEng_forms.cpp).
    struct TFieldContext;
    TFieldContext FieldContext(const TzkPDFFormField& f, int objNo, std::u16string_view name);
    // The entries of each kind of field, its appearance streams (for a radio-button group,
    // its items) written first; `flags` gets the kind's /Ff bits.
    std::string SignatureFieldEntries(const TFieldContext& c);
    std::string PushButtonEntries(const TzkPDFFormPushButton& x, const TFieldContext& c,
                                  int& flags);
    std::string CheckBoxEntries(const TzkPDFFormCheckBox& x, const TFieldContext& c);
    std::string RadioGroupEntries(const TzkPDFFormRadioButton& x, const TFieldContext& c,
                                  int& flags);
    std::string TextFieldEntries(const TzkPDFFormTextField& x, const TFieldContext& c, int& flags);
    std::string ComboBoxEntries(const TzkPDFFormComboBox& x, const TFieldContext& c, int& flags);
    std::string ListBoxEntries(const TzkPDFFormListBox& x, const TFieldContext& c, int& flags);
    /// The entries a combo box and a list box begin with (their items as /Opt).
    std::string ChoiceFieldHead(const std::vector<std::u16string>& items, bool sort,
                                const TFieldContext& c, int& flags);
    /// Writes an appearance stream (a form XObject of w x h points) drawn by `ops`, with
    /// font resource `fontName` of object `fontObj` (none when 0) and the document fonts that
    /// the lines shown for it use (ShowLine); returns its number.
    int WriteAppearance(const std::string& ops, double w, double h, const std::string& fontName,
                        int fontObj);
    /// The field's font resource, the one its /DA names: ("/F" + index, object) of its simple
    /// form font, ("/DF" + index, object) of its composite font in the document's font table,
    /// or ("/ZaDb", object).
    std::pair<std::string, int> FieldFont(const TzkPDFFormField& field) const;
    /// The composite font (Type 0, Identity-H, in the document's font table, listed in the
    /// form's /DR) for `text` in `font`: that of the face that shows most of its characters
    /// beyond Windows-1252. Returns its index.
    int CompositeFontFor(const TFont& font, std::u16string_view text);
    /// One line of text of an appearance stream (zkExPDFEng_appearances.cpp).
    struct TAppearanceLine;
    /// `text` at `size` points in `color`: in simple form font `formFont` when it is one
    /// (>= 0), otherwise drawn by the engine's text path in `font` (font linking, shaping and
    /// composite fonts as on a page).
    TAppearanceLine PrepareLine(const TFont& font, int formFont, std::u16string_view text,
                                double size, TColor color);
    /// The operators that show `line` with its baseline's left end at (x, y): a text object
    /// in `fontName` with `colorOps` for a simple font; otherwise the drawn line, moved and
    /// scaled there, its fonts noted for the appearance's resources.
    std::string ShowLine(const TAppearanceLine& line, const std::string& fontName, double size,
                         const std::string& colorOps, double x, double y);
    /// The operators that show `text` in a box of w x h points as PrepareLine and ShowLine
    /// do, aligned by `align` 2 points from the edges: one line in the middle of the box, or
    /// when `multiline` its lines from the top, each broken where the line-breaking rules
    /// allow into parts that fit the box, as far down as the box reaches.
    std::string ShowText(const TFont& font, int formFont, std::u16string_view text, bool multiline,
                         double size, TColor color, TzkAlign align, double w, double h,
                         const std::string& fontName);
    // Appearance operators of a w x h field (zkExPDFEng_appearances.cpp).
    std::string PushButtonAppearance(const TzkPDFFormPushButton& f, double w, double h,
                                     std::u16string_view caption, bool down);
    /// A check box (`round` false) or a radio item: with mark `symbol` (none when empty),
    /// pressed when `down`.
    std::string MarkAppearance(const TzkPDFFormField& f, double w, double h,
                               const std::string& symbol, bool down, bool round) const;
    std::string TextFieldAppearance(const TzkPDFFormTextField& f, double w, double h);
    /// A combo box (`combo`: one line, sunken) or a list box (its lines, the first on a dark
    /// blue bar).
    std::string ChoiceAppearance(const TzkPDFFormField& f, double w, double h,
                                 const std::vector<std::u16string>& lines, bool combo);
    /// The appearance stream of a free-text annotation of w x h points: its lines in its font
    /// and colour, aligned, `fontName` / `fontObj` being its /DA font.
    int FreeTextAppearance(const TzkPDFFreeTextAnnot& a, double w, double h, int formFont,
                           const std::string& fontName, int fontObj);
    /// The item at SelectedItemIndex, else Value, else "Choice".
    static std::u16string ComboShownValue(const TzkPDFFormComboBox& f);
    /// Writes `packet` as the document's unfiltered metadata stream (object FCstDocInfo).
    void WriteMetadata(const std::string& packet);

    // PDF/A-1b (zkExPDFEng_archival.cpp).
    /// The metadata the XMP packet repeats, from the information dictionary.
    TzkArchivalMetadata ArchivalMetadata() const;
    /// EPDFConformance for information texts that XMP cannot carry and for document scripts
    /// (Start, before the output opens, and Finish, before anything more is written).
    void CheckArchivalMetadata() const;
    /// EPDFConformance for an action, annotation or form field PDF/A-1 forbids (in forms:
    /// check boxes and radio buttons, whose ZapfDingbats marks are not embedded, unsigned
    /// signature fields and invisible push buttons, which have no appearance, reset and
    /// script buttons).
    void CheckArchivalAction(const TzkAnnotAction* action) const;
    void CheckArchivalAnnot(const TzkPDFAnnot& annot) const;
    void CheckArchivalField(const TzkPDFFormField& field) const;

    std::unique_ptr<TzkExPDFDocumentState> FExDoc;
};

} // namespace pressglint
