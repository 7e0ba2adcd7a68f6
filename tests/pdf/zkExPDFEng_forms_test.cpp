// Form fields: their dictionaries where the writer fixes bytes, the interactive form
// dictionary and its fonts, and the written files as qpdf, pdf.js, mupdf and poppler read,
// fill and draw them, with and without RC4 encryption.

#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"
#include "support/Json.h"
#include "support/PdfProbe.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

// Builds a field that has a rectangle and a font of its own. The rectangle is left, top, right,
// bottom in pixels from the top of the page. Radio groups are made without this helper, since
// there each item carries its own rectangle.
template <typename T> std::unique_ptr<T> Make(double l, double t, double r, double b) {
    auto f = std::make_unique<T>();
    f->Rect = zkRect(l, t, r, b);
    f->Font.Name = u"Arial";
    f->Font.Size = 12;
    return f;
}

class PdfForms : public PdfEngineTest {
protected:
    /// Pixels, a page of 800 x 1000 native pixels (600 x 750 points), output to doc.pdf.
    void Setup(TzkPDFEngine& e) { Configure(e, Dir.File("doc"), 800, 1000); }

    /// The object of the field named `name` (an ASCII name, as its /T holds it).
    static std::string FieldObject(const std::string& pdf, const std::string& name) {
        // The angle brackets on both sides make this a match of the whole name, not of a part:
        // "box" is looked for as /T <626F78>. A name that is not in the file gives an empty
        // string, which the test of unwritten pages relies on.
        const std::size_t at = pdf.find("/T <" + GetHexOfStr(name) + ">");
        if (at == std::string::npos) {
            return {};
        }
        // Searching backwards from /T finds the header of the object that holds it. For "\r\n12 0
        // obj\r\n", start is the space after 12 and line the line feed before it, so the text
        // returned begins with the object number and stops short of endobj.
        const std::size_t start = pdf.rfind(" 0 obj\r\n", at);
        const std::size_t line = pdf.rfind('\n', start);
        return pdf.substr(line + 1, pdf.find("endobj", at) - line - 1);
    }

    /// Writes doc.pdf with one text field `name` holding `value`, at (100, 100)-(400, 130).
    void WriteTextField(TzkPDFEngine& e, const std::u16string& name, const std::u16string& value) {
        e.BeginDoc();
        auto text = Make<TzkPDFFormTextField>(100, 100, 400, 130);
        text->FieldName = name;
        text->Value = value;
        EXPECT_TRUE(e.AddFormItem(std::move(text)));
        WriteDoc(e);
    }

    /// doc.pdf filled by mupdf's scripting and saved as filled.pdf, whose path it returns:
    /// `widgetScript` runs for every widget `w` of page 1.
    std::string MupdfFill(const std::string& widgetScript) {
        WriteFileText(Dir.File("fill.js"), R"(var doc = new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(0);
var widgets = page.getWidgets();
for (var i = 0; i < widgets.length; ++i) {
  var w = widgets[i];)" + widgetScript + R"(
}
page.update();
doc.save(scriptArgs[1], "");
)");
        const std::string filled = Dir.File("filled.pdf");
        const CommandResult run = test::Run({"mutool", "run", Dir.File("fill.js"), Path(), filled});
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        return filled;
    }
};

/// The fields of `pdf` as qpdf --json lists them (its acroform section), by full name.
std::map<std::string, JsonValue> QpdfFields(const std::string& pdf,
                                            const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf", "--json", "--json-key=acroform"};
    if (!password.empty()) {
        argv.push_back("--password=" + password);
    }
    argv.push_back(pdf);
    const CommandResult r = test::Run(argv);
    // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
    // function that returns one. After a failed run the code goes on to parse whatever was
    // printed.
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    const JsonValue json = JsonValue::Parse(r.Output);
    std::map<std::string, JsonValue> out;
    for (const JsonValue& f : json["acroform"]["fields"].Items()) {
        // emplace keeps the first entry of a name and ignores later ones. The eleven widgets of
        // WriteEveryField therefore become nine map entries, the number the table of expected
        // fields is compared with.
        out.emplace(f["fullname"].Text(), f); // a radio group's widgets share the name
    }
    return out;
}

