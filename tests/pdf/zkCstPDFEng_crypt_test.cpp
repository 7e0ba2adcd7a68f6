// Encrypted documents as real readers see them: qpdf reports the revision, key length, /P
// and permissions that were set, opens the file with the user and with the owner password
// (and refuses a wrong one), and its decryption is the unencrypted document; poppler
// renders the pages. Also the settings' life: read once per document.
#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"
#include "platform/graphics/Jpeg.h"
#include "support/PdfProbe.h"

#include <regex>

namespace pressglint::test {
namespace {

using P = TzkUserPermissionsType;
using L = TzkPDFEncryptionLevel;

constexpr double CPageW = 200, CPageH = 100; // pixels: 150 x 75 points

/// What qpdf says a user may do: print low, print high, extract, accessibility, assemble,
/// fill forms, annotate, modify other.
using TCapabilities = std::array<bool, 8>;

struct CryptCase {
    std::string Name;
    L Level;
    std::string Owner, User;
    TzkUserPermissions Permissions;
    std::int32_t P;
    TCapabilities Allowed;
};

std::string Field(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : std::string();
}

class PdfCryptTest : public PdfEngineTest {
protected:
    /// Two pages, each with a rectangle of its own colour over its left half, Unicode
    /// document information, XMP metadata and a document script, with `settings` (copied)
    /// as the encryption settings; written to `name`.pdf.
    std::string Write(const std::string& name, const TzkPDFEncryptionSettings* settings,
                      const std::function<void(TProbeEngine&, int)>& onPage = {}) {
        TProbeEngine e;
        Configure(e, Dir.File(name), CPageW, CPageH);
        if (settings != nullptr) {
            auto copy = std::make_unique<TzkPDFEncryptionSettings>();
            copy->Assign(*settings);
            e.SetEncryption(std::move(copy));
        }
        e.DocInfo().SetTitle(u"Gr\u00FC\u00DFe \u2603 \U0001F600");
        e.DocInfo().SetAuthor(u"Zo\u00EB");
        int page = 0;
        e.OnPage = [&](TProbeEngine& engine) {
            ++page;
            engine.WriteContent(page == 1 ? "\r\n0 0 1 rg 0 0 75 75 re f"
                                          : "\r\n1 0 0 rg 0 0 75 75 re f");
            if (onPage) {
                onPage(engine, page);
            }
        };
        e.BeginDoc();
        e.AddCustomDocInfo(std::make_unique<TzkPDFCustomDocInfo>(
            TzkCustomDocInfoSchema::schDublinCore, u"source", u"Scanner \u00C4"));
        e.DocEventJSAction().SetBeforePrint(u"app.alert('print');");
        e.NewPage();
        e.EndDoc();
        return Dir.File(name + ".pdf");
    }

    /// The document as qpdf sees it after decryption, in QDF form, without the header line
    /// and the catalog's /Extensions, which AES-128 and AES-256 change, and without the
    /// cross-reference section (its offsets follow from them) and the trailer (whose /ID only
    /// an encrypted file carries).
    std::string Decrypted(const std::string& pdf, const std::string& password) {
        const std::string out = Dir.File("decrypted.pdf");
        const CommandResult r = test::Run({"qpdf", "--decrypt", "--password=" + password, "--qdf",
                                           "--object-streams=disable", pdf, out});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        std::string text = ReadFileText(out);
        const std::size_t start = text.find('\n') + 1;
        text = text.substr(start, text.rfind("\nxref") - start);
        return std::regex_replace(text, std::regex("  /Extensions <<\n(    .*\n)*  >>\n"), "");
    }

