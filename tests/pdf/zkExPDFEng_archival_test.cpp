// PDF/A-1b from the engine: the documents it writes pass the clause checker and the readers
// (tests/support/pdfa_check.py), and what PDF/A-1 forbids is refused with EPDFConformance
// naming the rule, before anything of it is written, never as a file that claims PDF/A and is
// not.
#include "PdfEngineFixture.h"

#include "pdf/zkPDFEng.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

class PdfArchival : public PdfEngineTest {
protected:
    void Archival(TzkPDFEngine& e) {
        Configure(e, Dir.File("doc"), 600, 400);
        e.PDFPreferences().SetConformance(TzkPDFConformance::pcPDFA1b);
    }
};

template <typename T> std::unique_ptr<T> AnnotAt(double l, double t) {
    auto a = std::make_unique<T>();
    a->Rect = zkRect(l, t, l + 40, t + 30);
    a->Contents = u"x";
    return a;
}

template <typename T> std::unique_ptr<T> FieldAt(double l, double t) {
    auto f = std::make_unique<T>();
    f->Rect = zkRect(l, t, l + 160, t + 24);
    f->FieldName = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + static_cast<int>(t) % 26));
    f->Font.Name = u"Arial";
    f->Font.Size = 11;
    return f;
}

TEST_F(PdfArchival, FormsWithTheirAppearancesArePdfA1b) {
    TzkPDFEngine e;
    Archival(e);
    e.BeginDoc();
    auto name = FieldAt<TzkPDFFormTextField>(10, 10);
    name->SetValue("Erika Mustermann");
    e.AddFormItem(std::move(name));
    auto city = FieldAt<TzkPDFFormTextField>(10, 50);
    city->SetValue("Αθήνα / Київ / 東京");
    e.AddFormItem(std::move(city));
    auto country = FieldAt<TzkPDFFormComboBox>(10, 90);
    country->Items = {u"Deutschland", u"Österreich"};
    country->SelectedItemIndex = 1;
    e.AddFormItem(std::move(country));
    auto interests = FieldAt<TzkPDFFormListBox>(10, 130);
    interests->Items = {u"Books", u"Música", u"Ταξίδια"};
    e.AddFormItem(std::move(interests));
    auto submit = FieldAt<TzkPDFFormPushButton>(10, 170);
    submit->NormalCaption = submit->DownCaption = submit->RolloverCaption = u"Send";
    submit->Action = TzkPushButtonAction::pbaSubmit;
    submit->SubmitURL = "https://example.org/form";
    e.AddFormItem(std::move(submit));
    auto note = AnnotAt<TzkPDFFreeTextAnnot>(300, 10);
    note->Contents = u"Free text – Ελληνικά";
    e.AddAnnotItem(std::move(note));
    e.EndDoc();
    // The checker holds every widget to an appearance of /N alone, NeedAppearances to false.
    ASSERT_TRUE(PdfACheck(Path()));
}

TEST_F(PdfArchival, TextShapesLinksAndNotesArePdfA1bWithEveryFontEmbedded) {
    TzkPDFEngine e;
    Archival(e);
    // Neither the default (simple fonts not embedded) nor the exclude list holds in PDF/A.
    e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfNone);
    e.SetFontEmbedExcludeList({u"Arial"});
    e.DocInfo().SetTitle(u"Quotes ' \" & <tags> – Ελληνικά");
    e.DocInfo().SetAuthor(u"Иван Петров");
    e.DocInfo().SetSubject(u"日本語の文書");
    e.DocInfo().SetKeywords(u"עברית, العربية");
    e.DocInfo().SetCreator(u"स्कैनर");
    e.BeginDoc();
    e.Font().Name = u"Arial";
    e.TextOut(10, 10, u"Latin text, and a link: www.example.com or C:\\docs\\readme.txt");
    e.TextOut(10, 40, u"Ελληνικά русский 日本語 עברית");
    e.Brush().Color = clYellow;
    e.Rectangle(10, 80, 200, 160, true);
    auto note = AnnotAt<TzkPDFTextAnnot>(300, 100);
    e.AddAnnotItem(std::move(note));
    auto link = AnnotAt<TzkPDFLinkAnnot>(300, 200);
    link->Action = std::make_unique<TzkAnnotLinkAction>("https://example.org/");
    e.AddAnnotItem(std::move(link));
    e.NewPage();
    e.TextOut(10, 10, u"Page 2");
    e.EndDoc();
    ASSERT_TRUE(PdfACheck(Path()));
    const CommandResult fonts = test::Run({"pdffonts", Path()});
    std::istringstream lines(fonts.Output);
    std::string line;
    int count = 0;
    for (std::getline(lines, line), std::getline(lines, line); std::getline(lines, line);) {
        // name type encoding... emb sub uni object generation: emb is the fifth from the end.
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        ASSERT_GE(w.size(), 5u) << line;
        EXPECT_EQ(w[w.size() - 5], "yes") << line;
        ++count;
    }
    EXPECT_GE(count, 2) << fonts.Output;
    // A file link is a URI action there: PDF/A-1 has no Launch actions.
    const CommandResult objects =
        test::Run({"qpdf", "--qdf", "--object-streams=disable", Path(), "-"});
    EXPECT_EQ(objects.Output.find("/Launch"), std::string::npos);
    EXPECT_NE(objects.Output.find("/GTS_PDFA1"), std::string::npos);
}

