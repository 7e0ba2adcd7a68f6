// TzkExPDFEngine: interactive form fields. Adding a field converts its rectangle like an
// annotation's and gives its font an entry of the form-font table; a page lists its fields'
// widgets when it ends (a radio-button group its items); Finish writes the listed fields
// with their appearance streams, the fonts and the interactive form dictionary.
//
// Field texts are byte strings while they are printable ASCII and Unicode text strings
// otherwise, always through the encryption hook of the field's object. A field whose texts
// are all within Windows-1252 has a simple TrueType font, embedded whole or not at all;
// another one has the composite font of the face that shows its text (the document's font
// table, /DFn in /DR), and its appearances draw the text as a page does, font-linked and
// shaped. Check marks and radio dots are drawn with the standard font ZapfDingbats (/ZaDb).

#include "pdf/zkExPDFEng.h"

#include "pdf/zkExPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/FontService.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace pressglint {

namespace {

// Character codes in ZapfDingbats, indexed by the Symbol enumeration through EnumText, so the
// order here must follow the enumerators. The chosen one is both drawn in the appearance and
// written as /CA.
constexpr std::array<const char*, 6> CSymbols{"4", "l", "8", "u", "n", "H"};

enum class TFieldKind : std::uint8_t {
    fkNone,
    fkSignature,
    fkPushButton,
    fkCheckBox,
    fkRadio,
    fkText,
    fkCombo,
    fkList
};

TFieldKind KindOf(const TzkPDFFormField& f) {
    if (dynamic_cast<const TzkPDFFormSignatureField*>(&f)) {
        return TFieldKind::fkSignature;
    }
    if (dynamic_cast<const TzkPDFFormPushButton*>(&f)) {
        return TFieldKind::fkPushButton;
    }
    if (dynamic_cast<const TzkPDFFormCheckBox*>(&f)) {
        return TFieldKind::fkCheckBox;
    }
    if (dynamic_cast<const TzkPDFFormRadioButton*>(&f)) {
        return TFieldKind::fkRadio;
    }
    if (dynamic_cast<const TzkPDFFormTextField*>(&f)) {
        return TFieldKind::fkText;
    }
    if (dynamic_cast<const TzkPDFFormComboBox*>(&f)) {
        return TFieldKind::fkCombo;
    }
    if (dynamic_cast<const TzkPDFFormListBox*>(&f)) {
        return TFieldKind::fkList;
    }
    return TFieldKind::fkNone;
}

/// The prefix of a field's made-up name.
const char* NamePrefix(TFieldKind kind) {
    switch (kind) {
    case TFieldKind::fkSignature:
        return "Signature";
    case TFieldKind::fkPushButton:
        return "Btn";
    case TFieldKind::fkCheckBox:
        return "ChBtn";
    case TFieldKind::fkRadio:
        return "RBtn";
    case TFieldKind::fkText:
        return "Text";
    case TFieldKind::fkCombo:
        return "Combo";
    case TFieldKind::fkList:
    case TFieldKind::fkNone:
        break;
    }
    return "List";
}

/// The bytes of a text string: the characters themselves while all are printable ASCII
/// (where every encoding agrees), otherwise a Unicode text string.
std::string TextBytes(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        // One character outside the range, even a tab, switches the whole string to Unicode; the
        // bytes gathered so far are dropped.
        if (c < 0x20 || c > 0x7E) {
            return ToUnicodeBytes(s);
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

/// "r g b" for /BG and /BC; nothing for clNone (transparent).
std::string MKColor(TColor c) {
    return c == clNone ? std::string() : ColorToPDFColor(c);
}

/// The export name of radio item `index`.
std::u16string RadioValue(const TzkPDFFormRadioItem& item, std::size_t index) {
    if (!item.Value.empty()) {
        return item.Value;
    }
    // The number counts from 1, so the first item without a value exports 1. Digits are ASCII, so
    // each char can be widened as it is.
    const std::string n = std::to_string(index + 1);
    return std::u16string(n.begin(), n.end());
}

std::string NameBytes(std::u16string_view v) {
    // The result carries its leading slash. The same name serves as key in the item's /AP, as /AS
    // and as the group's /V, and these must match byte for byte for the viewer to find the
    // selected state.
    return PDFName(Utf16ToUtf8(v));
}

/// Whether the field's appearance cannot show what the field holds, so that a viewer must
/// draw it itself: an invisible push button has none.
bool NeedsViewerAppearance(const TzkPDFFormField& f) {
    const auto* b = dynamic_cast<const TzkPDFFormPushButton*>(&f);
    return b != nullptr && !b->Visible;
}

/// The texts a field of `kind` shows or may show, one after the other.
std::u16string FieldTexts(const TzkPDFFormField& f, TFieldKind kind) {
    std::u16string all = f.Value + u" " + f.DefaultValue;
    const std::vector<std::u16string>* items = nullptr;
    switch (kind) {
    case TFieldKind::fkPushButton: {
        const auto& b = static_cast<const TzkPDFFormPushButton&>(f);
        return b.NormalCaption + u" " + b.RolloverCaption + u" " + b.DownCaption;
    }
    case TFieldKind::fkCombo:
        items = &static_cast<const TzkPDFFormComboBox&>(f).Items;
        break;
    case TFieldKind::fkList:
        items = &static_cast<const TzkPDFFormListBox&>(f).Items;
        break;
    case TFieldKind::fkText:
        // A password is never shown (nor written).
        if (static_cast<const TzkPDFFormTextField&>(f).IsPassword) {
            return {};
        }
        break;
    case TFieldKind::fkNone:
    case TFieldKind::fkSignature:
    case TFieldKind::fkCheckBox:
    case TFieldKind::fkRadio:
        return {};
    }
    if (items != nullptr) {
        for (const std::u16string& item : *items) {
            all += u" " + item;
        }
    }
    return all;
}

/// Whether the field's text needs a composite font: a text of it is beyond Windows-1252.
bool NeedsCompositeFont(const TzkPDFFormField& f, TFieldKind kind) {
    return !IsAnsiText(FieldTexts(f, kind));
}

} // namespace

int TzkExPDFEngine::FormFontIndex(const TFont& font) {
    for (std::size_t i = FExDoc->FFormFonts.size(); i-- > 0;) {
        if (FExDoc->FFormFonts[i]->IsEqual(font)) {
            return static_cast<int>(i);
        }
    }
    auto entry = std::make_unique<TzkPDFFont>(font, GetNewObjNo(), false, false, false);
    FExDoc->FFormFonts.push_back(std::move(entry));
    return static_cast<int>(FExDoc->FFormFonts.size()) - 1;
}

bool TzkExPDFEngine::AddFormItem(std::unique_ptr<TzkPDFFormField> field) {
    if (!field || !IsDocumentStarted()) {
        return false;
    }
    const TFieldKind kind = KindOf(*field);
    if (kind == TFieldKind::fkNone) {
        return false;
    }
    CheckArchivalField(*field);
    if (kind == TFieldKind::fkRadio) {
        auto& group = static_cast<TzkPDFFormRadioButton&>(*field);
        bool any = false;
        for (auto& item : group.Items) {
            if (item && !PlaceOnPage(item->Rect)) {
                item.reset();
            }
            any = any || item != nullptr;
        }
        if (!any) {
            return false;
        }
    } else if (!PlaceOnPage(field->Rect)) {
        return false;
    }
    field->FPageNumber = CurrentPage();
    TzkPDFFormFieldEntry entry;
    entry.ObjNo = GetNewObjNo();
    if (kind == TFieldKind::fkCheckBox || kind == TFieldKind::fkRadio) {
        if (FExDoc->FZapfDingbatsObj == 0) {
            FExDoc->FZapfDingbatsObj = GetNewObjNo();
        }
    } else if (kind != TFieldKind::fkSignature && !NeedsCompositeFont(*field, kind)) {
        field->FFontIndex = FormFontIndex(field->Font);
    }
    entry.Field = std::move(field);
    FExDoc->FPDFFormFields.push_back(std::move(entry));
    return true;
}

int TzkExPDFEngine::CompositeFontFor(const TFont& font, std::u16string_view text) {
    TFont mapped = font;
    MapFont().GetTrueTypeFont(std::u16string(text), mapped);
    // The characters beyond Windows-1252 of each face (the others may be simple runs).
    std::vector<std::pair<std::u16string, std::size_t>> counts;
    for (const TzkTextFacePart& part : FontForText(std::u16string(text), font)) {
        if (part.FaceName.empty()) {
            continue;
        }
        std::size_t n = 0;
        for (char16_t c : text.substr(static_cast<std::size_t>(part.Start),
                                      static_cast<std::size_t>(part.Length))) {
            n += WideCharToAnsi(c) < 0 ? 1 : 0;
        }
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& e) { return e.first == part.FaceName; });
        if (it == counts.end()) {
            counts.emplace_back(part.FaceName, n);
        } else {
            it->second += n;
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most != counts.end() && most->second > 0) {
        mapped.Name = most->first;
    }
    const int index = FontEntry(mapped, TzkFontEncoding::feCID, true);
    FExDoc->FDRFonts.insert(index);
    return index;
}

std::pair<std::string, int> TzkExPDFEngine::FieldFont(const TzkPDFFormField& field) const {
    if (field.FDocFontIndex >= 0) {
        return {
            "/DF" + std::to_string(field.FDocFontIndex),
            FontTable()[static_cast<std::size_t>(field.FDocFontIndex)]->FontInfo().FfiFontObjRef};
    }
    if (field.FFontIndex < 0) {
        return {"/ZaDb", FExDoc->FZapfDingbatsObj};
    }
    const auto i = static_cast<std::size_t>(field.FFontIndex);
    return {"/F" + std::to_string(i), FExDoc->FFormFonts[i]->FontInfo().FfiFontObjRef};
}

void TzkExPDFEngine::WriteFormFields() {
    std::string fields;
    for (std::size_t i = 0; i < FExDoc->FPDFFormFields.size(); ++i) {
        const TzkPDFFormFieldEntry& entry = FExDoc->FPDFFormFields[i];
        // A field no written page lists (its page was filtered out) is not written; its
        // number becomes a null object.
        if (!entry.Listed) {
            continue;
        }
        WriteObj(GetFormFieldEntries(entry, static_cast<int>(i)) + "\r\n", entry.ObjNo, true);
        fields += MakeObjRef(entry.ObjNo) + " ";
    }

    // Whole fonts: a viewer may type any character into a field.
    const TzkTTFontEmbedding embedding = FontEmbedding() == TzkTTFontEmbedding::etfNone
                                             ? TzkTTFontEmbedding::etfNone
                                             : TzkTTFontEmbedding::etfFull;
    WritePDFFonts(
        *this, FExDoc->FFormFonts, embedding,
        [this](const std::u16string& name) { return FontProgramExcluded(name); }, IsArchival());
    if (FExDoc->FZapfDingbatsObj > 0) {
        WriteObj("/Type /Font/Subtype /Type1/BaseFont /ZapfDingbats\r\n", FExDoc->FZapfDingbatsObj,
                 true);
    }

    // Every field is written with appearances that show it; a viewer is asked to draw them
    // anew only when one cannot (its own drawing would replace good ones otherwise).
    bool need = false;
    for (const TzkPDFFormFieldEntry& entry : FExDoc->FPDFFormFields) {
        need = need || (entry.Listed && NeedsViewerAppearance(*entry.Field));
    }
    std::string body = "/Fields [" + fields + "]/NeedAppearances " + (need ? "true" : "false");
    // The form's default appearance uses the first field's font; every font a /DA names is
    // listed once in /DR.
    std::string da;
    for (const TzkPDFFormFieldEntry& entry : FExDoc->FPDFFormFields) {
        if (entry.Listed && KindOf(*entry.Field) != TFieldKind::fkSignature) {
            da = FieldFont(*entry.Field).first + " 12 Tf 0 g";
            break;
        }
    }
    if (!da.empty()) {
        body += "/DA <" + GetHexOfStr(WritePDFString(da, FExDoc->FAcroForms, 0)) + ">";
    }
    if (!FExDoc->FFormFonts.empty() || FExDoc->FZapfDingbatsObj > 0 || !FExDoc->FDRFonts.empty()) {
        body += "/DR << /Font <<";
        for (std::size_t i = 0; i < FExDoc->FFormFonts.size(); ++i) {
            body += " /F" + std::to_string(i) + " " +
                    MakeObjRef(FExDoc->FFormFonts[i]->FontInfo().FfiFontObjRef);
        }
        if (FExDoc->FZapfDingbatsObj > 0) {
            body += " /ZaDb " + MakeObjRef(FExDoc->FZapfDingbatsObj);
        }
        for (const int i : FExDoc->FDRFonts) {
            body += " /DF" + std::to_string(i) + " " +
                    MakeObjRef(FontTable()[static_cast<std::size_t>(i)]->FontInfo().FfiFontObjRef);
        }
        body += ">> >>";
    }
    WriteObj(body + "\r\n", FExDoc->FAcroForms, true);
}

/// What every kind of field writes alike, worked out before the kind's own entries: the
/// field's object and page, its rectangle, colours, font, /DA and /T.
struct TzkExPDFEngine::TFieldContext {
    TzkExPDFEngine& Engine;
    int ObjNo = 0;
    int PageNo = 0;
    std::string Rect{}; ///< the numbers of the field's /Rect
    double Width = 0, Height = 0;
    std::string Background{}, Border{}; ///< /BG and /BC
    std::string FontName{};
    int FontObj = 0;
    std::string DA{}; ///< "/DA <...> "
    std::string T{};  ///< "/T <...> "