    /// Renders both pages with poppler and checks each page's colours.
    void ExpectRendered(const std::string& pdf, const std::string& password) {
        std::vector<std::string> argv{"pdftoppm", "-r", "24"};
        if (!password.empty()) {
            argv.insert(argv.end(), {"-upw", password});
        }
        argv.insert(argv.end(), {pdf, Dir.File("page")});
        const CommandResult r = test::Run(argv);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        const std::uint32_t left[] = {0x0000FF, 0xFF0000};
        for (int page = 1; page <= 2; ++page) {
            const RgbImage img = ReadPnm(Dir.File("page-" + std::to_string(page) + ".ppm"));
            ASSERT_EQ(img.Width, 50);
            EXPECT_EQ(img.At(10, 12), left[page - 1]) << "page " << page;
            EXPECT_EQ(img.At(40, 12), 0xFFFFFFu) << "page " << page;
        }
    }
};

TEST_F(PdfCryptTest, ReadersOpenEveryLevelAndPasswordCombination) {
    const TCapabilities all{true, true, true, true, true, true, true, true};
    const std::vector<CryptCase> cases{
        {"128 no passwords", L::el128bit, "", "", AllUserPermissions, -4, all},
        {"128 user only",
         L::el128bit,
         "",
         "us3r",
         {P::AllowPrint, P::AllowCopy},
         -3884,
         {true, false, true, false, false, false, false, false}},
        {"128 both",
         L::el128bit,
         "0wner-p\u00E4ss",
         "us3r",
         {P::AllowPrint, P::AllowHighResPrint, P::AllowAccessibility, P::AllowFormFill,
          P::AllowDocAssembly},
         -60,
         {true, true, false, true, true, true, false, false}},
        {"40 no passwords",
         L::el40bit,
         "",
         "",
         {P::AllowAnnotation},
         -32,
         {false, false, false, false, false, true, true, false}},
        {"40 user only", L::el40bit, "", "us3r", AllUserPermissions, -4, all},
        {"40 both",
         L::el40bit,
         "owner",
         "us3r",
         {P::AllowPrint, P::AllowModify},
         -52,
         {true, true, false, false, true, false, false, true}},
    };
    const std::string plain = Decrypted(Write("plain", nullptr), "");
    ASSERT_NE(plain.find("/Title"), std::string::npos);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEncryptionSettings s;
        s.SetEnabled(true);
        s.SetLevel(c.Level);
        s.SetOwnerPassword(c.Owner);
        s.SetUserPassword(c.User);
        s.SetUserPermissions(c.Permissions);
        const std::string pdf = Write("crypt", &s);
        const std::string owner = c.Owner.empty() ? c.User : c.Owner;
        ASSERT_TRUE(QpdfCheck(pdf, c.User));
        EXPECT_TRUE(QpdfCheck(pdf, owner));

        const CommandResult shown =
            test::Run({"qpdf", "--show-encryption", "--password=" + c.User, pdf});
        ASSERT_EQ(shown.ExitCode, 0) << shown.Errors;
        EXPECT_EQ(Field(shown.Output, "R = ([0-9]+)"), c.Level == L::el40bit ? "2" : "3");
        EXPECT_EQ(Field(shown.Output, "P = (-?[0-9]+)"), std::to_string(c.P));
        const char* names[] = {"print low resolution",     "print high resolution",
                               "extract for any purpose",  "extract for accessibility",
                               "modify document assembly", "modify forms",
                               "modify annotations",       "modify other"};
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Field(shown.Output, std::string(names[i]) + ": ([a-z ]+)"),
                      c.Allowed[i] ? "allowed" : "not allowed")
                << names[i];
        }
        const CommandResult json =
            test::Run({"qpdf", "--json=2", "--json-key=encrypt", "--password=" + c.User, pdf});
        EXPECT_EQ(Field(json.Output, "\"bits\": ([0-9]+)"), c.Level == L::el40bit ? "40" : "128");
        EXPECT_EQ(Field(json.Output, "\"method\": \"([A-Za-z0-9]+)\""), "RC4");

        // Both passwords open it; decrypted, it is the unencrypted document.
        EXPECT_EQ(Decrypted(pdf, c.User), plain);
        EXPECT_EQ(Decrypted(pdf, owner), plain);
        if (!c.User.empty()) {
            const CommandResult wrong =
                test::Run({"qpdf", "--decrypt", "--password=not-it", pdf, Dir.File("wrong.pdf")});
            EXPECT_EQ(wrong.ExitCode, 2);
            EXPECT_NE(wrong.Errors.find("invalid password"), std::string::npos) << wrong.Errors;
            EXPECT_NE(test::Run({"pdftoppm", "-r", "24", pdf, Dir.File("nopw")}).ExitCode, 0)
                << "opened without the user password";
        }

        ExpectRendered(pdf, c.User);
        const std::string bytes = ReadFileText(pdf);
        EXPECT_EQ(bytes.find(c.User.empty() ? "\x01no-user" : c.User), std::string::npos);
        EXPECT_EQ(bytes.find(owner.empty() ? "\x01no-owner" : owner), std::string::npos);
    }
}