TEST_F(PdfArchival, RefusedBeforeTheOutputOpensLeavesNoFile) {
    struct TCase {
        std::string Name;
        std::function<void(TzkPDFEngine&)> Set;
        std::string Rule;
    };
    const TCase cases[] = {
        {"encryption",
         [](TzkPDFEngine& e) {
             e.Encryption().SetEnabled(true);
             e.Encryption().SetUserPassword("secret");
         },
         "6.1.3"},
        {"a page of two points", [](TzkPDFEngine& e) { e.Page().SetWidth(2); }, "6.1.12"},
        {"a page wider than 14400 points", [](TzkPDFEngine& e) { e.Page().SetWidth(20000); },
         "6.1.12"},
        {"a title of 40000 characters",
         [](TzkPDFEngine& e) { e.DocInfo().SetTitle(std::u16string(40000, u'x')); }, "6.1.12"},
        {"a title with a character XML cannot carry",
         [](TzkPDFEngine& e) { e.DocInfo().SetTitle(u"bell \x0007"); }, "6.7.3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Archival(e);
        c.Set(e);
        try {
            e.BeginDoc();
            ADD_FAILURE() << "not refused";
        } catch (const EPDFConformance& error) {
            EXPECT_NE(error.Message().find("PDF/A-1b forbids"), std::string::npos)
                << error.Message();
            EXPECT_NE(error.Message().find(c.Rule), std::string::npos) << error.Message();
        }
        EXPECT_FALSE(e.IsDocumentStarted());
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
}

TEST_F(PdfArchival, ForbiddenAdditionsAreRefusedAndTheDocumentStaysPdfA) {
    struct TCase {
        std::string Name;
        std::function<void(TzkPDFEngine&)> Add;
        std::string Rule;
    };
    const std::string attached = Dir.File("attached.txt");
    WriteFileText(attached, "text");
    const TCase cases[] = {
        {"a file attachment",
         [&](TzkPDFEngine& e) {
             auto a = AnnotAt<TzkPDFFileAttachmentAnnot>(10, 10);
             a->AttachedFileName = attached;
             e.AddAnnotItem(std::move(a));
         },
         "6.1.11"},
        {"a JavaScript link",
         [](TzkPDFEngine& e) {
             auto a = AnnotAt<TzkPDFLinkAnnot>(10, 10);
             a->Action = std::make_unique<TzkAnnotJSAction>(u"app.alert(1)");
             e.AddAnnotItem(std::move(a));
         },
         "6.6.1"},
        {"a Launch link",
         [](TzkPDFEngine& e) {
             auto a = AnnotAt<TzkPDFLinkAnnot>(10, 10);
             auto launch = std::make_unique<TzkAnnotLaunchAction>();
             launch->FilePath = "calc.exe";
             a->Action = std::move(launch);
             e.AddAnnotItem(std::move(a));
         },
         "6.6.1"},
        {"a JavaScript page action",
         [](TzkPDFEngine& e) {
             auto actions = std::make_unique<TzkPageEventAction>();
             actions->PageNo = 1;
             actions->OpenAction = std::make_unique<TzkAnnotJSAction>(u"1");
             e.AddPageEventAction(std::move(actions));
         },
         "6.6.1"},
        {"a note of 40000 characters",
         [](TzkPDFEngine& e) {
             auto a = AnnotAt<TzkPDFTextAnnot>(10, 10);
             a->Contents = std::u16string(40000, u'x');
             e.AddAnnotItem(std::move(a));
         },
         "6.1.12"},
        {"a polygon", [](TzkPDFEngine& e) { e.AddAnnotItem(AnnotAt<TzkPDFPolygonAnnot>(10, 10)); },
         "6.5.2"},
        {"a caret", [](TzkPDFEngine& e) { e.AddAnnotItem(AnnotAt<TzkPDFCaretAnnot>(10, 10)); },
         "6.5.2"},
        {"custom metadata",
         [](TzkPDFEngine& e) {
             e.AddCustomDocInfo(std::make_unique<TzkPDFCustomDocInfo>(
                 TzkCustomDocInfoSchema::schBasic, u"Label", u"x"));
         },
         "6.7.8"},
        {"a check box", [](TzkPDFEngine& e) { e.AddFormItem(FieldAt<TzkPDFFormCheckBox>(10, 10)); },
         "6.3.4"},
        {"a radio-button group",
         [](TzkPDFEngine& e) {
             auto group = FieldAt<TzkPDFFormRadioButton>(10, 10);
             auto item = std::make_unique<TzkPDFFormRadioItem>();
             item->Rect = zkRect(10, 10, 30, 30);
             group->Items.push_back(std::move(item));
             e.AddFormItem(std::move(group));
         },
         "6.3.4"},
        {"a signature field",
         [](TzkPDFEngine& e) { e.AddFormItem(FieldAt<TzkPDFFormSignatureField>(10, 10)); },
         "6.5.3"},
        {"a reset button",
         [](TzkPDFEngine& e) {
             auto b = FieldAt<TzkPDFFormPushButton>(10, 10);
             b->Action = TzkPushButtonAction::pbaReset;
             e.AddFormItem(std::move(b));
         },
         "6.6.1"},
        {"a push button without its appearance",
         [](TzkPDFEngine& e) {
             auto b = FieldAt<TzkPDFFormPushButton>(10, 10);
             b->Visible = false;
             e.AddFormItem(std::move(b));
         },
         "6.9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Archival(e);
        e.BeginDoc();
        e.TextOut(10, 100, u"kept");
        try {
            c.Add(e);
            ADD_FAILURE() << "not refused";
        } catch (const EPDFConformance& error) {
            EXPECT_NE(error.Message().find(c.Rule), std::string::npos) << error.Message();
        }
        // Nothing of it was kept: a caller that goes on writes a PDF/A file.
        EXPECT_TRUE(e.AnnotList().empty());
        EXPECT_TRUE(e.FormFields().empty());
        EXPECT_EQ(e.PageEventAction(1), nullptr);
        e.EndDoc();
        EXPECT_TRUE(PdfACheck(Path()));
    }
}

TEST_F(PdfArchival, DocumentScriptsFailTheDocumentAtItsEndAndLeaveNoFile) {
    TzkPDFEngine e;
    Archival(e);
    e.BeginDoc();
    e.TextOut(10, 10, u"text");
    e.DocEventJSAction().SetBeforePrint(u"app.alert('print')");
    try {
        e.EndDoc();
        ADD_FAILURE() << "not refused";
    } catch (const EPDFConformance& error) {
        EXPECT_NE(error.Message().find("JavaScript"), std::string::npos) << error.Message();
    }
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_FALSE(std::filesystem::exists(Path()));
    EXPECT_TRUE(DirectoryNames(Dir.Path().string()).empty());
}

TEST_F(PdfArchival, ThePlainEngineWritesNoneOfIt) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 600, 400);
    const std::string pdf = WriteDoc(e);
    for (const char* key : {"/OutputIntents", "/Metadata", "/ID", "pdfaid"}) {
        EXPECT_EQ(pdf.find(key), std::string::npos) << key;
    }
}

} // namespace
} // namespace pressglint::test