/// The fields of `pdf` as pdf.js reads them (tests/node/fields.mjs), by name.
JsonValue PdfjsFields(const std::string& pdf, const std::string& password = {}) {
    std::vector<std::string> argv{
        "node", std::string(PRESSGLINT_SOURCE_DIR) + "/tests/node/fields.mjs", pdf};
    if (!password.empty()) {
        argv.push_back(password);
    }
    const CommandResult r = test::Run(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    // A run that printed nothing is parsed as an empty object, so the failure shows up in the exit
    // code check above and not as a parse error.
    return JsonValue::Parse(r.Output.empty() ? "{}" : r.Output);
}

/// A form with one field of every kind.
void WriteEveryField(TzkPDFEngine& e) {
    // The callers set up the engine, encryption included, before they come here, since the
    // document begins and ends in this function. AddFormItem takes ownership of each field, so a
    // field has to be complete before it is moved in. A failing ASSERT leaves only this function,
    // not the calling test.
    e.BeginDoc();
    auto name = Make<TzkPDFFormTextField>(100, 100, 400, 130);
    name->FieldName = u"name";
    name->Value = u"Erika";
    name->DefaultValue = u"Max";
    name->Preferences.Include(TzkAcroFieldPreferencesType::afpRequired);
    ASSERT_TRUE(e.AddFormItem(std::move(name)));
    auto pass = Make<TzkPDFFormTextField>(100, 140, 400, 170);
    pass->FieldName = u"secret";
    pass->IsPassword = true;
    // Value and default are both filled on purpose: the tests expect to find neither of them in
    // the file.
    pass->Value = u"hunter2";
    pass->DefaultValue = u"hunter2";
    ASSERT_TRUE(e.AddFormItem(std::move(pass)));
    // This box and the next one are measured pixel by pixel in the rendering test. Moving or
    // resizing them means changing the coordinates there as well.
    auto on = Make<TzkPDFFormCheckBox>(100, 200, 130, 230);
    on->FieldName = u"on";
    on->Checked = true;
    ASSERT_TRUE(e.AddFormItem(std::move(on)));
    auto off = Make<TzkPDFFormCheckBox>(200, 200, 230, 230);
    off->FieldName = u"off";
    ASSERT_TRUE(e.AddFormItem(std::move(off)));
    auto radio = std::make_unique<TzkPDFFormRadioButton>();
    radio->FieldName = u"choice";
    // Three items of 30 pixels, 60 apart, with left edges at 100, 160 and 220. The middle value
    // contains a space, which a PDF name cannot hold as it is, so it exercises the escaping of
    // export values.
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TzkPDFFormRadioItem>();
        item->Rect = zkRect(100 + i * 60, 260, 130 + i * 60, 290);
        item->Value = i == 1 ? u"b c" : (i == 0 ? u"a" : u"d");
        radio->Items.push_back(std::move(item));
    }
    // The index counts from zero, so 1 selects "b c".
    radio->SelectedItemIndex = 1;
    ASSERT_TRUE(e.AddFormItem(std::move(radio)));
    auto combo = Make<TzkPDFFormComboBox>(100, 320, 400, 350);
    combo->FieldName = u"combo";
    combo->Items = {u"Eins", u"Zwei", u"Drei"};
    combo->SelectedItemIndex = 1;
    ASSERT_TRUE(e.AddFormItem(std::move(combo)));
    auto list = Make<TzkPDFFormListBox>(100, 380, 400, 480);
    list->FieldName = u"list";
    // No selected index is set for the list, and the readers are expected to report the first
    // item, Rot, as its value. The umlaut in the second item checks that text outside ASCII
    // survives.
    list->Items = {u"Rot", u"Grün"};
    list->IsMultiSelect = true;
    ASSERT_TRUE(e.AddFormItem(std::move(list)));
    auto sign = Make<TzkPDFFormSignatureField>(100, 500, 400, 560);
    // Parentheses delimit literal strings in PDF, so this name would need escaping if it were
    // written as one.
    sign->FieldName = u"sig (1)";
    ASSERT_TRUE(e.AddFormItem(std::move(sign)));
    auto button = Make<TzkPDFFormPushButton>(100, 600, 250, 640);
    button->FieldName = u"send";
    button->NormalCaption = button->RolloverCaption = button->DownCaption = u"Send";
    button->Action = TzkPushButtonAction::pbaSubmit;
    button->SubmitURL = "https://example.org/f";
    ASSERT_TRUE(e.AddFormItem(std::move(button)));
    e.EndDoc();
}

TEST_F(PdfForms, QpdfAndPdfjsReadEveryFieldWithItsValues) {
    TzkPDFEngine e;
    Setup(e);
    WriteEveryField(e);
    ASSERT_TRUE(QpdfCheck(Path()));

    // The flags are sums of the field flag bits of the PDF format: 2 is required, 8192 password,
    // 32768 radio, 65536 push button, 131072 combo and 2097152 multiple selection. qpdf marks text
    // strings with "u:" and names with "/", which is why button values look different from text
    // values.
    const auto q = QpdfFields(Path());
    struct Expect {
        const char* Name;
        const char* Type;
        int Flags;
        std::string Value, Default; ///< as qpdf gives them ("null" for none)
    };
    const Expect expected[] = {
        {"name", "/Tx", 2, "u:Erika", "u:Max"},
        {"secret", "/Tx", 8192, "null", "null"}, // a password is never written
        {"on", "/Btn", 0, "/Yes", "/Yes"},
        {"off", "/Btn", 0, "/Off", "/Off"},
        {"choice", "/Btn", 32768, "/b c", "/b c"},
        {"combo", "/Ch", 131072, "u:Zwei", "u:Zwei"},
        {"list", "/Ch", 2097152, "u:Rot", "u:Rot"},
        {"sig (1)", "/Sig", 0, "null", "null"},
        {"send", "/Btn", 65536, "null", "null"},
    };
    // Comparing the size first catches surplus fields, which the loop over the expected names
    // would not notice.
    ASSERT_EQ(q.size(), std::size(expected));
    const auto text = [](const JsonValue& v) {
        return v.IsNull() ? std::string("null") : v.Text();
    };
    for (const Expect& x : expected) {
        SCOPED_TRACE(x.Name);
        ASSERT_EQ(q.count(x.Name), 1u);
        const JsonValue& f = q.at(x.Name);
        EXPECT_EQ(f["fieldtype"].Text(), x.Type);
        EXPECT_EQ(f["fieldflags"].Number(), x.Flags);
        EXPECT_EQ(text(f["value"]), x.Value);
        EXPECT_EQ(text(f["defaultvalue"]), x.Default);
    }
    // Check boxes, radio groups and push buttons all have the type /Btn, so the type alone does
    // not tell them apart; these two properties do.
    EXPECT_TRUE(q.at("on")["ischeckbox"].Bool());
    EXPECT_TRUE(q.at("choice")["isradiobutton"].Bool());
    EXPECT_EQ(q.at("combo")["choices"].Items().size(), 3u);

    // pdf.js reads the same values.
    const JsonValue js = PdfjsFields(Path());
    // Each name leads to a list of entries, because several widgets can belong to one field.
    // Fields with a single widget are read at position 0.
    EXPECT_EQ(js["name"].At(0)["type"].Text(), "text");
    EXPECT_EQ(js["name"].At(0)["value"].Text(), "Erika");
    EXPECT_EQ(js["name"].At(0)["defaultValue"].Text(), "Max");
    EXPECT_TRUE(js["secret"].At(0)["password"].Bool());
    EXPECT_EQ(js["secret"].At(0)["value"].Text(), "");
    EXPECT_EQ(js["on"].At(0)["value"].Text(), "Yes");
    EXPECT_EQ(js["off"].At(0)["value"].Text(), "Off");
    EXPECT_EQ(js["combo"].At(0)["value"].Text(), "Zwei");
    EXPECT_EQ(js["combo"].At(0)["items"].Items().size(), 3u);
    EXPECT_EQ(js["list"].At(0)["value"].Text(), "Rot");
    EXPECT_EQ(js["list"].At(0)["items"].At(1)["displayValue"].Text(), "Grün");
    // The radio group: its items carry the export values, the second one on.
    std::vector<std::string> exports;
    // Each radio widget overwrites this, so the last one decides. That still gives "b c" although
    // the last item exports "d", because the value reported is that of the group and not of the
    // single button.
    std::string selected;
    for (const JsonValue& w : js["choice"].Items()) {
        if (w["type"].Text() == "radiobutton") {
            exports.push_back(w["exportValues"].Text());
            selected = w["value"].Text();
        }
    }
    EXPECT_EQ(exports, (std::vector<std::string>{"a", "b c", "d"}));
    EXPECT_EQ(selected, "b c");

    // Without embedding asked for, the field font is written as a TrueType font that is not
    // embedded; the marks use ZapfDingbats.
    const CommandResult fonts = test::Run({"pdffonts", Path()});
    EXPECT_EQ(fonts.Errors, "");
    // The search text includes the column spacing of pdffonts. The three columns at the end say
    // whether the font is embedded, whether it is a subset and whether it has a map to Unicode.
    EXPECT_NE(fonts.Output.find("TrueType          WinAnsi          no  no  no"), std::string::npos)
        << fonts.Output;
    EXPECT_NE(fonts.Output.find("ZapfDingbats "), std::string::npos) << fonts.Output;
}

