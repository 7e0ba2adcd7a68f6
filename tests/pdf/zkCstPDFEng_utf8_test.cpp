// Text given as UTF-8 to the PDF engines: document information, annotations, form fields and
// custom metadata written exactly as from UTF-16, and the faces FontForText reports.

#include "PdfEngineFixture.h"

#include "platform/text/Unicode.h"
#include "support/Utf8Checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

// Checks that text given to the PDF engine as UTF-8 reaches the file exactly as the same text
// given as UTF-16, and that the faces announced for a text are the faces written. Write turns a
// callback into a finished one-page document and returns its bytes, so running it once per form
// allows a plain byte comparison. The command-line readers (pdfinfo, qpdf, pdffonts) then open the
// file the last run left at Path(), so their checks must follow it. Malformed bytes are tried on
// the setters directly, without a document.
constexpr char CUtf8[] = "Gr\xC3\xBC\xC3\x9F"
                         "e \xE4\xB8\xAD\xE6\x96\x87";
// Must hold the same characters as CUtf8, or the byte comparison fails. CUtf8 is split into two
// literals because a hex escape swallows every hex digit after it: in \x9Fe the e would become
// part of the number.
constexpr char16_t CUtf16[] = u"Gr\u00FC\u00DFe \u4E2D\u6587";

/// The value of the line "name: value" of pdfinfo's `output`.
std::string InfoField(const std::string& output, const std::string& name) {
    // A line "Title:   Abc" gives "Abc", a line with nothing but blanks after the colon gives "",
    // and a missing line gives "(none)", so an empty entry and an absent one stay distinguishable
    // in a failure.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + ":")) {
            const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    }
    return "(none)";
}

class PdfUtf8 : public PdfEngineTest {
protected:
    /// The bytes of a one-page document whose text calls `set` makes, in one form or the other.
    std::string Write(const std::function<void(TzkExPDFEngine&, bool utf8)>& set, bool utf8) {
        // A new engine for each call keeps settings of the first form out of the second. Both
        // calls use the same path, so the second file replaces the first.
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 600, 400);
        e.BeginDoc();
        set(e, utf8);
        e.EndDoc();
        EXPECT_TRUE(QpdfCheck(Path()));
        return ReadFileText(Path());
    }
    template <typename T> static std::unique_ptr<T> At(double top) {
        auto item = std::make_unique<T>();
        item->Rect = zkRect(50, top, 300, top + 30);
        return item;
    }
};

TEST_F(PdfUtf8, DocumentInformationAnnotationsAndFieldsAreWrittenAsFromUtf16) {
    // The two branches must stay parallel, entry by entry: a value set in one form only would make
    // the files differ. A failing ASSERT in here leaves just this lambda; Write still ends the
    // document.
    const auto set = [](TzkExPDFEngine& e, bool utf8) {
        TzkDocInfo& info = e.DocInfo();
        auto annot = At<TzkPDFTextAnnot>(20);
        auto field = At<TzkPDFFormTextField>(80);
        auto button = At<TzkPDFFormPushButton>(140);
        if (utf8) {
            info.SetTitle(CUtf8);
            info.SetAuthor(std::string("A ") + CUtf8);
            info.SetSubject("S");
            info.SetKeywords(CUtf8);
            info.SetCreator(CUtf8);
            annot->SetContents(CUtf8);
            annot->SetTitle("T");
            annot->SetSubject(CUtf8);
            field->SetFieldName("name");
            field->SetValue(CUtf8);
            field->SetDefaultValue(CUtf8);
            button->SetAltFieldName(CUtf8);
        } else {
            info.SetTitle(CUtf16);
            info.SetAuthor(std::u16string(u"A ") + CUtf16);
            info.SetSubject(u"S");
            info.SetKeywords(CUtf16);
            info.SetCreator(CUtf16);
            annot->Contents = CUtf16;
            annot->Title = u"T";
            annot->Subject = CUtf16;
            field->FieldName = u"name";
            field->Value = CUtf16;
            field->DefaultValue = CUtf16;
            button->AltFieldName = CUtf16;
        }
        auto meta = std::make_unique<TzkPDFCustomDocInfo>();
        if (utf8) {
            meta->SetName("Note");
            meta->SetValue(CUtf8);
        } else {
            meta->SetName(u"Note");
            meta->SetValue(CUtf16);
        }
        // The items are handed over with std::move, so all their texts have to be set before this
        // point; afterwards the local pointers are null.
        e.AddCustomDocInfo(std::move(meta));
        ASSERT_TRUE(e.AddAnnotItem(std::move(annot)));
        ASSERT_TRUE(e.AddFormItem(std::move(field)));
        ASSERT_TRUE(e.AddFormItem(std::move(button)));
    };
    const std::string wide = Write(set, false);
    const std::string utf8 = Write(set, true);
    // Compares whole files, so it covers the entries that no reader below looks up, such as the
    // default value and the alternate field name.
    EXPECT_EQ(utf8, wide);
    // The reader sees the characters, not their bytes.
    const CommandResult info = test::Run({"pdfinfo", "-enc", "UTF-8", Path()});
    EXPECT_EQ(InfoField(info.Output, "Title"), CUtf8) << info.Output;
    EXPECT_EQ(InfoField(info.Output, "Author"), std::string("A ") + CUtf8) << info.Output;
    EXPECT_EQ(InfoField(info.Output, "Keywords"), CUtf8) << info.Output;
    const CommandResult json = test::Run({"qpdf", "--json=2", "--json-key=qpdf", Path()});
    // qpdf's JSON marks a text string with the prefix "u:" and prints it as UTF-8, so CUtf8 can be
    // searched for as it stands.
    EXPECT_NE(json.Output.find(std::string("\"/Contents\": \"u:") + CUtf8), std::string::npos);
    EXPECT_NE(json.Output.find(std::string("\"/V\": \"u:") + CUtf8), std::string::npos);
}

