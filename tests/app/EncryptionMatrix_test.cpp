// Every encryption method with every way of giving passwords, on five kinds of document: a
// Group 4 scan and a JPEG photo through the pressglint command, and examples/text (fonts),
// examples/form (fields) and examples/annotations (an attachment). Each encrypted file is
// held against the same document written without encryption, by qpdf (check, method,
// permissions, decoded streams after --decrypt), mupdf and poppler (pixels), pdf.js (text
// and field values) and pdfdetach (the attachment); a wrong password must be refused.
#include "ImageFixtures.h"
#include "support/Json.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>

#ifndef PRESSGLINT_TEXT_EXAMPLE
#error "PRESSGLINT_TEXT_EXAMPLE, _FORM_EXAMPLE and _ANNOTATIONS_EXAMPLE name the examples"
#endif

namespace pressglint::test {
namespace {

struct TMethod {
    std::string Option; ///< --encrypt value
    std::string Shown;  ///< qpdf's name of the method
    std::string R;      ///< the revision
};

const std::vector<TMethod> Methods{
    {"40", "RC4", "2"}, {"128", "RC4", "3"}, {"aes128", "AESv2", "4"}, {"aes256", "AESv3", "6"}};

struct TPasswords {
    std::string Name;
    std::string User, Owner;
    std::string Allow; ///< --allow; "" leaves it out (all permissions)
};

const std::vector<TPasswords> PasswordCases{
    {"no passwords", "", "", ""},
    {"user and owner", "Us3r-Secret", "0wner-Secret", "print,copy"},
    {"owner only", "", "0wner-Secret", "annotation,form-fill,accessibility,doc-assembly"},
};

/// How a document is made: its PDF written to `pdf`, with the encryption arguments (the
/// example's or the command's) appended.
struct TDocument {
    std::string Name;
    bool ThroughCli = false; ///< the pressglint command, else an example program
    bool HasAttachment = false;
};

void PrintTo(const TDocument& doc, std::ostream* os) {
    *os << doc.Name;
}

const std::vector<TDocument> Documents{
    {"group4-scan", true, false}, {"jpeg-photo", true, false},  {"text", false, false},
    {"form", false, false},       {"annotations", false, true},
};

std::string Field(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : std::string();
}

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
    static const std::string CAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t v = CAlphabet.find(c);
        if (v == std::string::npos) {
            continue; // '=' and line breaks
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

/// Every file of `dir` by name, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Files(const std::string& dir) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const std::string& name : DirectoryNames(dir)) {
        out[name] = ReadFileBytes(dir + "/" + name);
    }
    return out;
}

class EncryptionMatrix : public ::testing::TestWithParam<TDocument> {
protected:
    void SetUp() override {
        const TDocument& doc = GetParam();
        FAttachment = FDir.File("attachment.bin");
        if (doc.Name == "group4-scan") {
            FInput = FDir.File("scan.tiff");
            MakeTiff(FInput, {{.Width = 1200,
                               .Height = 1600,
                               .Bilevel = true,
                               .XRes = 200,
                               .YRes = 200,
                               .Compression = "g4"}});
        } else if (doc.Name == "jpeg-photo") {
            FInput = FDir.File("photo.jpg");
            WriteFileBytes(FInput, MakeJpeg(640, 480, 3));
        } else if (doc.HasAttachment) {
            // Every byte value, so that no text conversion on the way goes unseen.
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < 3000; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
            }
            WriteFileBytes(FAttachment, bytes);
        }
    }

    /// Writes the document to `pdf`, encrypted with `method` and `pw` unless `method` is
    /// empty.
    void Make(const std::string& pdf, const std::string& method, const TPasswords& pw) {
        const TDocument& doc = GetParam();
        std::vector<std::string> argv;
        std::vector<std::string> encryption;
        if (doc.ThroughCli) {
            argv = {PRESSGLINT_CLI, "-q"};
            if (!method.empty()) {
                encryption = {"--encrypt", method};
                for (const auto& [option, password] :
                     {std::pair{"--user-password-file", pw.User},
                      std::pair{"--owner-password-file", pw.Owner}}) {
                    if (!password.empty()) {
                        const std::string file = FDir.File(std::string(option + 2) + ".txt");
                        WriteFileText(file, password + "\n");
                        encryption.insert(encryption.end(), {option, file});
                    }
                }
            }
        } else {
            argv = {doc.Name == "text"   ? PRESSGLINT_TEXT_EXAMPLE
                    : doc.Name == "form" ? PRESSGLINT_FORM_EXAMPLE
                                         : PRESSGLINT_ANNOTATIONS_EXAMPLE,
                    pdf};
            if (doc.HasAttachment) {
                argv.push_back(FAttachment);
            }
            if (!method.empty()) {
                encryption = {"--encrypt",        method,  "--user-password", pw.User,
                              "--owner-password", pw.Owner};
            }
        }
        if (!method.empty() && !pw.Allow.empty()) {
            encryption.insert(encryption.end(), {"--allow", pw.Allow});
        }
        argv.insert(argv.end(), encryption.begin(), encryption.end());
        if (doc.ThroughCli) {
            argv.insert(argv.end(), {FInput, pdf});
        }
        const CommandResult r = test::Run(argv);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    }

