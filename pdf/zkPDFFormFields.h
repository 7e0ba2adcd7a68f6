#pragma once
/// \file
/// Interactive form fields of the extended PDF engine: signature fields, push buttons, check
/// boxes, radio-button groups with their items, text fields, combo boxes and list boxes.
///
/// Plain records: TzkExPDFEngine takes ownership when one is added, converts its rectangle
/// and writes it with its appearance streams when the document is finished.

#include "engine/zkUtils3.h"
#include "pdf/zkPDFAnnots.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/text/Unicode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// Field flags common to all kinds: read-only (1), required (2), not exported (4).
enum class TzkAcroFieldPreferencesType : std::uint8_t { afpReadOnly, afpRequired, afpNoExport };
using TzkAcroFieldPreferences = TzkSet<TzkAcroFieldPreferencesType>;

/// Base of all fields. Rect is in the measurement unit, relative to the content band of the
/// current page; the engine converts it when the field is added.
class TzkPDFFormField {
public:
    virtual ~TzkPDFFormField() = default;
    TzkPDFFormField(const TzkPDFFormField&) = delete;
    TzkPDFFormField& operator=(const TzkPDFFormField&) = delete;

    /// Partial field name (/T); when empty, the kind and the field's index make one.
    std::u16string FieldName;
    /// Default value (text fields).
    std::u16string DefaultValue;
    TzkAcroFieldPreferences Preferences;
    TColor BorderColor = clBlack;
    TColor BackgroundColor = clWhite;
    TzkRect Rect;
    /// Current value (a radio item: its export name).
    std::u16string Value;
    /// Font of the field's text: a simple TrueType font while all the field's texts are
    /// within Windows-1252, otherwise a composite font of the face that shows them (the
    /// appearance links fonts as text on a page does); check boxes and radio buttons draw
    /// with ZapfDingbats instead.
    TFont Font;
    /// Alternate name (/TU) of push buttons; none is written when empty.
    std::u16string AltFieldName;
    /// Push buttons: whether the appearance characteristics are written.
    bool Visible = true;
    /// FieldName, DefaultValue, Value and AltFieldName from UTF-8 (EInvalidUtf8 for bytes
    /// that are not UTF-8).
    void SetFieldName(std::string_view v) {
        FieldName = Utf8Argument(v, "TzkPDFFormField::SetFieldName");
    }
    void SetDefaultValue(std::string_view v) {
        DefaultValue = Utf8Argument(v, "TzkPDFFormField::SetDefaultValue");
    }
    void SetValue(std::string_view v) { Value = Utf8Argument(v, "TzkPDFFormField::SetValue"); }
    void SetAltFieldName(std::string_view v) {
        AltFieldName = Utf8Argument(v, "TzkPDFFormField::SetAltFieldName");
    }

    /// The page the field belongs to; set when it is added.
    int PageNumber() const { return FPageNumber; }

protected:
    TzkPDFFormField() { Font.Color = clBlack; }

private:
    friend class TzkExPDFEngine;
    int FPageNumber = 0;
    /// The simple form font of the field's text (-1 for none: marks, signatures, and text
    /// beyond Windows-1252, which gets FDocFontIndex when the document is finished).
    int FFontIndex = -1;
    /// The composite font of the document's font table that the field's /DA names; -1 for
    /// none.
    int FDocFontIndex = -1;
};

/// A signature field (not signed).
class TzkPDFFormSignatureField : public TzkPDFFormField {};

enum class TzkPushButtonAction : std::uint8_t { pbaNone, pbaSubmit, pbaReset, pbaJavaScript };
enum class TzkFormSubmitFormat : std::uint8_t { fsfHTML, fsfFDF, fsfXML };