    /// `s` as a text string of the field's object, in hex.
    std::string Hex(std::u16string_view s) const {
        return GetHexOfStr(Engine.WritePDFString(TextBytes(s), ObjNo, 0));
    }
    /// The numbers of a /Rect on the field's page.
    std::string RectText(const TzkRect& r) const {
        return NumToStr(Engine.AnnotX(r.Left)) + " " + NumToStr(Engine.AnnotY(r.Top, PageNo)) +
               " " + NumToStr(Engine.AnnotX(r.Right)) + " " +
               NumToStr(Engine.AnnotY(r.Bottom, PageNo));
    }
    /// Width and height of `r` in points.
    double WidthOf(const TzkRect& r) const {
        return (r.Right - r.Left) * Engine.FPixelToPointMultiplier;
    }
    double HeightOf(const TzkRect& r) const {
        return (r.Bottom - r.Top) * Engine.FPixelToPointMultiplier;
    }
};

std::string TzkExPDFEngine::GetFormFieldEntries(const TzkPDFFormFieldEntry& entry, int index) {
    const TzkPDFFormField& f = *entry.Field;
    const TFieldKind kind = KindOf(f);
    const std::u16string name = !f.FieldName.empty() ? f.FieldName : [&] {
        const std::string s = NamePrefix(kind) + std::to_string(index);
        return std::u16string(s.begin(), s.end());
    }();
    if (kind != TFieldKind::fkSignature && f.FFontIndex < 0 && NeedsCompositeFont(f, kind)) {
        entry.Field->FDocFontIndex = CompositeFontFor(f.Font, FieldTexts(f, kind));
    }
    const TFieldContext c = FieldContext(f, entry.ObjNo, name);
    int flags = (f.Preferences.Contains(TzkAcroFieldPreferencesType::afpReadOnly) ? 1 : 0) |
                (f.Preferences.Contains(TzkAcroFieldPreferencesType::afpRequired) ? 2 : 0) |
                (f.Preferences.Contains(TzkAcroFieldPreferencesType::afpNoExport) ? 4 : 0);
    std::string d;
    switch (kind) {
    case TFieldKind::fkSignature:
        d = SignatureFieldEntries(c);
        break;
    case TFieldKind::fkPushButton:
        d = PushButtonEntries(static_cast<const TzkPDFFormPushButton&>(f), c, flags);
        break;
    case TFieldKind::fkCheckBox:
        d = CheckBoxEntries(static_cast<const TzkPDFFormCheckBox&>(f), c);
        break;
    case TFieldKind::fkRadio:
        d = RadioGroupEntries(static_cast<const TzkPDFFormRadioButton&>(f), c, flags);
        break;
    case TFieldKind::fkText:
        d = TextFieldEntries(static_cast<const TzkPDFFormTextField&>(f), c, flags);
        break;
    case TFieldKind::fkCombo:
        d = ComboBoxEntries(static_cast<const TzkPDFFormComboBox&>(f), c, flags);
        break;
    case TFieldKind::fkList:
        d = ListBoxEntries(static_cast<const TzkPDFFormListBox&>(f), c, flags);
        break;
    case TFieldKind::fkNone:
        break;
    }
    // A radio-button group is no widget: its items carry /F 4.
    if (kind != TFieldKind::fkRadio) {
        d += "/F 4";
    }
    return d + "/Ff " + std::to_string(flags);
}

TzkExPDFEngine::TFieldContext TzkExPDFEngine::FieldContext(const TzkPDFFormField& f, int objNo,
                                                           std::u16string_view name) {
    TFieldContext c{*this, objNo, f.PageNumber()};
    c.Rect = c.RectText(f.Rect);
    c.Width = c.WidthOf(f.Rect);
    c.Height = c.HeightOf(f.Rect);
    c.Background = MKColor(f.BackgroundColor);
    c.Border = MKColor(f.BorderColor);
    std::tie(c.FontName, c.FontObj) = FieldFont(f);
    c.DA = "/DA <" +
           GetHexOfStr(WritePDFString(c.FontName + " " + std::to_string(f.Font.Size) + " Tf " +
                                          ColorToPDFColor(f.Font.Color) + " rg",
                                      objNo, 0)) +
           "> ";
    c.T = "/T <" + c.Hex(name) + "> ";
    return c;
}

std::string TzkExPDFEngine::SignatureFieldEntries(const TFieldContext& c) {
    return "/Type /Annot /Subtype /Widget /Rect [ " + c.Rect + " ] /P " +
           MakeObjRef(PageObjNo(c.PageNo)) + " /FT /Sig /MK <<>> " + c.T;
}

std::string TzkExPDFEngine::PushButtonEntries(const TzkPDFFormPushButton& x, const TFieldContext& c,
                                              int& flags) {
    const double w = c.Width, h = c.Height;
    flags |= 65536;
    std::string d =
        "/Type /Annot /Subtype /Widget /Rect [ " + c.Rect + " ] " +
        GetAnnotBrushStyle(2, TzkAnnotBrushStyle::absBeveled) +
        (x.AltFieldName.empty() ? std::string() : "/TU <" + c.Hex(x.AltFieldName) + "> ") + c.DA +
        "/FT /Btn ";
    if (x.Visible) {
        const int normal = WriteAppearance(PushButtonAppearance(x, w, h, x.NormalCaption, false), w,
                                           h, c.FontName, c.FontObj);
        d += "/MK << /BG [ " + c.Background + " ] /BC [ " + c.Border + " ] /AC <" +
             c.Hex(x.DownCaption) + "> /RC <" + c.Hex(x.RolloverCaption) + "> /CA <" +
             c.Hex(x.NormalCaption) + ">>> /H /P /AP << /N " + MakeObjRef(normal);
        if (IsArchival()) {
            d += " >>"; // the normal appearance alone (ISO 19005-1, 6.5.3)
        } else {
            const int down = WriteAppearance(PushButtonAppearance(x, w, h, x.DownCaption, true), w,
                                             h, c.FontName, c.FontObj);
            const int rollover =
                WriteAppearance(PushButtonAppearance(x, w, h, x.RolloverCaption, false), w, h,
                                c.FontName, c.FontObj);
            d += " /D " + MakeObjRef(down) + " /R " + MakeObjRef(rollover) + " >>";
        }
    } else {
        d += "/H /N ";
    }
    d += c.T;
    switch (x.Action) {
    case TzkPushButtonAction::pbaReset:
        d += "/A << /S /ResetForm >>";
        break;
    case TzkPushButtonAction::pbaSubmit: {
        const char* format = x.FormSubmitFormat == TzkFormSubmitFormat::fsfHTML  ? "/Flags 4 "
                             : x.FormSubmitFormat == TzkFormSubmitFormat::fsfXML ? "/Flags 32 "
                                                                                 : "";
        d += std::string("/A << /S /SubmitForm ") + format + "/F <" +
             GetHexOfStr(WritePDFString(URIAscii(x.SubmitURL), c.ObjNo, 0)) + "> >>";
        break;
    }
    case TzkPushButtonAction::pbaJavaScript:
        d += "/A << /S /JavaScript /JS <" + c.Hex(x.JavaScript) + "> >>";
        break;
    case TzkPushButtonAction::pbaNone:
        break;
    }
    return d;
}

std::string TzkExPDFEngine::CheckBoxEntries(const TzkPDFFormCheckBox& x, const TFieldContext& c) {
    const std::string sym = EnumText(x.Symbol, CSymbols);
    std::array<int, 4> ap{};
    for (int k = 0; k < 4; ++k) {
        ap[static_cast<std::size_t>(k)] = WriteAppearance(
            MarkAppearance(x, c.Width, c.Height, k % 2 == 0 ? sym : std::string(), k >= 2, false),
            c.Width, c.Height, c.FontName, c.FontObj);
    }
    const char* state = x.Checked ? "/Yes " : "/Off ";
    return "/Type /Annot /Rect [ " + c.Rect + " ] " +
           GetAnnotBrushStyle(1, TzkAnnotBrushStyle::absSolid) +
           " /H /N /FT /Btn /Subtype /Widget " + c.DA + "/MK << /BC [ " + c.Border + " ] /BG [ " +
           c.Background + " ] /CA <" + GetHexOfStr(WritePDFString(sym, c.ObjNo, 0)) +
           ">>> /AP << /N << /Yes " + MakeObjRef(ap[0]) + " /Off " + MakeObjRef(ap[1]) +
           " >> /D << /Yes " + MakeObjRef(ap[2]) + " /Off " + MakeObjRef(ap[3]) + " >> >> " + c.T +
           "/V " + state + "/DV " + state + "/AS " + state;
}

std::string TzkExPDFEngine::RadioGroupEntries(const TzkPDFFormRadioButton& x,
                                              const TFieldContext& c, int& flags) {
    flags |= 32768 | (x.AtleastOneSelectedItem ? 16384 : 0);
    const std::string sym = EnumText(x.Symbol, CSymbols);
    std::string kids;
    std::string selected;
    for (std::size_t i = 0; i < x.Items.size(); ++i) {
        const TzkPDFFormRadioItem* item = x.Items[i].get();
        if (item == nullptr) {
            continue; // an item refused when the group was added
        }
        const std::string value = NameBytes(RadioValue(*item, i));
        const bool on = static_cast<int>(i) == x.SelectedItemIndex;
        if (on) {
            selected = value;
        }
        const double iw = c.WidthOf(item->Rect), ih = c.HeightOf(item->Rect);
        std::array<int, 4> ap{};
        for (int k = 0; k < 4; ++k) {
            ap[static_cast<std::size_t>(k)] = WriteAppearance(
                MarkAppearance(*item, iw, ih, k % 2 == 0 ? sym : std::string(), k >= 2, true), iw,
                ih, c.FontName, c.FontObj);
        }
        WriteObj("/Type /Annot/Subtype /Widget/P " + MakeObjRef(PageObjNo(c.PageNo)) + "/Rect [" +
                     c.RectText(item->Rect) + "]/Parent " + MakeObjRef(c.ObjNo) + " /MK <</BG [" +
                     MKColor(item->BackgroundColor) + "]/BC [" + MKColor(item->BorderColor) +
                     "]/CA <" + GetHexOfStr(WritePDFString(sym, item->FObjNo, 0)) + ">>>/AS " +
                     (on ? value : std::string("/Off")) + "/F 4/AP <</N <<" + value + " " +
                     MakeObjRef(ap[0]) + "/Off " + MakeObjRef(ap[1]) + ">> /D <<" + value + " " +
                     MakeObjRef(ap[2]) + "/Off " + MakeObjRef(ap[3]) + ">> >>\r\n",
                 item->FObjNo, true);
        kids += " " + MakeObjRef(item->FObjNo);
    }
    std::string d;
    if (!selected.empty()) {
        d = "/DV " + selected + " /V " + selected;
    }
    return d + c.T + c.DA + "/FT /Btn/Kids [" + kids + "]";
}

std::string TzkExPDFEngine::TextFieldEntries(const TzkPDFFormTextField& x, const TFieldContext& c,
                                             int& flags) {
    flags |= (x.IsMultiline ? 4096 : 0) | (x.IsPassword ? 8192 : 0) |
             (x.IsFileSelect ? 1048576 : 0) | (x.IsDoNotSpellCheck ? 4194304 : 0) |
             (x.IsDoNotScroll ? 8388608 : 0);
    constexpr std::array<const char*, 3> quadding{"/Q 0", "/Q 2", "/Q 1"};
    const int ap = WriteAppearance(TextFieldAppearance(x, c.Width, c.Height), c.Width, c.Height,
                                   c.FontName, c.FontObj);
    std::string d = "/Type /Annot /Subtype /Widget " +
                    GetAnnotBrushStyle(1, TzkAnnotBrushStyle::absSolid) + " /MK << " +
                    (x.IsBorder ? "/BC [ " + c.Border + " ] " : std::string()) + "/BG [ " +
                    c.Background + " ] >> /Rect [ " + c.Rect + " ] " + c.DA + "/FT /Tx " +
                    EnumText(x.HAlignment, quadding);
    // A password is never written: no value, no default value.
    if (!x.IsPassword) {
        d += " /V <" + c.Hex(x.Value) + "> /DV <" + c.Hex(x.DefaultValue) + ">";
    } else {
        d += " ";
    }
    d += "/AP << /N " + MakeObjRef(ap) + " >> " + c.T;
    if (x.MaxLength != -1) {
        d += "/MaxLen " + std::to_string(x.MaxLength);
    }
    return d;
}

std::string TzkExPDFEngine::ChoiceFieldHead(const std::vector<std::u16string>& items, bool sort,
                                            const TFieldContext& c, int& flags) {
    std::string opt;
    for (const std::u16string& item : items) {
        opt += " <" + c.Hex(item) + ">";
    }
    flags |= sort ? 524288 : 0;
    return "/Type /Annot /Subtype /Widget /Rect [ " + c.Rect + " ]" +
           GetAnnotBrushStyle(1, TzkAnnotBrushStyle::absSolid) + " /Opt [ " + opt + " ] " + c.DA +
           "/FT /Ch /MK << /BC [ " + c.Border + " ] /BG [ " + c.Background + " ] >> ";
}

std::string TzkExPDFEngine::ComboBoxEntries(const TzkPDFFormComboBox& x, const TFieldContext& c,
                                            int& flags) {
    std::string d = ChoiceFieldHead(x.Items, x.IsSortList, c, flags);
    flags |= x.IsEditable ? 393216 : 131072;
    const std::u16string shown = ComboShownValue(x);
    const int ap = WriteAppearance(ChoiceAppearance(x, c.Width, c.Height, {shown}, true), c.Width,
                                   c.Height, c.FontName, c.FontObj);
    return d + "/AP << /N " + MakeObjRef(ap) + " >> " + c.T + "/V <" + c.Hex(shown) + "> /DV <" +
           c.Hex(shown) + "> ";
}

std::string TzkExPDFEngine::ListBoxEntries(const TzkPDFFormListBox& x, const TFieldContext& c,
                                           int& flags) {
    std::string d = ChoiceFieldHead(x.Items, x.IsSortList, c, flags);
    flags |= x.IsMultiSelect ? 2097152 : 0;
    if (!x.Items.empty()) {
        d += "/V <" + c.Hex(x.Items.front()) + "> /DV <" + c.Hex(x.Items.front()) + "> ";
    }
    const int ap = WriteAppearance(ChoiceAppearance(x, c.Width, c.Height, x.Items, false), c.Width,
                                   c.Height, c.FontName, c.FontObj);
    return d + "/AP << /N " + MakeObjRef(ap) + " >> " + c.T;
}

} // namespace pressglint
