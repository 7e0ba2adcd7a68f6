// The pressglint command's security options, run as a process: passwords from files and
// standard input, levels and permissions as qpdf reports them, pages as mupdf renders them,
// and usage errors that name a password file but never show a password.
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return test::Run(args, input);
}

/// The one line that --encrypt 40 and 128 print.
const std::string RC4Warning = "pressglint: warning: RC4 encryption is weak and easily broken; "
                               "use --encrypt aes256 unless the PDF must open in very old "
                               "readers\n";

std::string Field(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : std::string();
}

class CliEncryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FIn = FDir.File("scan.tiff");
        MakeTiff(FIn, {{.Width = 64, .Height = 48}, {.Width = 40, .Height = 30, .Gray = true}});
        WriteFileText(FDir.File("user.txt"), "Us3r-Secret\n");
        WriteFileText(FDir.File("owner.txt"), "0wner-Secret\r\nsecond line is ignored\n");
    }
    std::string Pdf(const std::string& name) const { return FDir.File(name + ".pdf"); }
    /// Page `page` drawn by mupdf at its frame's size.
    RgbImage Page(const std::string& pdf, const std::string& password, int page) {
        const std::string out = FDir.File("page.ppm");
        const CommandResult r = test::Run(
            {"mutool", "draw", "-q", "-p", password, "-w", page == 1 ? "64" : "40", "-h",
             page == 1 ? "48" : "30", "-f", "-c", "rgb", "-o", out, pdf, std::to_string(page)});
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        return ReadPnm(out);
    }

    TempDir FDir;
    std::string FIn;
};

TEST_F(CliEncryptionTest, LevelsPasswordsAndPermissionsReachThePdf) {
    struct Case {
        std::vector<std::string> Args;
        std::string Stdin;
        std::string User, Owner; ///< the passwords that must open the file
        std::string R, Bits, P;
        std::string Method = "RC4"; ///< as qpdf names it
    };
    const std::vector<Case> cases{
        {{"--encrypt", "128"}, "", "", "", "3", "128", "-4"},
        {{"--encrypt=128", "--user-password-file", FDir.File("user.txt"), "--allow", "print,copy"},
         "",
         "Us3r-Secret",
         "Us3r-Secret",
         "3",
         "128",
         "-3884"},
        {{"--encrypt", "128", "--user-password-file", "-", "--owner-password-file",
          FDir.File("owner.txt"), "--allow", "print", "--allow", "high-res-print,doc-assembly"},
         "from-stdin\n",
         "from-stdin",
         "0wner-Secret",
         "3",
         "128",
         "-828"},
        {{"--encrypt", "40", "--owner-password-file", "-", "--allow", "none"},
         "0wner-Secret",
         "",
         "0wner-Secret",
         "2",
         "40",
         "-64"},
        {{"--encrypt", "40", "--user-password-file", FDir.File("user.txt"), "--owner-password-file",
          FDir.File("owner.txt"), "--allow", "all"},
         "",
         "Us3r-Secret",
         "0wner-Secret",
         "2",
         "40",
         "-4"},
        {{"--encrypt", "aes128", "--user-password-file", FDir.File("user.txt"), "--allow",
          "print,copy"},
         "",
         "Us3r-Secret",
         "Us3r-Secret",
         "4",
         "128",
         "-3884",
         "AESv2"},
        {{"--encrypt", "aes256", "--user-password-file", "-", "--owner-password-file",
          FDir.File("owner.txt"), "--allow", "print", "--allow", "high-res-print,doc-assembly"},
         "from-stdin\n",
         "from-stdin",
         "0wner-Secret",
         "6",
         "256",
         "-828",
         "AESv3"},
        {{"--encrypt=aes256", "--owner-password-file", "-", "--allow", "none"},
         "0wner-Secret",
         "",
         "0wner-Secret",
         "6",
         "256",
         "-3904",
         "AESv3"},
    };
    const CommandResult plainRun = Cli({"-q", FIn, Pdf("plain")});
    ASSERT_EQ(plainRun.ExitCode, 0) << plainRun.Errors;
    const RgbImage plain1 = Page(Pdf("plain"), "", 1), plain2 = Page(Pdf("plain"), "", 2);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1] + " P " + c.P);
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {FIn, Pdf("crypt")});
        const CommandResult r = Cli(args, c.Stdin);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Output, Pdf("crypt") + "\n");
        EXPECT_EQ(r.Errors, c.Method == "RC4" ? RC4Warning : "");
        ASSERT_TRUE(QpdfCheck(Pdf("crypt"), c.User));
        EXPECT_TRUE(QpdfCheck(Pdf("crypt"), c.Owner));

        const CommandResult shown =
            test::Run({"qpdf", "--show-encryption", "--password=" + c.Owner, Pdf("crypt")});
        EXPECT_EQ(Field(shown.Output, "R = ([0-9]+)"), c.R);
        EXPECT_EQ(Field(shown.Output, "P = (-?[0-9]+)"), c.P);
        EXPECT_NE(shown.Output.find("Supplied password is owner password"), std::string::npos)
            << shown.Output;
        // qpdf recovers the user password from the owner password up to revision 4.
        EXPECT_EQ(Field(shown.Output, "User password = (.*)\n"), c.R == "6" ? "" : c.User);
        if (c.Method != "RC4") {
            EXPECT_EQ(Field(shown.Output, "stream encryption method: (.*)\n"), c.Method);
            EXPECT_EQ(Field(shown.Output, "string encryption method: (.*)\n"), c.Method);
        }
        const CommandResult json = test::Run(
            {"qpdf", "--json=2", "--json-key=encrypt", "--password=" + c.User, Pdf("crypt")});
        EXPECT_EQ(Field(json.Output, "\"bits\": ([0-9]+)"), c.Bits);
        if (!c.User.empty()) {
            EXPECT_NE(test::Run({"qpdf", "--check", "--password=wrong", Pdf("crypt")}).ExitCode, 0);
        }
        EXPECT_TRUE(Page(Pdf("crypt"), c.User, 1).Pixels == plain1.Pixels);
        EXPECT_TRUE(Page(Pdf("crypt"), c.Owner, 2).Pixels == plain2.Pixels);
    }
}