/// Red rising to the right, green downwards, blue by x XOR y: no two neighbours alike.
std::unique_ptr<TBitmap> Gradient(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b->SetPixel(x, y, static_cast<TColor>((x * 6) | (y * 8) << 8 | ((x ^ y) * 4) << 16));
        }
    }
    return b;
}

TEST_F(PdfCryptTest, ImagesPatternsAndTheBackgroundAreEncrypted) {
    // Page 1: the background picture (XObject Img0 in pattern PI) and raw samples; page 2: a
    // JPEG XObject. Each render must equal the unencrypted document's render exactly.
    auto gradient = Gradient(40, 30);
    auto lime = std::make_unique<TBitmap>(30, 20, TPixelFormat::pf24bit);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            lime->SetPixel(x, y, clLime);
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(*gradient);
    const auto write = [&](const std::string& name, const TzkPDFEncryptionSettings* s) {
        TzkPDFEngine e;
        Configure(e, Dir.File(name), 120, 90);
        if (s != nullptr) {
            e.Encryption().Assign(*s);
        }
        TPicture picture;
        picture.SetGraphic(lime.get());
        e.SetBackgroundImage(picture);
        e.SetBackgroundImageDisplayType(TzkBackgroundDisplayType::dtTopLeft);
        e.DocInfo().SetSubject(u"日本語");
        e.BeginDoc();
        e.AddCustomDocInfo(std::make_unique<TzkPDFCustomDocInfo>(TzkCustomDocInfoSchema::schBasic,
                                                                 u"Nickname", u"été"));
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifBMP);
        e.DrawImage(60, 40, *gradient);
        e.NewPage();
        e.ImageSettings().SetOutputImageFormat(TzkOutputImageFormat::ifJPEG);
        e.DrawImage(10, 10, jpeg);
        e.EndDoc();
        return Dir.File(name + ".pdf");
    };
    const std::string plain = write("plain", nullptr);
    ASSERT_TRUE(QpdfCheck(plain));
    const std::string plainQdf = Decrypted(plain, "");
    const auto render = [&](const std::string& pdf, const std::string& password, int page) {
        const std::string out = Dir.File("render.ppm");
        const CommandResult r =
            test::Run({"mutool", "draw", "-q", "-p", password, "-w", "120", "-h", "90", "-f", "-c",
                       "rgb", "-o", out, pdf, std::to_string(page)});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        return ReadPnm(out);
    };
    const RgbImage plain1 = render(plain, "", 1), plain2 = render(plain, "", 2);
    ASSERT_GT((plain1.At(5, 5) >> 8) & 0xFF, 200u) << "the background shows";
    ASSERT_LT(plain1.At(5, 5) >> 16, 50u);
    const std::size_t plainImages = ListImages(plain).size();
    ASSERT_GE(plainImages, 2u);

    for (L level : {L::el40bit, L::el128bit, L::elAES128, L::elAES256}) {
        SCOPED_TRACE(static_cast<int>(level));
        TzkPDFEncryptionSettings s;
        s.SetEnabled(true);
        s.SetLevel(level);
        s.SetUserPassword("u");
        s.SetOwnerPassword("o");
        const std::string pdf = write("crypt", &s);
        ASSERT_TRUE(QpdfCheck(pdf, "u"));
        EXPECT_EQ(Decrypted(pdf, "o"), plainQdf);
        EXPECT_TRUE(render(pdf, "u", 1).Pixels == plain1.Pixels);
        EXPECT_TRUE(render(pdf, "u", 2).Pixels == plain2.Pixels);
        const CommandResult listed = test::Run({"pdfimages", "-list", "-upw", "u", pdf});
        EXPECT_EQ(listed.ExitCode, 0) << listed.Errors;
        EXPECT_EQ(std::count(listed.Output.begin(), listed.Output.end(), '\n'), plainImages + 2)
            << listed.Output;
    }
}