TEST_F(PdfForms, FieldDictionariesWhereTheirBytesAreFixed) {
    TzkPDFEngine e;
    Setup(e);
    e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfSubset);
    e.BeginDoc();
    auto right = Make<TzkPDFFormTextField>(100, 100, 400, 130); // field 0, named Text0
    right->HAlignment = TzkAlign::taRight;
    right->Value = u"rechts";
    ASSERT_TRUE(e.AddFormItem(std::move(right)));
    auto secret = Make<TzkPDFFormTextField>(100, 140, 400, 200);
    secret->FieldName = u"secret";
    secret->IsPassword = true;
    secret->IsMultiline = true;
    // The text is one that occurs nowhere else in the document, so that the searches further down
    // can look for it in the whole file.
    secret->Value = u"in clear?";
    ASSERT_TRUE(e.AddFormItem(std::move(secret)));
    // The number in a default name counts all fields, not just the unnamed ones: the first field
    // is 0 and "secret" takes 1, so this one becomes Text2 and not Text1.
    ASSERT_TRUE(e.AddFormItem(Make<TzkPDFFormTextField>(100, 210, 400, 240))); // the third: Text2
    auto box = Make<TzkPDFFormCheckBox>(100, 250, 130, 280);
    box->FieldName = u"box";
    box->Checked = true;
    ASSERT_TRUE(e.AddFormItem(std::move(box)));
    auto fdf = Make<TzkPDFFormPushButton>(100, 300, 200, 330);
    fdf->FieldName = u"fdf";
    fdf->Action = TzkPushButtonAction::pbaSubmit;
    // The space is there to be escaped: the address is expected in the file with %20 in its place.
    fdf->SubmitURL = "https://example.org/a b";
    ASSERT_TRUE(e.AddFormItem(std::move(fdf)));
    auto html = Make<TzkPDFFormPushButton>(220, 300, 320, 330);
    html->FieldName = u"html";
    html->Action = TzkPushButtonAction::pbaSubmit;
    html->FormSubmitFormat = TzkFormSubmitFormat::fsfHTML;
    ASSERT_TRUE(e.AddFormItem(std::move(html)));
    auto combo = Make<TzkPDFFormComboBox>(100, 340, 400, 370);
    combo->FieldName = u"combo";
    ASSERT_TRUE(e.AddFormItem(std::move(combo)));
    auto sig = Make<TzkPDFFormSignatureField>(100, 380, 400, 420);
    sig->FieldName = u"sig (1)";
    ASSERT_TRUE(e.AddFormItem(std::move(sig)));
    auto radio = std::make_unique<TzkPDFFormRadioButton>();
    radio->FieldName = u"radio";
    radio->AtleastOneSelectedItem = true;
    for (double left : {100.0, -50.0, 200.0}) { // the second lies outside the band
        auto item = std::make_unique<TzkPDFFormRadioItem>();
        item->Rect = zkRect(left, 440, left + 30, 470);
        item->Value = left == 200 ? u"b c" : u"a";
        radio->Items.push_back(std::move(item));
    }
    // The index refers to the slots as they were added. The item outside the page is dropped but
    // its slot still counts, so 2 means the item at 200 with the value "b c". If the slots closed
    // up, 2 would point past the two that are left.
    radio->SelectedItemIndex = 2;
    ASSERT_TRUE(e.AddFormItem(std::move(radio)));
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));

    // Returns an assertion result instead of a bool, so that a failure prints both the missing
    // part and the text it was looked for in.
    const auto has = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << part << " not in " << text;
    };
    // The default appearance expected of text and combo fields: the first font resource at 12
    // points and black as fill colour, written as a hex string. The check box has its own, with
    // /ZaDb in place of /F0.
    const std::string da = "/DA <" + GetHexOfStr("/F0 12 Tf 0.0000 0.0000 0.0000 rg") + "> ";
    const std::string text0 = FieldObject(pdf, "Text0");
    // /Q 2 is the right alignment. No default value was set, and the entry is still written, as an
    // empty string.
    EXPECT_TRUE(
        has(text0, da + "/FT /Tx /Q 2 /V <" + GetHexOfStr("rechts") + "> /DV <>/AP << /N "));
    EXPECT_TRUE(has(text0, "/F 4/Ff 0"));
    // A pixel is 0.75 points and the y axis turns over on a page 750 points high: left 100 gives
    // 75, right 400 gives 300, top 210 gives 750 - 157.5 = 592.5 and bottom 240 gives 750 - 180 =
    // 570.
    EXPECT_TRUE(has(FieldObject(pdf, "Text2"), "/Rect [ 75.0000 592.5000 300.0000 570.0000 ]"));
    // A password is not written, neither as a value nor in the appearance.
    const std::string secretObj = FieldObject(pdf, "secret");
    // /AP following directly on /Q shows that no value entry stands between them. The flags below
    // are 4096 for multiline plus 8192 for password, 12288 together.
    EXPECT_TRUE(has(secretObj, "/FT /Tx /Q 0 /AP << /N "));
    EXPECT_TRUE(has(secretObj, "/Ff 12288"));
    EXPECT_EQ(secretObj.find("/V"), std::string::npos) << secretObj;
    // Strings are written in hex, so a search for the plain text alone would prove little; both
    // spellings are looked for.
    EXPECT_EQ(pdf.find("in clear"), std::string::npos);
    EXPECT_EQ(pdf.find(GetHexOfStr("in clear")), std::string::npos);

    // The check boxObj draws with ZapfDingbats; both appearance dictionaries have both states.
    const std::string boxObj = FieldObject(pdf, "box");
    // The box was made with Arial like the other fields, but its default appearance names
    // ZapfDingbats, the font that has the check mark. The caption <34> is the character "4", the
    // same one that the appearance stream draws.
    EXPECT_TRUE(has(boxObj, "/DA <" + GetHexOfStr("/ZaDb 12 Tf 0.0000 0.0000 0.0000 rg") + "> "));
    EXPECT_TRUE(has(
        boxObj, "/MK << /BC [ 0.0000 0.0000 0.0000 ] /BG [ 1.0000 1.0000 1.0000 ] /CA <34>>> "));
    // /AS picks the appearance that is shown and has to agree with /V; otherwise the box would
    // look different from the value it holds.
    EXPECT_TRUE(has(boxObj, "/V /Yes /DV /Yes /AS /Yes /F 4/Ff 0"));
    const std::size_t ap = boxObj.find("/AP << /N << /Yes ");
    ASSERT_NE(ap, std::string::npos) << boxObj;
    int on = 0, off = 0, downOn = 0, downOff = 0;
    // sscanf returns the number of values it converted, so 4 means that the object numbers of the
    // on and off states were read for both the normal and the pressed appearance.
    ASSERT_EQ(
        std::sscanf(boxObj.c_str() + ap,
                    "/AP << /N << /Yes %d 0 R /Off %d 0 R >> /D << /Yes %d 0 R /Off %d 0 R >> >> ",
                    &on, &off, &downOn, &downOff),
        4)
        << boxObj;
    const std::string mark = StreamData(pdf, on);
    EXPECT_TRUE(has(mark, "BT /ZaDb "));
    EXPECT_TRUE(has(mark, "(4) Tj ET Q"));
    // The off state draws no text at all, so an unchecked box stays empty.
    EXPECT_EQ(StreamData(pdf, off).find("Tj"), std::string::npos);
    // The appearance is a stream with its own resources, so the font it uses has to be listed
    // there under the same name.
    EXPECT_TRUE(has(ObjectText(pdf, on), "/Resources << /ProcSet [ /PDF /Text ] /Font << /ZaDb "));

    // Submitting as FDF writes no /Flags, as HTML /Flags 4; the address is ASCII.
    EXPECT_TRUE(
        has(FieldObject(pdf, "fdf"),
            "/A << /S /SubmitForm /F <" + GetHexOfStr("https://example.org/a%20b") + "> >>"));
    EXPECT_TRUE(has(FieldObject(pdf, "fdf"), "/Ff 65536"));
    // This button was given no address, which leaves an empty string in /F.
    EXPECT_TRUE(has(FieldObject(pdf, "html"), "/A << /S /SubmitForm /Flags 4 /F <> >>"));
    // A default appearance holds no text positioning: the comboObj boxObj's is like the others.
    const std::string comboObj = FieldObject(pdf, "combo");
    EXPECT_TRUE(has(comboObj, " ] " + da + "/FT /Ch "));
    // The combo box was added without items or a selection; "Choice" is what the writer puts in as
    // its value.
    EXPECT_TRUE(has(comboObj, "/V <" + GetHexOfStr("Choice") + "> "));
    // The signature's name is a hex string like every other.
    EXPECT_TRUE(has(FieldObject(pdf, "sig (1)"),
                    "/FT /Sig /MK <<>> /T <" + GetHexOfStr("sig (1)") + "> /F 4/Ff 0"));

    // The radioObj group: the emptied slot is skipped, the value a valid name.
    const std::string radioObj = FieldObject(pdf, "radio");
    // In a PDF name a space is written as # and its hex code, so "b c" becomes b#20c. The same
    // spelling has to appear in /V, in /AS and as the key of the appearance, or the selected
    // button would not be matched.
    EXPECT_TRUE(has(radioObj, "/DV /b#20c /V /b#20c/T "));
    // 32768 marks a radio group, and AtleastOneSelectedItem adds 16384, which keeps the selected
    // button from being switched off: 49152 together.
    EXPECT_TRUE(has(radioObj, "/Ff 49152"));
    // /F holds annotation flags, and 4 lets a widget be printed. The group itself is not drawn, so
    // its kids carry the flag, as the checks below show.
    EXPECT_EQ(radioObj.find("/F 4"), std::string::npos);
    int kid1 = 0, kid2 = 0;
    const std::size_t kids = radioObj.find("/Kids [");
    ASSERT_NE(kids, std::string::npos);
    ASSERT_EQ(std::sscanf(radioObj.c_str() + kids, "/Kids [ %d 0 R %d 0 R]", &kid1, &kid2), 2)
        << radioObj;
    // The second kid is the item at 200, the selected one, so its state is its export name. The
    // first kid is /Off.
    EXPECT_TRUE(has(DictionaryBody(pdf, kid2), "/AS /b#20c/F 4/AP <</N <</b#20c "));
    EXPECT_TRUE(has(DictionaryBody(pdf, kid1), "/AS /Off/F 4"));

    // The form: the first field's font at 12 points; every font once in /DR.
    const std::size_t form = pdf.find("/Fields [");
    ASSERT_NE(form, std::string::npos);
    const std::string acro = pdf.substr(form, pdf.find("endobj", form) - form);
    EXPECT_TRUE(has(acro, "/NeedAppearances false/DA <" + GetHexOfStr("/F0 12 Tf 0 g") +
                              ">/DR << /Font << /F0 "));
    // The fields that use Arial share one font resource; an /F1 here would mean that the same font
    // had been registered twice.
    EXPECT_EQ(acro.find("/F1 "), std::string::npos) << acro;
    EXPECT_TRUE(has(acro, " /ZaDb "));
    // Object 1 is the catalog. Readers find the form only through the /AcroForm entry there.
    EXPECT_TRUE(has(ObjectText(pdf, 1), " /AcroForm "));

    // The field font is TrueType and embedded whole although the preference asks subsets.
    const CommandResult fonts = test::Run({"pdffonts", Path()});
    EXPECT_EQ(fonts.Errors, "");
    EXPECT_TRUE(
        has(fonts.Output,
            "ZapfDingbats                         Type 1            ZapfDingbats     no  no  no"));
    EXPECT_TRUE(has(fonts.Output, "TrueType          WinAnsi          yes no  no"));
}