TEST_F(CliEncryptionTest, UsageErrorsNameTheFileButNeverThePassword) {
    const std::string user = FDir.File("user.txt");
    WriteFileText(FDir.File("long.txt"), std::string(1025, 'x') + "\n");
    WriteFileText(FDir.File("longest.txt"), std::string(1024, 'y') + "\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--encrypt", "56"}, "--encrypt is '40', '128', 'aes128' or 'aes256', not '56'"},
        {{"--encrypt", "AES256"}, "not 'AES256'"},
        {{"--user-password-file", user}, "--user-password-file needs --encrypt"},
        {{"--owner-password-file", user}, "--owner-password-file needs --encrypt"},
        {{"--allow", "print"}, "--allow needs --encrypt"},
        {{"--encrypt", "40", "--allow", "print,bogus"}, "not 'bogus'"},
        {{"--encrypt", "40", "--user-password-file", "-", "--owner-password-file", "-"},
         "only one of the password files can be standard input"},
        {{"--encrypt", "40", "--user-password-file", FDir.File("missing.txt")},
         "cannot open the password file '" + FDir.File("missing.txt") + "'"},
        {{"--encrypt", "40", "--user-password-file", FDir.Path().string()},
         "cannot read the password file"},
        {{"--encrypt", "40", "--owner-password-file", FDir.File("long.txt")},
         "is longer than 1024 bytes"},
        {{"--encrypt", "128", "--user-password-file", "/dev/zero"}, "is longer than 1024 bytes"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> argv = args;
        argv.insert(argv.end(), {FIn, Pdf("out")});
        const CommandResult r = Cli(argv); // none of them reads standard input
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Errors.find(message), std::string::npos) << r.Errors;
        EXPECT_EQ(r.Errors.find("Secret"), std::string::npos) << r.Errors;
        EXPECT_EQ(r.Errors.find("xxxx"), std::string::npos) << r.Errors;
        EXPECT_FALSE(std::filesystem::exists(Pdf("out")));
    }
    // 1024 bytes are still a password (of which the first 32 count).
    const CommandResult longest = Cli({"-q", "--encrypt", "128", "--user-password-file",
                                       FDir.File("longest.txt"), FIn, Pdf("out")});
    EXPECT_EQ(longest.ExitCode, 0) << longest.Errors;
    EXPECT_TRUE(QpdfCheck(Pdf("out"), std::string(32, 'y')));

    // A failing conversion with passwords shows neither of them.
    const CommandResult failed =
        Cli({"--encrypt", "128", "--user-password-file", user, "--owner-password-file", "-",
             FDir.File("no-such.tiff"), Pdf("none")},
            "Stdin-Secret\n");
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Errors.find("Secret"), std::string::npos) << failed.Errors;
    EXPECT_EQ(failed.Output.find("Secret"), std::string::npos) << failed.Output;
    EXPECT_NE(failed.Errors.find("\npressglint: " + FDir.File("no-such.tiff") + ": "),
              std::string::npos)
        << failed.Errors;

    // A password file given as the input by mistake: the detail line names it, and says
    // nothing of what it holds.
    const CommandResult swapped =
        Cli({"--encrypt", "128", "--user-password-file", FIn, user, Pdf("none")});
    EXPECT_EQ(swapped.ExitCode, 1);
    EXPECT_EQ(swapped.Errors,
              RC4Warning +
                  "pressglint: EGdipError: (GDI+ Error) The specified image file format is not "
                  "known\npressglint: " +
                  user + ": not a TIFF, JPEG, PNG or BMP file\n");
}