TEST_F(PdfCryptTest, LayoutOfTheEncryptedObjects) {
    TzkPDFEncryptionSettings s;
    s.SetEnabled(true);
    s.SetUserPassword("u");
    const std::string pdf = ReadFileText(Write("crypt", &s));
    // Two pages (6-8, 9-11), metadata 12, scripts 13, the encryption dictionary 14, then
    // the information dictionary.
    const std::string dict = ObjectText(pdf, 14);
    EXPECT_EQ(dict.rfind("14 0 obj\r\n<<\r\n/V 2/R 3/P -4/Length 128/Filter/Standard/O <", 0), 0u)
        << dict;
    EXPECT_LT(pdf.find("14 0 obj"), pdf.find("\n3 0 obj"));
    const std::string trailer = pdf.substr(pdf.rfind("trailer"));
    const std::string id = Field(trailer, "/ID \\[<([0-9A-F]{32})><\\1>\\]/Encrypt 14 0 R\r\n>>");
    ASSERT_FALSE(id.empty()) << trailer;

    // The dates are encrypted with the key of object 3, as are the Unicode entries.
    TzkPDFEncryptionSettings same;
    same.SetUserPassword("u");
    const std::string fileId = FromHex(id);
    const TzkPDFEncryption handler(
        same, std::span(reinterpret_cast<const std::uint8_t*>(fileId.data()), 16));
    const std::string info = ObjectText(pdf, 3);
    const std::string date = FromHex(Field(info, "/CreationDate <([0-9A-F]+)>"));
    EXPECT_EQ(handler.EncryptString(date, 3, 0), "D:20240115143000+00'00'");
    EXPECT_NE(info.find("/ModDate <" + GetHexOfStr(date) + ">"), std::string::npos);
    const std::string title =
        handler.EncryptString(FromHex(Field(info, "/Title <([0-9A-F]+)>")), 3, 0);
    EXPECT_EQ(title.substr(0, 2), "\xFE\xFF") << "the byte-order mark is encrypted with the text";
}

TEST_F(PdfCryptTest, SettingsChangedMidDocumentDoNotReachIt) {
    TzkPDFEncryptionSettings s;
    s.SetEnabled(true);
    s.SetLevel(L::el128bit);
    s.SetOwnerPassword("owner");
    s.SetUserPassword("user");
    s.SetUserPermissions({P::AllowPrint});
    const std::string plain = Decrypted(Write("plain", nullptr), "");

    // Disabled, weakened and then replaced while the pages are written.
    const std::string pdf = Write("changed", &s, [](TProbeEngine& e, int page) {
        if (page == 1) {
            e.Encryption().SetEnabled(false);
            e.Encryption().SetLevel(L::el40bit);
            e.Encryption().SetUserPassword("other");
        } else {
            auto replacement = std::make_unique<TzkPDFEncryptionSettings>();
            replacement->SetEnabled(true);
            replacement->SetLevel(L::el40bit);
            replacement->SetUserPassword("third");
            e.SetEncryption(std::move(replacement));
        }
    });
    ASSERT_TRUE(QpdfCheck(pdf, "user"));
    const CommandResult shown = test::Run({"qpdf", "--show-encryption", "--password=user", pdf});
    EXPECT_EQ(Field(shown.Output, "R = ([0-9]+)"), "3");
    EXPECT_EQ(Field(shown.Output, "P = (-?[0-9]+)"), "-3900");
    EXPECT_EQ(Decrypted(pdf, "user"), plain);
    EXPECT_EQ(Decrypted(pdf, "owner"), plain);

    // Enabled while an unencrypted document is written: it stays unencrypted.
    const std::string late = Write("late", nullptr, [](TProbeEngine& e, int page) {
        if (page == 2) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetUserPassword("late");
        }
    });
    ASSERT_TRUE(QpdfCheck(late));
    EXPECT_EQ(ReadFileText(late).find("/Encrypt"), std::string::npos);
    EXPECT_EQ(Decrypted(late, ""), plain);
}

TEST_F(PdfCryptTest, EachDocumentUsesTheSettingsOfItsStart) {
    TProbeEngine e;
    Configure(e, Dir.File("one"), CPageW, CPageH);
    e.Encryption().SetEnabled(true);
    e.Encryption().SetLevel(L::el40bit);
    e.Encryption().SetUserPassword("first");
    e.BeginDoc();
    ASSERT_NE(e.PDFEncrypt(), nullptr);
    e.EndDoc();
    EXPECT_EQ(e.PDFEncrypt(), nullptr) << "the handler is released with its document";

    e.SetEncryption(nullptr); // the defaults: no encryption
    e.SetFileName(Dir.File("two"));
    e.BeginDoc();
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Dir.File("one.pdf"), "first"));
    ASSERT_TRUE(QpdfCheck(Dir.File("two.pdf")));
    EXPECT_EQ(ReadFileText(Dir.File("two.pdf")).find("/Encrypt"), std::string::npos);
    EXPECT_EQ(
        Field(test::Run({"qpdf", "--show-encryption", "--password=first", Dir.File("one.pdf")})
                  .Output,
              "R = ([0-9]+)"),
        "2");
}