TEST_F(PdfForms, FieldsOfPagesNotWrittenAreLeftOut) {
    TzkPDFEngine e;
    Setup(e);
    // Only the second page is written. AddFormItem still accepts the field on the first page and
    // returns true, so its result does not tell whether a field ends up in the file.
    e.SetPagesToRender("2");
    e.BeginDoc();
    auto hidden = Make<TzkPDFFormTextField>(100, 100, 300, 130);
    hidden->FieldName = u"hidden";
    ASSERT_TRUE(e.AddFormItem(std::move(hidden)));
    e.NewPage();
    auto shown = Make<TzkPDFFormCheckBox>(100, 100, 130, 130);
    shown->FieldName = u"shown";
    ASSERT_TRUE(e.AddFormItem(std::move(shown)));
    EXPECT_FALSE(e.AddFormItem(std::make_unique<TzkPDFFormRadioButton>())); // no items
    // The left edge at -10 lies outside the page, so the field is refused. The count of one field
    // below shows that a refused field leaves nothing behind.
    EXPECT_FALSE(e.AddFormItem(Make<TzkPDFFormTextField>(-10, 100, 300, 130)));
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(FieldObject(pdf, "hidden"), "");
    const auto fields = QpdfFields(Path());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields.count("shown"), 1u);
    // Outside a document a field is dropped.
    EXPECT_FALSE(e.AddFormItem(Make<TzkPDFFormTextField>(100, 100, 300, 130)));
}