TEST_F(PdfUtf8, SettersRaiseAnErrorNamingThemForBytesThatAreNotUtf8) {
    TzkPDFTextAnnot annot;
    TzkPDFFormTextField field;
    TzkPDFCustomDocInfo meta;
    const std::vector<TUtf8Setter> setters = {
        {"TzkPDFAnnot::SetContents", [&](auto v) { annot.SetContents(v); }},
        {"TzkPDFAnnot::SetTitle", [&](auto v) { annot.SetTitle(v); }},
        {"TzkPDFAnnot::SetSubject", [&](auto v) { annot.SetSubject(v); }},
        {"TzkPDFFormField::SetFieldName", [&](auto v) { field.SetFieldName(v); }},
        {"TzkPDFFormField::SetDefaultValue", [&](auto v) { field.SetDefaultValue(v); }},
        {"TzkPDFFormField::SetValue", [&](auto v) { field.SetValue(v); }},
        {"TzkPDFFormField::SetAltFieldName", [&](auto v) { field.SetAltFieldName(v); }},
        {"TzkPDFCustomDocInfo::SetName", [&](auto v) { meta.SetName(v); }},
        {"TzkPDFCustomDocInfo::SetValue", [&](auto v) { meta.SetValue(v); }},
    };
    // Three ways to be malformed: an overlong form (C0 never occurs in UTF-8), an encoded
    // surrogate (ED B0 80 would be U+DC00), and a four-byte sequence cut after three bytes behind
    // valid letters.
    ExpectEachRaisesInvalidUtf8(setters, {"\xC0\xAF", "\xED\xB0\x80", "ab\xF0\x9F\x98"});
    // A rejected text must leave nothing behind, not even the valid "ab" in front of the cut
    // sequence.
    EXPECT_TRUE(annot.Contents.empty());
    EXPECT_TRUE(field.Value.empty());
}

/// The font names pdffonts lists for `path`, subset tags removed.
std::set<std::u16string> FontsIn(const std::string& path) {
    const CommandResult r = test::Run({"pdffonts", path});
    std::set<std::u16string> names;
    std::istringstream lines(r.Output);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i) {
        // pdffonts prints a heading and a ruler first, so the font rows start at the third line.
        if (i < 2 || line.empty()) {
            continue;
        }
        std::string name = line.substr(0, line.find(' '));
        // A subset tag is six letters and a plus: "ABCDEF+Arial" has '+' at index 6 and becomes
        // "Arial".
        if (name.size() > 7 && name[6] == '+') {
            name = name.substr(7);
        }
        names.insert(Utf8ToUtf16Replacing(name));
    }
    return names;
}

TEST_F(PdfUtf8, FontForTextNamesTheFaceOfEachPartAndNoneWhereNoFaceHasIt) {
    // Latin, Chinese, an emoji and Korean (which no face of the fixed set has).
    const std::u16string text = u"Text \u4E2D\u6587 \U0001F600 \uD55C\uAD6D";
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 600, 400);
    e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfFull);
    TFont font;
    font.Name = u"Arial";
    font.Size = 12;
    // Start and Length count UTF-16 units, so the emoji takes two: "Text " is 0 to 4, the Chinese
    // pair 5 and 6, a space 7, the emoji 8 and 9, a space 10, the Korean pair 11 and 12.
    const std::vector<TzkTextFacePart> parts = e.FontForText(text, font);
    std::u16string joined;
    for (const TzkTextFacePart& p : parts) {
        joined += u"[" + text.substr(p.Start, p.Length) + u"|" + p.FaceName + u"]";
    }
    SCOPED_TRACE(Utf16ToUtf8(joined));
    // What the item font has (the spaces too) stays in it; the emoji's two units are one
    // part, and so are the two Korean characters no face has.
    const std::vector<TzkTextFacePart> expected = {
        {0, 5, u"Arial"},  {5, 2, u"Droid Sans Fallback"},
        {7, 1, u"Arial"},  {8, 2, u"DejaVu Sans"},
        {10, 1, u"Arial"}, {11, 2, u""},
    };
    EXPECT_EQ(parts, expected);

    // The writer draws the line in exactly these faces.
    e.BeginDoc();
    // TextOut is not given `font`, so the comparison below relies on the engine's current font
    // leading to the same faces.
    e.TextOut(10, 10, text);
    e.EndDoc();
    EXPECT_TRUE(QpdfCheck(Path()));
    std::set<std::u16string> faces;
    for (const TzkTextFacePart& p : parts) {
        std::u16string name = p.FaceName;
        // Font names in the file have no blanks: "Droid Sans Fallback" is compared as
        // "DroidSansFallback". The empty name of the part without a face is left out.
        std::erase(name, u' ');
        if (!name.empty()) {
            faces.insert(name);
        }
    }
    std::set<std::u16string> written;
    for (std::u16string name : FontsIn(Path())) {
        // Cuts a style suffix, so "Arial,Bold" would count as "Arial"; without a comma, find gives
        // npos and the whole name stays.
        written.insert(name.substr(0, name.find(u',')));
    }
    EXPECT_EQ(written, faces);
}

} // namespace
} // namespace pressglint::test