/// A push button with its captions and action.
class TzkPDFFormPushButton : public TzkPDFFormField {
public:
    std::u16string NormalCaption, RolloverCaption, DownCaption;
    std::u16string JavaScript;
    /// The address a submit sends the form to (ASCII; other bytes are percent-encoded).
    std::string SubmitURL;
    TzkPushButtonAction Action = TzkPushButtonAction::pbaNone;
    TzkFormSubmitFormat FormSubmitFormat = TzkFormSubmitFormat::fsfFDF;
    /// The captions and the script from UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
    void SetNormalCaption(std::string_view v) {
        NormalCaption = Utf8Argument(v, "TzkPDFFormPushButton::SetNormalCaption");
    }
    void SetRolloverCaption(std::string_view v) {
        RolloverCaption = Utf8Argument(v, "TzkPDFFormPushButton::SetRolloverCaption");
    }
    void SetDownCaption(std::string_view v) {
        DownCaption = Utf8Argument(v, "TzkPDFFormPushButton::SetDownCaption");
    }
    void SetJavaScript(std::string_view v) {
        JavaScript = Utf8Argument(v, "TzkPDFFormPushButton::SetJavaScript");
    }
};

/// The mark of a check box or radio button: the ZapfDingbats characters 4, l, 8, u, n, H.
enum class TzkPDFFormCheckboxSymbol : std::uint8_t {
    pfcsCheck,
    pfcsCircle,
    pfcsCross,
    pfcsDiamond,
    pfcsSquare,
    pfcsStar
};

/// A check box; its on state is /Yes.
class TzkPDFFormCheckBox : public TzkPDFFormField {
public:
    TzkPDFFormCheckboxSymbol Symbol = TzkPDFFormCheckboxSymbol::pfcsCheck;
    bool Checked = false;
};

/// One button of a radio-button group: its own Rect and Value (the export name of its on
/// state; when empty, the item's position in the list from 1).
class TzkPDFFormRadioItem : public TzkPDFFormField {
private:
    friend class TzkExPDFEngine;
    int FObjNo = 0;
};

/// A group of radio buttons, one of which may be on.
class TzkPDFFormRadioButton : public TzkPDFFormField {
public:
    /// The buttons; an item refused when the group is added (outside the band) leaves its
    /// slot empty, so indexes keep their meaning.
    std::vector<std::unique_ptr<TzkPDFFormRadioItem>> Items;
    /// The item that is on, -1 for none.
    int SelectedItemIndex = -1;
    /// The group cannot be switched to no item on (flag 16384).
    bool AtleastOneSelectedItem = false;
    TzkPDFFormCheckboxSymbol Symbol = TzkPDFFormCheckboxSymbol::pfcsCircle;
};

/// A text field.
class TzkPDFFormTextField : public TzkPDFFormField {
public:
    bool IsMultiline = false;
    /// The value is never written: a password field has no /V, /DV or text in its appearance.
    bool IsPassword = false;
    bool IsFileSelect = false;
    bool IsDoNotSpellCheck = false;
    bool IsDoNotScroll = false;
    /// Maximum length, -1 for none.
    int MaxLength = -1;
    bool IsBorder = true;
    TzkAlign HAlignment = TzkAlign::taLeft;
};

/// A drop-down list, editable or not.
class TzkPDFFormComboBox : public TzkPDFFormField {
public:
    bool IsEditable = false;
    bool IsSortList = false;
    /// The item shown, -1 for none (then Value, or "Choice").
    int SelectedItemIndex = -1;
    std::vector<std::u16string> Items;
    /// Appends an item given in UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
    void AddItem(std::string_view v) {
        Items.push_back(Utf8Argument(v, "TzkPDFFormComboBox::AddItem"));
    }
};

/// A scrolling list; its first item is the value.
class TzkPDFFormListBox : public TzkPDFFormField {
public:
    bool IsSortList = false;
    bool IsMultiSelect = false;
    std::vector<std::u16string> Items;
    /// Appends an item given in UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
    void AddItem(std::string_view v) {
        Items.push_back(Utf8Argument(v, "TzkPDFFormListBox::AddItem"));
    }
};

} // namespace pressglint