TEST_F(PdfForms, FieldFontsFollowTheEmbeddingPreferenceAndTheExclusionList) {
    struct Case {
        TzkTTFontEmbedding Embedding;
        bool Excluded;
        const char* Columns; ///< pdffonts: emb sub uni
    };
    const Case cases[] = {
        {TzkTTFontEmbedding::etfNone, false, "no  no  no"},
        {TzkTTFontEmbedding::etfFull, false, "yes no  no"},
        {TzkTTFontEmbedding::etfSubset, false, "yes no  no"}, // never a subset
        {TzkTTFontEmbedding::etfFull, true, "no  no  no"},
    };
    for (const Case& c : cases) {
        // The trace is a number whose last digit is 1 for an excluded font and 0 otherwise; the
        // digits before it are the embedding mode.
        SCOPED_TRACE(static_cast<int>(c.Embedding) * 10 + (c.Excluded ? 1 : 0));
        TzkPDFEngine e;
        Setup(e);
        e.PDFPreferences().SetEmbedTrueTypeFonts(c.Embedding);
        // The exclusion list wins over the preference: with full embedding asked for and Arial
        // listed, the font is still not embedded.
        if (c.Excluded) {
            e.SetFontEmbedExcludeList({u"Arial"});
        }
        e.BeginDoc();
        ASSERT_TRUE(e.AddFormItem(Make<TzkPDFFormTextField>(100, 100, 400, 130)));
        WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));
        const CommandResult fonts = test::Run({"pdffonts", Path()});
        EXPECT_EQ(fonts.Errors, "");
        EXPECT_NE(fonts.Output.find(std::string("TrueType          WinAnsi          ") + c.Columns),
                  std::string::npos)
            << fonts.Output;
    }
}

/// The dark pixels in the box (x0, y0)-(x1, y1) of `page`.
int DarkPixels(const RgbImage& page, int x0, int y0, int x1, int y1) {
    // The right and bottom edges are not part of the box, so 78 to 95 covers 17 pixels.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t c = page.At(x, y);
            // A pixel counts as dark when its three colour bytes add up to less than 200 of 765: a
            // grey of 66 gives 198 and counts, one of 67 gives 201 and does not.
            n += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 200 ? 1 : 0;
        }
    }
    return n;
}