TEST_F(PdfCryptTest, EachMethodHasItsHeaderAndCatalog) {
    struct Case {
        L Level;
        std::string Header, R, Method;
        bool Extensions;
    };
    const std::vector<Case> cases{
        {L::el40bit, "%PDF-1.4\r\n", "2", "RC4", false},
        {L::el128bit, "%PDF-1.4\r\n", "3", "RC4", false},
        {L::elAES128, "%PDF-1.6\r\n", "4", "AESv2", false},
        {L::elAES256, "%PDF-1.7\r\n", "6", "AESv3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.R);
        TzkPDFEncryptionSettings s;
        s.SetEnabled(true);
        s.SetLevel(c.Level);
        s.SetUserPassword("u");
        const std::string pdf = Write("crypt", &s);
        ASSERT_TRUE(QpdfCheck(pdf, "u"));
        const std::string text = ReadFileText(pdf);
        EXPECT_EQ(text.substr(0, c.Header.size()), c.Header);
        // Only the header and the catalog say which method: object 1 ends the same way.
        const std::string catalog = ObjectText(text, 1);
        EXPECT_EQ(catalog.find("/Extensions <</ADBE <</BaseVersion /1.7/ExtensionLevel 8>>>>") !=
                      std::string::npos,
                  c.Extensions)
            << catalog;
        const CommandResult shown = test::Run({"qpdf", "--show-encryption", "--password=u", pdf});
        EXPECT_EQ(Field(shown.Output, "R = ([0-9]+)"), c.R);
        EXPECT_EQ(Field(shown.Output, "stream encryption method: (.*)\n"),
                  c.Method == "RC4" ? "" : c.Method);
        // Every stream's /Length is the size of its data as written (qpdf --check reads
        // them; the readers too).
        const CommandResult json = test::Run({"qpdf", "--json=2", "--password=u", pdf});
        EXPECT_EQ(json.ExitCode, 0) << json.Errors;
        EXPECT_EQ(json.Errors, "");
    }
}

TEST_F(PdfCryptTest, APasswordTheMethodRefusesLeavesNoFile) {
    WriteFileText(Dir.File("kept.pdf"), "an existing file");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"bell\x07", "kept"}, {std::string(128, 'x'), "kept"}, {"\xC3\x28", "new"}};
    for (const auto& [password, name] : cases) {
        SCOPED_TRACE(name + " " + std::to_string(password.size()));
        for (const bool owner : {false, true}) {
            TProbeEngine e;
            Configure(e, Dir.File(name), CPageW, CPageH);
            e.Encryption().SetEnabled(true);
            e.Encryption().SetLevel(L::elAES256);
            (owner ? e.Encryption().SetOwnerPassword(password)
                   : e.Encryption().SetUserPassword(password));
            EXPECT_THROW(e.BeginDoc(), EPDFPasswordError);
            EXPECT_FALSE(e.IsDocumentStarted());
            EXPECT_EQ(e.PDFEncrypt(), nullptr);
        }
        if (name == "kept") {
            EXPECT_EQ(ReadFileText(Dir.File("kept.pdf")), "an existing file");
        } else {
            EXPECT_FALSE(std::filesystem::exists(Dir.File("new.pdf")));
        }
    }
    EXPECT_EQ(DirectoryNames(Dir.Path().string()), std::vector<std::string>{"kept.pdf"});
}

TEST_F(PdfCryptTest, FailuresDoNotShowThePasswords) {
    TProbeEngine e;
    Configure(e, Dir.File("missing/dir/doc"), CPageW, CPageH);
    e.Encryption().SetEnabled(true);
    e.Encryption().SetOwnerPassword("owner-secret");
    e.Encryption().SetUserPassword("user-secret");
    try {
        e.BeginDoc();
        e.EndDoc();
        ADD_FAILURE() << "a file in a missing directory was written";
    } catch (const Exception& err) {
        const std::string shown = err.ClassName() + ": " + err.Message();
        EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    }
}

} // namespace
} // namespace pressglint::test