    /// The decoded data of every stream of `pdf` (qpdf --decrypt first), sorted: the
    /// encryption dictionary adds an object, so numbers may differ, contents may not.
    std::vector<std::vector<std::uint8_t>> Streams(const std::string& pdf,
                                                   const std::string& password) {
        const std::string plain = FDir.File("decrypted.pdf");
        const CommandResult d =
            test::Run({"qpdf", "--decrypt", "--password=" + password, pdf, plain});
        EXPECT_EQ(d.ExitCode, 0) << d.Errors;
        EXPECT_TRUE(QpdfCheck(plain));
        const CommandResult j = test::Run(
            {"qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=all", plain});
        EXPECT_EQ(j.ExitCode, 0) << j.Errors;
        const JsonValue json = JsonValue::Parse(j.Output);
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& [key, object] : json["qpdf"].At(1).Members()) {
            if (object.Has("stream")) {
                out.push_back(DecodeBase64(object["stream"]["data"].Text()));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    /// The pages drawn by mupdf and by poppler (`ownerOption`: poppler's -opw instead of
    /// -upw), as raster files by name.
    std::map<std::string, std::vector<std::uint8_t>>
    Pixels(const std::string& pdf, const std::string& password, bool owner = false) {
        const std::string dir = FDir.File("pixels");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        const CommandResult mu = test::Run({"mutool", "draw", "-q", "-p", password, "-r", "24",
                                            "-c", "rgb", "-o", dir + "/mupdf-%d.pnm", pdf});
        EXPECT_EQ(mu.ExitCode, 0) << mu.Errors;
        const CommandResult pop = test::Run(
            {"pdftoppm", "-r", "24", owner ? "-opw" : "-upw", password, pdf, dir + "/poppler"});
        EXPECT_EQ(pop.ExitCode, 0) << pop.Errors;
        return Files(dir);
    }

    /// pdf.js's text of every page and values of every field (tests/node/document.mjs).
    CommandResult Pdfjs(const std::string& pdf, const std::string& password) {
        std::vector<std::string> argv{
            "node", std::string(PRESSGLINT_SOURCE_DIR) + "/tests/node/document.mjs", pdf};
        if (!password.empty()) {
            argv.push_back(password);
        }
        return test::Run(argv);
    }

    std::map<std::string, std::vector<std::uint8_t>> Attachments(const std::string& pdf,
                                                                 const std::string& password) {
        const std::string dir = FDir.File("detached");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        const CommandResult r =
            test::Run({"pdfdetach", "-upw", password, "-saveall", "-o", dir, pdf});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        return Files(dir);
    }

    TempDir FDir;
    std::string FInput;
    std::string FAttachment;
};

/// What qpdf --show-encryption says of each permission, for what --allow asked.
void ExpectPermissions(const std::string& shown, const TMethod& method, const TPasswords& pw) {
    const auto allowed = [&pw](const std::string& name) {
        return pw.Allow.empty() ||
               ("," + pw.Allow + ",").find("," + name + ",") != std::string::npos;
    };
    // Revision 2 knows four permissions; the others follow from them there.
    std::vector<std::pair<std::string, bool>> lines{
        {"print low resolution", allowed("print")},
        {"extract for any purpose", allowed("copy")},
        {"modify other", allowed("modify")},
        {"modify annotations", allowed("annotation")},
    };
    if (method.R != "2") {
        lines.insert(lines.end(),
                     {{"print high resolution", allowed("print") && allowed("high-res-print")},
                      {"extract for accessibility", allowed("accessibility")},
                      {"modify document assembly", allowed("doc-assembly")},
                      {"modify forms", allowed("form-fill")}});
    }
    for (const auto& [line, yes] : lines) {
        EXPECT_EQ(Field(shown, line + ": (.*)\n"), yes ? "allowed" : "not allowed") << line;
    }
}

TEST_P(EncryptionMatrix, EveryMethodAndPasswordKeepsTheDocument) {
    const TDocument& doc = GetParam();
    const std::string plainPdf = FDir.File("plain.pdf");
    ASSERT_NO_FATAL_FAILURE(Make(plainPdf, "", {}));
    ASSERT_TRUE(QpdfCheck(plainPdf));
    const auto plainStreams = Streams(plainPdf, "");
    ASSERT_GE(plainStreams.size(), 2u); // a page's content and at least an image or a font
    const auto plainPixels = Pixels(plainPdf, "");
    ASSERT_GE(plainPixels.size(), 2u); // each page from both readers
    const CommandResult plainJs = Pdfjs(plainPdf, "");
    ASSERT_EQ(plainJs.ExitCode, 0) << plainJs.Errors;
    std::map<std::string, std::vector<std::uint8_t>> plainAttachments;
    if (doc.HasAttachment) {
        plainAttachments = Attachments(plainPdf, "");
        ASSERT_EQ(plainAttachments.size(), 1u);
        EXPECT_EQ(plainAttachments.begin()->second, ReadFileBytes(FAttachment));
    }

    for (const TMethod& method : Methods) {
        for (const TPasswords& pw : PasswordCases) {
            SCOPED_TRACE(doc.Name + ", --encrypt " + method.Option + ", " + pw.Name);
            const std::string pdf = FDir.File("crypt.pdf");
            ASSERT_NO_FATAL_FAILURE(Make(pdf, method.Option, pw));
            // The password that opens it as its user, and the one that owns it.
            const std::string user = pw.User;
            const std::string owner = pw.Owner.empty() ? pw.User : pw.Owner;
            EXPECT_TRUE(QpdfCheck(pdf, user));
            EXPECT_TRUE(QpdfCheck(pdf, owner));

            const CommandResult shown =
                test::Run({"qpdf", "--show-encryption", "--password=" + owner, pdf});
            EXPECT_EQ(Field(shown.Output, "R = ([0-9]+)"), method.R) << shown.Output;
            if (method.Shown != "RC4") {
                EXPECT_EQ(Field(shown.Output, "stream encryption method: (.*)\n"), method.Shown);
                EXPECT_EQ(Field(shown.Output, "string encryption method: (.*)\n"), method.Shown);
            } else {
                EXPECT_EQ(shown.Output.find("AESv"), std::string::npos);
            }
            EXPECT_NE(shown.Output.find("Supplied password is owner password"), std::string::npos)
                << shown.Output;
            ExpectPermissions(shown.Output, method, pw);

            EXPECT_TRUE(Streams(pdf, owner) == plainStreams) << "decoded streams differ";
            EXPECT_TRUE(Pixels(pdf, user) == plainPixels) << "pixels differ (user)";
            const CommandResult js = Pdfjs(pdf, user);
            EXPECT_EQ(js.ExitCode, 0) << js.Errors;
            EXPECT_EQ(js.Output, plainJs.Output);
            if (doc.HasAttachment) {
                EXPECT_TRUE(Attachments(pdf, user) == plainAttachments);
            }
            if (!pw.User.empty()) {
                EXPECT_TRUE(Pixels(pdf, owner, true) == plainPixels) << "pixels differ (owner)";
                EXPECT_EQ(Pdfjs(pdf, owner).Output, plainJs.Output);
                // A wrong password opens nothing.
                EXPECT_NE(test::Run({"qpdf", "--check", "--password=wrong", pdf}).ExitCode, 0);
                EXPECT_NE(test::Run({"mutool", "draw", "-q", "-p", "wrong", "-o",
                                     FDir.File("wrong.pnm"), pdf, "1"})
                              .ExitCode,
                          0);
                EXPECT_NE(test::Run({"pdftoppm", "-upw", "wrong", "-f", "1", "-l", "1", pdf,
                                     FDir.File("wrong")})
                              .ExitCode,
                          0);
                EXPECT_EQ(Pdfjs(pdf, "wrong").ExitCode, 3);
                EXPECT_EQ(Pdfjs(pdf, "").ExitCode, 3);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, EncryptionMatrix, ::testing::ValuesIn(Documents),
                         [](const ::testing::TestParamInfo<TDocument>& param) {
                             std::string name = param.param.Name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A file to attach that cannot be read is an error before anything is written, not a
// document without its attachment.
TEST(AnnotationsExample, AFileToAttachThatCannotBeReadFailsAndWritesNothing) {
    TempDir dir;
    const std::string pdf = dir.File("annotations.pdf"), missing = dir.File("missing.bin");
    const CommandResult r = test::Run({PRESSGLINT_ANNOTATIONS_EXAMPLE, pdf, missing});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Errors.find(missing), std::string::npos) << r.Errors;
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

} // namespace
} // namespace pressglint::test