TEST_F(CliEncryptionTest, Aes256PasswordsAreCheckedBeforeAnyWork) {
    WriteFileText(Pdf("keep"), "an existing file");
    const std::vector<std::pair<std::string, std::string>> refused{
        {"Secret\x07\n", "SASLprep prohibits"},                         // a control character
        {"Secret\xC3\x28\n", "not UTF-8"},                              // a broken sequence
        {"Secret" + std::string(122, 'x') + "\n", "at most 127 bytes"}, // 128 bytes
    };
    for (const auto& [content, message] : refused) {
        SCOPED_TRACE(message);
        for (const char* option : {"--user-password-file", "--owner-password-file"}) {
            WriteFileText(FDir.File("bad.txt"), content);
            const CommandResult r =
                Cli({"--encrypt", "aes256", option, FDir.File("bad.txt"), FIn, Pdf("keep")});
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_NE(r.Errors.find(std::string(option) + ": "), std::string::npos) << r.Errors;
            EXPECT_NE(r.Errors.find(message), std::string::npos) << r.Errors;
            EXPECT_EQ(r.Errors.find("Secret"), std::string::npos) << r.Errors;
            EXPECT_EQ(ReadFileText(Pdf("keep")), "an existing file");
            // The older methods take the same bytes as they are.
            const CommandResult rc4 =
                Cli({"-q", "--encrypt", "128", option, FDir.File("bad.txt"), FIn, Pdf("rc4")});
            EXPECT_EQ(rc4.ExitCode, 0) << rc4.Errors;
            EXPECT_EQ(rc4.Errors, "") << "--quiet leaves out the RC4 warning";
        }
    }
    // SASLprep maps a soft hyphen to nothing and keeps 127 bytes: the file opens with the
    // prepared password.
    for (const auto& [content, password] : std::vector<std::pair<std::string, std::string>>{
             {"I\xC2\xADX\n", "IX"}, {std::string(127, 'z') + "\n", std::string(127, 'z')}}) {
        WriteFileText(FDir.File("good.txt"), content);
        const CommandResult r = Cli({"--encrypt", "aes256", "--user-password-file",
                                     FDir.File("good.txt"), FIn, Pdf("good")});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        EXPECT_TRUE(QpdfCheck(Pdf("good"), password));
        EXPECT_NE(test::Run({"qpdf", "--check", "--password=wrong", Pdf("good")}).ExitCode, 0);
    }
}

TEST_F(CliEncryptionTest, HelpListsTheSecurityOptions) {
    const CommandResult help = Cli({"--help"});
    for (const char* option : {"--encrypt 40|128|aes128|aes256", "--owner-password-file FILE",
                               "--user-password-file FILE", "--allow LIST", "high-res-print"}) {
        EXPECT_NE(help.Output.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.Output.find("--password "), std::string::npos)
        << "no password on the command line itself";
}

} // namespace
} // namespace pressglint::test
