// Writes a one-page form with every kind of field, each with a text label: a text field, a
// text field in Greek and Cyrillic (its font a composite one of the face that has them), a
// multi-line text field, a password field, check boxes, a radio-button group, a combo box, a
// list box, a signature field and push buttons that reset and submit the form. With --pdfa
// the page is written as PDF/A-1b without the fields PDF/A-1 cannot have (see DrawForm).
//
//   form <output.pdf> [--encrypt METHOD --user-password TEXT --owner-password TEXT
//        --allow LIST] [--pdfa]

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using namespace pressglint;

namespace {

/// A field of kind T at (x, y) of size w x h, named `name`.
template <typename T>
std::unique_ptr<T> Field(double x, double y, double w, double h, const std::u16string& name) {
    // Callers give a position and a size, while Rect holds edges: the name field at (240, 60), 300
    // x 24, becomes 240, 60, 540, 84. The colours and font are defaults that a caller can replace
    // before adding the field, as the push buttons do with their background.
    auto f = std::make_unique<T>();
    f->Rect = zkRect(x, y, x + w, y + h);
    f->FieldName = name;
    f->BorderColor = clNavy;
    f->BackgroundColor = RGB(240, 245, 255);
    f->Font.Name = u"Arial";
    f->Font.Size = 11;
    return f;
}

/// The labels and the fields beside them. An `archival` form leaves out what a PDF/A-1 form
/// cannot have: check boxes and radio buttons (their marks are in ZapfDingbats, which is not
/// embedded), the signature field (no appearance) and the reset button (no ResetForm action).
void DrawForm(TzkPDFEngine& e, bool archival) {
    auto add = [&](std::unique_ptr<TzkPDFFormField> field) {
        const bool kept = dynamic_cast<TzkPDFFormCheckBox*>(field.get()) == nullptr &&
                          dynamic_cast<TzkPDFFormRadioButton*>(field.get()) == nullptr &&
                          dynamic_cast<TzkPDFFormSignatureField*>(field.get()) == nullptr &&
                          field->FieldName != u"reset";
        if (!archival || kept) {
            e.AddFormItem(std::move(field));
        }
    };
    double y = 60;
    const double labelX = 60, fieldX = 240;
    const auto label = [&](const std::u16string& text) { e.TextOut(labelX, y + 4, text); };

    label(u"Name");
    auto name = Field<TzkPDFFormTextField>(fieldX, y, 300, 24, u"name");
    name->Value = u"Erika Mustermann";
    name->Preferences.Include(TzkAcroFieldPreferencesType::afpRequired);
    add(std::move(name));
    y += 40;

    label(u"City");
    auto city = Field<TzkPDFFormTextField>(fieldX, y, 300, 24, u"city");
    city->SetValue("Αθήνα / Київ");
    add(std::move(city));
    y += 40;

    label(u"Address");
    auto address = Field<TzkPDFFormTextField>(fieldX, y, 300, 60, u"address");
    address->IsMultiline = true;
    address->DefaultValue = u"Musterstraße 1";
    address->Value = u"Musterstraße 1";
    add(std::move(address));
    y += 76;

    label(u"Password");
    auto password = Field<TzkPDFFormTextField>(fieldX, y, 160, 24, u"password");
    password->IsPassword = true;
    password->Value = u"not written";
    password->MaxLength = 16;
    add(std::move(password));
    y += 40;

    label(u"Newsletter / terms");
    auto news = Field<TzkPDFFormCheckBox>(fieldX, y, 20, 20, u"newsletter");
    news->Checked = true;
    add(std::move(news));
    auto terms = Field<TzkPDFFormCheckBox>(fieldX + 40, y, 20, 20, u"terms");
    terms->Symbol = TzkPDFFormCheckboxSymbol::pfcsCross;
    add(std::move(terms));
    y += 36;

    label(u"Delivery");
    auto delivery = Field<TzkPDFFormRadioButton>(0, 0, 0, 0, u"delivery");
    const char16_t* options[] = {u"post", u"courier", u"pickup"};
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TzkPDFFormRadioItem>();
        item->Rect = zkRect(fieldX + i * 80, y, fieldX + i * 80 + 20, y + 20);
        item->Value = options[i];
        item->BorderColor = clNavy;
        e.TextOut(fieldX + i * 80 + 26, y + 3, options[i]);
        delivery->Items.push_back(std::move(item));
    }
    delivery->SelectedItemIndex = 1;
    add(std::move(delivery));
    y += 36;

    label(u"Country");
    auto country = Field<TzkPDFFormComboBox>(fieldX, y, 200, 24, u"country");
    country->Items = {u"Deutschland", u"Österreich", u"Schweiz"};
    country->SelectedItemIndex = 0;
    add(std::move(country));
    y += 40;

    label(u"Interests");
    auto interests = Field<TzkPDFFormListBox>(fieldX, y, 200, 70, u"interests");
    interests->Items = {u"Books", u"Music", u"Travel", u"Sport"};
    interests->IsMultiSelect = true;
    add(std::move(interests));
    y += 86;

    label(u"Signature");
    add(Field<TzkPDFFormSignatureField>(fieldX, y, 240, 40, u"signature"));
    y += 60;

    auto reset = Field<TzkPDFFormPushButton>(fieldX, y, 100, 28, u"reset");
    reset->NormalCaption = reset->RolloverCaption = reset->DownCaption = u"Reset";
    reset->Action = TzkPushButtonAction::pbaReset;
    reset->BackgroundColor = clSilver;
    add(std::move(reset));
    auto submit = Field<TzkPDFFormPushButton>(fieldX + 120, y, 100, 28, u"submit");
    submit->NormalCaption = submit->RolloverCaption = u"Submit";
    submit->DownCaption = u"Sending";
    submit->Action = TzkPushButtonAction::pbaSubmit;
    submit->FormSubmitFormat = TzkFormSubmitFormat::fsfHTML;
    submit->SubmitURL = "https://example.org/form";
    submit->BackgroundColor = clSilver;
    add(std::move(submit));
}

} // namespace

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    TzkPDFEncryptionSettings encryption;
    if (argc < 2 || !examples::EncryptionOptions(2, argc, argv, encryption)) {
        std::fprintf(stderr, "usage: form <output.pdf> %s [--pdfa]\n", examples::CEncryptionUsage);
        return 2;
    }
    const std::string output = argv[1];
    return examples::RunExample("form", [&] {
        TzkPDFEngine e;
        e.Encryption().Assign(encryption);
        e.SetMeasurementUnit(TzkUnitType::muPixels);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfFull);
        e.Page().SetPaperSize(TzkPaperSize::Custom);
        e.Page().SetWidth(700);
        e.Page().SetHeight(700);
        e.SetFileName(output);
        e.PDFPreferences().SetConformance(conformance);
        e.BeginDoc();
        e.Font().Name = u"Arial";
        e.Font().Size = 11;
        DrawForm(e, conformance != TzkPDFConformance::pcNone);
        e.EndDoc();
        return 0;
    });
}