TEST_F(PdfForms, CheckMarksShowInMupdfAndPopplerAndAFilledFormKeepsWorking) {
    TzkPDFEngine e;
    Setup(e);
    WriteEveryField(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    // Check boxes at (100, 200) and (200, 200), 30 native pixels: points 75..97.5 x 150..172.5;
    // inside their one-point border.
    const auto marks = [&](const RgbImage& page) {
        return std::pair(DarkPixels(page, 78, 153, 95, 170), DarkPixels(page, 153, 153, 170, 170));
    };
    const RgbImage mupdf = RenderPage(Path(), 1, 600, 750, Dir.Path().string());
    std::string warnings;
    const RgbImage poppler = RenderPagePoppler(Path(), 1, 72, Dir.Path().string(), &warnings);
    EXPECT_EQ(warnings, "");
    for (const auto& [who, page] : {std::pair("mupdf", &mupdf), std::pair("poppler", &poppler)}) {
        const auto [checked, unchecked] = marks(*page);
        EXPECT_GT(checked, 20) << who;
        EXPECT_EQ(unchecked, 0) << who;
    }

    // mupdf's scripting fills the form: a new text, the unchecked box checked, saved.
    const std::string filled = MupdfFill(R"(
  if (w.getLabel() == "name") { w.setTextValue("Grüße"); w.update(); }
  if (w.getLabel() == "off") { w.toggle(); w.update(); })");
    ASSERT_TRUE(QpdfCheck(filled));
    const auto q = QpdfFields(filled);
    EXPECT_EQ(q.at("name")["value"].Text(), "u:Grüße");
    EXPECT_EQ(q.at("off")["value"].Text(), "/Yes");
    EXPECT_EQ(q.at("on")["value"].Text(), "/Yes");
    const JsonValue js = PdfjsFields(filled);
    EXPECT_EQ(js["name"].At(0)["value"].Text(), "Grüße");
    EXPECT_EQ(js["off"].At(0)["value"].Text(), "Yes");
    const RgbImage after = RenderPage(filled, 1, 600, 750, Dir.Path().string());
    EXPECT_GT(marks(after).second, 20);
}

TEST_F(PdfForms, EncryptedFormReadsBackTheSame) {
    TzkPDFEngine plain;
    Setup(plain);
    WriteEveryField(plain);
    // Both readings have to be taken now, because the encrypted document below is written to the
    // same path.
    const auto expected = QpdfFields(Path());
    const JsonValue expectedJs = PdfjsFields(Path());

    TzkPDFEngine e;
    Setup(e);
    e.Encryption().SetEnabled(true);
    e.Encryption().SetLevel(TzkPDFEncryptionLevel::el40bit);
    e.Encryption().SetUserPassword("user");
    WriteEveryField(e);
    ASSERT_TRUE(QpdfCheck(Path(), "user"));
    // In the unencrypted file the value stands as this hex string, so finding it here would mean
    // that strings are written without encryption.
    EXPECT_EQ(ReadFileText(Path()).find(GetHexOfStr("Erika")), std::string::npos);
    const auto q = QpdfFields(Path(), "user");
    ASSERT_EQ(q.size(), expected.size());
    for (const auto& [name, field] : expected) {
        ASSERT_EQ(q.count(name), 1u) << name;
        // Comparing the dumped JSON treats missing values like any other, so no special case for
        // null is needed.
        EXPECT_EQ(q.at(name)["value"].Dump(), field["value"].Dump()) << name;
        EXPECT_EQ(q.at(name)["defaultvalue"].Dump(), field["defaultvalue"].Dump()) << name;
        EXPECT_EQ(q.at(name)["fieldflags"].Dump(), field["fieldflags"].Dump()) << name;
    }
    const JsonValue js = PdfjsFields(Path(), "user");
    EXPECT_EQ(js["name"].At(0)["value"].Text(), "Erika");
    // Everything the script reports about the fields has to be identical, not just the value
    // checked above.
    EXPECT_EQ(js.Dump(), expectedJs.Dump());
}

/// The text pdftotext (poppler) or mutool (mupdf) extracts from page 1 of `pdf`, with
/// the field appearances drawn.
std::string ExtractedText(const std::string& pdf, bool mupdf) {
    const CommandResult r =
        mupdf ? test::Run({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, "1"})
              : test::Run({"pdftotext", "-q", pdf, "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return r.Output;
}

// Text beyond Windows-1252 in every kind of field that shows text: each field gets the
// composite font of a face that has its characters in /DR, its appearances show the text
// font-linked and shaped as on a page (poppler and mupdf extract it from what they draw,
// poppler without a warning), the fonts are embedded with ToUnicode, and pdf.js reads the
// values back. Latin text keeps its simple font.
TEST_F(PdfForms, FieldTextBeyondWindows1252ShowsInItsOwnFont) {
    struct Case {
        const char* Name;
        std::u16string Text;
    };
    const Case cases[] = {
        {"Greek", u"Αθήνα"},
        {"Cyrillic", u"Привет, мир"},
        {"Hebrew", u"שלום עולם"},
        {"Chinese, a fallback face", u"北京欢迎你"},
        {"Latin and Greek in one value", u"Café Αθήνα"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Setup(e);
        e.BeginDoc();
        auto text = Make<TzkPDFFormTextField>(100, 100, 400, 130);
        text->FieldName = u"text";
        text->Value = c.Text;
        ASSERT_TRUE(e.AddFormItem(std::move(text)));
        auto combo = Make<TzkPDFFormComboBox>(100, 160, 400, 190);
        combo->FieldName = u"combo";
        combo->Items = {c.Text + u" 1", u"two"};
        combo->SelectedItemIndex = 0;
        ASSERT_TRUE(e.AddFormItem(std::move(combo)));
        auto list = Make<TzkPDFFormListBox>(100, 220, 400, 300);
        list->FieldName = u"list";
        list->Items = {c.Text + u" 2", u"Zwei"};
        ASSERT_TRUE(e.AddFormItem(std::move(list)));
        auto button = Make<TzkPDFFormPushButton>(100, 330, 400, 370);
        button->FieldName = u"button";
        button->NormalCaption = button->RolloverCaption = button->DownCaption = c.Text + u" 3";
        ASSERT_TRUE(e.AddFormItem(std::move(button)));
        auto latin = Make<TzkPDFFormTextField>(100, 400, 400, 430);
        latin->FieldName = u"latin";
        latin->Value = u"Grüße";
        ASSERT_TRUE(e.AddFormItem(std::move(latin)));
        const std::string pdf = WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));

        // Each field's /DA names a composite font of /DR; the Latin one keeps /F0.
        for (const char* name : {"text", "combo", "list", "button"}) {
            SCOPED_TRACE(name);
            const std::string field = FieldObject(pdf, name);
            int font = -1;
            const std::size_t da = field.find("/DA <");
            ASSERT_NE(da, std::string::npos) << field;
            const std::string hex = field.substr(da + 5, field.find('>', da) - da - 5);
            std::string daText;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                daText += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            ASSERT_EQ(std::sscanf(daText.c_str(), "/DF%d 12 Tf", &font), 1) << daText;
            EXPECT_NE(pdf.find(" /DF" + std::to_string(font) + " "), std::string::npos);
        }
        EXPECT_NE(FieldObject(pdf, "latin").find(GetHexOfStr("/F0 12 Tf")), std::string::npos);
        // Appearances are good: no viewer is asked to draw them anew.
        EXPECT_NE(pdf.find("/NeedAppearances false"), std::string::npos);

        const std::string utf8 = Utf16ToUtf8(c.Text);
        for (const bool mupdf : {false, true}) {
            SCOPED_TRACE(mupdf ? "mupdf" : "poppler");
            // The text field, the combo box, the list's first item and the button's caption
            // (their numbers stand before or after the text as the direction has it).
            const std::string seen = ExtractedText(Path(), mupdf);
            std::size_t count = 0;
            for (std::size_t at = seen.find(utf8); at != std::string::npos;
                 at = seen.find(utf8, at + 1)) {
                ++count;
            }
            EXPECT_EQ(count, 4u) << seen;
            EXPECT_NE(seen.find("Zwei"), std::string::npos) << seen;
            EXPECT_NE(seen.find("Grüße"), std::string::npos) << seen;
        }
        std::string warnings;
        const RgbImage poppler = RenderPagePoppler(Path(), 1, 72, Dir.Path().string(), &warnings);
        EXPECT_EQ(warnings, "");
        const RgbImage mupdf = RenderPage(Path(), 1, 600, 750, Dir.Path().string());
        // The text field's box (points 75..300 x 75..97.5) inside its border.
        EXPECT_GT(DarkPixels(poppler, 78, 78, 297, 95), 30);
        EXPECT_GT(DarkPixels(mupdf, 78, 78, 297, 95), 30);

        // Every font of the text is embedded as a subset with ToUnicode.
        const CommandResult fonts = test::Run({"pdffonts", Path()});
        EXPECT_EQ(fonts.Errors, "");
        EXPECT_NE(fonts.Output.find("CID TrueType      Identity-H       yes yes yes"),
                  std::string::npos)
            << fonts.Output;
        EXPECT_EQ(fonts.Output.find("CID TrueType      Identity-H       no"), std::string::npos)
            << fonts.Output;

        const JsonValue js = PdfjsFields(Path());
        EXPECT_EQ(js["text"].At(0)["value"].Text(), utf8);
        EXPECT_EQ(js["combo"].At(0)["value"].Text(), utf8 + " 1");
        EXPECT_EQ(js["list"].At(0)["value"].Text(), utf8 + " 2");
    }
}

// Composite field text as the other settings draw it: the lines of a multi-line field one
// under the other, a long one broken between words into lines that fit the box, a
// right-to-left value with its base direction from its first strong
// character (the sentence's final "!" at its left end), at an input resolution of 300 and in
// an encrypted document.
TEST_F(PdfForms, FieldTextBeyondWindows1252InEverySetting) {
    struct Case {
        const char* Name;
        std::u16string Value;
        bool Multiline;
        int Resolution;
        bool Encrypted;
        std::vector<std::string> Lines; ///< parts of lines as pdftotext gives them, in order
        std::string LeftEnd;            ///< the leftmost word pdftotext -bbox sees, if given
        std::size_t Rows = 1;           ///< the rows of words it sees then
    };
    const Case cases[] = {
        {"multi-line",
         u"Πρώτη γραμμή\r\nДругая строка\nקו",
         true,
         96,
         false,
         {"Πρώτη γραμμή", "Другая строка", "קו"},
         "Πρώτη",
         3},
        {"multi-line, broken to fit",
         u"Η γρήγορη καφέ αλεπού πηδά πάνω από τον τεμπέλη σκύλο και τρέχει μακριά",
         true,
         96,
         false,
         {"Η γρήγορη", "τεμπέλη", "μακριά"},
         "Η",
         2},
        {"right to left", u"שלום, עולם!", false, 96, false, {"שלום", "עולם"}, "!"},
        {"input resolution 300", u"Αθήνα", false, 300, false, {"Αθήνα"}, "Αθήνα"},
        {"encrypted", u"Привет", false, 96, true, {"Привет"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Setup(e);
        e.SetInputXRes(c.Resolution);
        e.SetInputYRes(c.Resolution);
        if (c.Encrypted) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetLevel(TzkPDFEncryptionLevel::el128bit);
            e.Encryption().SetUserPassword("user");
        }
        const double k = c.Resolution / 96.0;
        e.BeginDoc();
        auto text = Make<TzkPDFFormTextField>(100 * k, 100 * k, 400 * k, 180 * k);
        text->FieldName = u"text";
        text->Value = c.Value;
        text->IsMultiline = c.Multiline;
        ASSERT_TRUE(e.AddFormItem(std::move(text)));
        WriteDoc(e);
        const std::string password = c.Encrypted ? "user" : "";
        ASSERT_TRUE(QpdfCheck(Path(), password));

        std::vector<std::string> argv{"pdftotext", "-q"};
        if (c.Encrypted) {
            argv.insert(argv.end(), {"-upw", password});
        }
        argv.insert(argv.end(), {Path(), "-"});
        const CommandResult r = test::Run(argv);
        std::size_t at = 0;
        for (const std::string& line : c.Lines) {
            at = r.Output.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << r.Output;
        }
        EXPECT_EQ(PdfjsFields(Path(), password)["text"].At(0)["value"].Text(),
                  Utf16ToUtf8(c.Value));
        if (!c.LeftEnd.empty()) {
            // The word that begins nearest the field's left edge (at 75 points); every word
            // inside the box (to 300 points), on as many rows as the value has lines.
            const CommandResult boxes = test::Run({"pdftotext", "-q", "-bbox", Path(), "-"});
            double leftmost = 1e9;
            std::string word;
            std::set<double> rows;
            for (std::size_t w = boxes.Output.find("<word xMin=\""); w != std::string::npos;
                 w = boxes.Output.find("<word xMin=\"", w + 1)) {
                double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                ASSERT_EQ(std::sscanf(boxes.Output.c_str() + w,
                                      "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                                      &x0, &y0, &x1, &y1),
                          4);
                EXPECT_LE(x1, 298.5);
                rows.insert(std::round(y0));
                const std::size_t open = boxes.Output.find('>', w) + 1;
                if (x0 < leftmost) {
                    leftmost = x0;
                    word = boxes.Output.substr(open, boxes.Output.find('<', open) - open);
                }
            }
            EXPECT_EQ(word, c.LeftEnd) << boxes.Output;
            EXPECT_NEAR(leftmost, 77, 1);
            EXPECT_EQ(rows.size(), c.Rows) << boxes.Output;
        }
        if (!c.Encrypted) {
            // The field's box: points 75..300 x 75..135.
            std::string warnings;
            const RgbImage page = RenderPagePoppler(Path(), 1, 72, Dir.Path().string(), &warnings);
            EXPECT_EQ(warnings, "");
            EXPECT_GT(DarkPixels(page, 78, 78, 297, 132), 30);
        }
    }
}

// A form whose field has a composite font in /DR keeps working when a viewer fills it: mupdf
// writes a new value in another script, and the readers read and show it.
TEST_F(PdfForms, AFieldWithACompositeFontCanBeFilled) {
    TzkPDFEngine e;
    Setup(e);
    WriteTextField(e, u"city", u"Αθήνα");
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string filled = MupdfFill(R"(
  if (w.getLabel() == "city") { w.setTextValue("Київ"); w.update(); })");
    ASSERT_TRUE(QpdfCheck(filled));
    EXPECT_EQ(QpdfFields(filled).at("city")["value"].Text(), "u:Київ");
    EXPECT_EQ(PdfjsFields(filled)["city"].At(0)["value"].Text(), "Київ");
    EXPECT_NE(ExtractedText(filled, false).find("Київ"), std::string::npos);
}

// A character that no installed face has is drawn as a .notdef glyph, extracts as itself,
// and is reported once, as in a text item.
TEST_F(PdfForms, FieldCharacterWithoutAFaceIsANotdefGlyphAndReported) {
    TzkPDFEngine e;
    Setup(e);
    std::vector<std::string> reports;
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
        reports.push_back(error.what());
    };
    WriteTextField(e, u"text", u"Αθήνα \U0001FA77");
    ASSERT_TRUE(QpdfCheck(Path()));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("U+1FA77"), std::string::npos) << reports[0];
    EXPECT_NE(ExtractedText(Path(), false).find("Αθήνα \U0001FA77"), std::string::npos);
    EXPECT_EQ(PdfjsFields(Path())["text"].At(0)["value"].Text(), "Αθήνα \U0001FA77");
}

// The UTF-8 setters of captions, items and scripts give what the UTF-16 fields hold, and
// refuse bytes that are not UTF-8; a push button without an alternate name writes no /TU.
TEST_F(PdfForms, Utf8SettersAndNoEmptyAlternateName) {
    TzkPDFFormPushButton button;
    button.SetNormalCaption("Отправить");
    button.SetRolloverCaption("Ἀθῆναι");
    button.SetDownCaption("送信");
    button.SetJavaScript("app.alert('Grüße');");
    EXPECT_EQ(button.NormalCaption, u"Отправить");
    EXPECT_EQ(button.RolloverCaption, u"Ἀθῆναι");
    EXPECT_EQ(button.DownCaption, u"送信");
    EXPECT_EQ(button.JavaScript, u"app.alert('Grüße');");
    EXPECT_THROW(button.SetNormalCaption("\xC3("), EInvalidUtf8);
    TzkPDFFormComboBox combo;
    combo.AddItem("Eins");
    combo.AddItem("Δύο");
    EXPECT_EQ(combo.Items, (std::vector<std::u16string>{u"Eins", u"Δύο"}));
    TzkPDFFormListBox list;
    list.AddItem("שלוש");
    EXPECT_EQ(list.Items, (std::vector<std::u16string>{u"שלוש"}));
    EXPECT_THROW(list.AddItem("\xFF"), EInvalidUtf8);
    TzkAnnotJSAction js;
    js.SetJavaScript("console.println('✓');");
    EXPECT_EQ(js.JavaScript, u"console.println('✓');");
    TzkDocEventJSAction doc;
    doc.SetBeforeClose("a('é')");
    doc.SetBeforeSave("b");
    doc.SetAfterSave("c");
    doc.SetBeforePrint("d");
    doc.SetAfterPrint("e");
    EXPECT_EQ(doc.BeforeClose(), u"a('é')");
    EXPECT_EQ(doc.AfterPrint(), u"e");
    EXPECT_THROW(doc.SetAfterSave("\xE2\x82"), EInvalidUtf8);

    TzkPDFEngine e;
    Setup(e);
    e.BeginDoc();
    auto plain = Make<TzkPDFFormPushButton>(100, 100, 250, 140);
    plain->FieldName = u"plain";
    ASSERT_TRUE(e.AddFormItem(std::move(plain)));
    auto named = Make<TzkPDFFormPushButton>(100, 200, 250, 240);
    named->FieldName = u"named";
    named->SetAltFieldName("Senden");
    ASSERT_TRUE(e.AddFormItem(std::move(named)));
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(FieldObject(pdf, "plain").find("/TU"), std::string::npos);
    EXPECT_NE(FieldObject(pdf, "named").find("/TU <" + GetHexOfStr("Senden") + "> "),
              std::string::npos);
}

} // namespace
} // namespace pressglint::test
