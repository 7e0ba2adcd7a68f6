// The pressglint command, run as a process: options, output names, exit statuses and what
// goes to stdout and stderr.
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace pressglint::test {
namespace {

// The list is taken by value so the program's path can go in front of the arguments without
// touching the caller's copy. Tests pass only what a user would type after the command name.
CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return Run(args);
}

// Each test gets its own temporary directory holding one two-frame scan, so tests can check the
// directory's whole contents without seeing another test's files.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        FIn = FDir.File("scan.tiff");
        // The second frame leaves its resolution out on purpose, which makes the page size tests
        // cover the fallback as well as the stored value.
        MakeTiff(FIn, {{.Width = 96, .Height = 48, .XRes = 192, .YRes = 192},
                       {.Width = 40, .Height = 80, .Gray = true}});
    }
    TempDir FDir;
    std::string FIn;
};

TEST_F(CliTest, HelpAndVersion) {
    const CommandResult help = Cli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Output.rfind("Usage: pressglint [options] INPUT [OUTPUT]\n", 0), 0u);
    for (const char* option :
         {"--quiet", "--page-size dpi|pixels", "--quality N", "--bilevel g4|jbig2", "--title",
          "--author", "--subject", "--keywords", "--creator", "--open", "--version"}) {
        EXPECT_NE(help.Output.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(Cli({"-h"}).Output, help.Output);
    const CommandResult version = Cli({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    // The producer text every PDF carries.
    EXPECT_EQ(version.Output, "pressglint 0.1.0\nPDF producer: Vantrell Pressglint V3.0.4.366\n");
}

TEST_F(CliTest, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frobnicate", FIn},
        {"-x", FIn},
        {"--quality", "0", FIn},
        {"--quality", "101", FIn},
        {"--quality=7x", FIn},
        {"--quality"},
        {"--page-size", "inches", FIn},
        {"--mode", "best", FIn},
        {"--mode=JPEG", FIn},
        {"--bilevel", "jbig", FIn},
        {"--bilevel=G4", FIn},
        {"--bilevel"},
        {"--quiet=yes", FIn},
        {"--title", "\xff\xfe", FIn},
        {FIn, "a.pdf", "b.pdf"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        const CommandResult r = Cli(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(r.Errors.rfind("pressglint: ", 0), 0u) << r.Errors;
        EXPECT_NE(r.Errors.find("Try 'pressglint --help'"), std::string::npos);
    }
    EXPECT_EQ(DirectoryNames(FDir.Path().string()), (std::vector<std::string>{"scan.tiff"}));
}

TEST_F(CliTest, DefaultOutputIsTheInputWithPdfAndItsNameIsPrinted) {
    const CommandResult r = Cli({FIn});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Output, FDir.File("scan.pdf") + "\n");
    EXPECT_EQ(r.Errors, ""); // stderr is not a terminal: no progress bar
    ASSERT_TRUE(QpdfCheck(FDir.File("scan.pdf")));
    // Default page size: the resolution (192 dpi), 96 dpi for the frame without one.
    const std::vector<PageSize> sizes = PdfPageSizes(FDir.File("scan.pdf"));
    ASSERT_EQ(sizes.size(), 2u);
    // Points are pixels / dpi * 72: 96 / 192 * 72 = 36 for the first frame, and 40 / 96 * 72 = 30
    // for the second.
    EXPECT_NEAR(sizes[0].Width, 36, 0.01);
    EXPECT_NEAR(sizes[0].Height, 18, 0.01);
    EXPECT_NEAR(sizes[1].Width, 30, 0.01);
    EXPECT_NEAR(sizes[1].Height, 60, 0.01);
}

TEST_F(CliTest, OptionsReachThePdf) {
    const std::string out = FDir.File("out.pdf");
    // Values are given both after an equals sign and as separate arguments, and the double dash
    // ends the options before the two file names.
    const CommandResult r =
        Cli({"--page-size=pixels", "--title", "Größe", "--author", "Ann", "--subject", "Sub",
             "--keywords", "k1 k2", "--creator", "scanner", "--quiet", "--", FIn, out});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors, "");
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 2u);
    // With pixels the stored 192 dpi is ignored and each pixel counts as 1/96 inch: 96 * 0.75 = 72
    // points, twice the width of the default page.
    EXPECT_NEAR(sizes[0].Width, 72, 0.01);
    EXPECT_NEAR(sizes[0].Height, 36, 0.01);
    EXPECT_EQ(PdfInfoField(out, "Title"), "Größe");
    EXPECT_EQ(PdfInfoField(out, "Author"), "Ann");
    EXPECT_EQ(PdfInfoField(out, "Subject"), "Sub");
    EXPECT_EQ(PdfInfoField(out, "Keywords"), "k1 k2");
    EXPECT_EQ(PdfInfoField(out, "Creator"), "scanner");
}

TEST_F(CliTest, QualityChangesThePageImages) {
    const std::string big = FDir.File("big.tiff");
    MakeTiff(big, {{.Width = 300, .Height = 300}});
    // The mode is named because auto can store a frame without JPEG coding, and a quality would
    // then change nothing.
    ASSERT_EQ(Cli({"-q", "--mode=jpeg", "--quality", "20", big, FDir.File("low.pdf")}).ExitCode, 0);
    ASSERT_EQ(Cli({"-q", "--mode=jpeg", big, FDir.File("high.pdf")}).ExitCode, 0);
    ASSERT_TRUE(QpdfCheck(FDir.File("low.pdf")));
    ASSERT_TRUE(QpdfCheck(FDir.File("high.pdf")));
    // The PDF at quality 20 must be less than half the size of the one at the default quality, a
    // margin that small differences in the encoder or the PDF's fixed parts should not upset.
    EXPECT_LT(std::filesystem::file_size(FDir.File("low.pdf")) * 2,
              std::filesystem::file_size(FDir.File("high.pdf")));
}

TEST_F(CliTest, ConversionErrorsExitWith1AndKeepFiles) {
    const std::string keep = FDir.File("keep.pdf");
    // An existing file is the target of the first two failing runs; its old text shows later that
    // a failed conversion does not replace it.
    WriteFileText(keep, "old");
    const CommandResult missing = Cli({FDir.File("nope.tiff"), keep});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Output, "");
    EXPECT_EQ(missing.Errors, "pressglint: EGdipError: (GDI+ Error) The specified image file or "
                              "metafile cannot be found\npressglint: " +
                                  FDir.File("nope.tiff") + ": No such file or directory\n");
    WriteFileText(FDir.File("junk.tiff"), "junk");
    const CommandResult junk = Cli({FDir.File("junk.tiff"), keep});
    EXPECT_EQ(junk.ExitCode, 1);
    EXPECT_EQ(junk.Errors,
              "pressglint: EGdipError: (GDI+ Error) The specified image file format is not "
              "known\npressglint: " +
                  FDir.File("junk.tiff") + ": not a TIFF, JPEG, PNG or BMP file\n");
    // The input is good here, so the failure comes from the output side: the directory no/dir does
    // not exist.
    const CommandResult unwritable = Cli({FIn, FDir.File("no/dir/out.pdf")});
    EXPECT_EQ(unwritable.ExitCode, 1);
    // The window's text, then the file and the system's reason.
    EXPECT_EQ(unwritable.Errors, "pressglint: EFileCreateError: File could not be created!\n\n"
                                 "Possible cause: It could be in use by some other application\n"
                                 "pressglint: Cannot create a temporary file beside \"" +
                                     FDir.File("no/dir/out.pdf") +
                                     "\": No such file or directory\n");
    EXPECT_EQ(ReadFileText(keep), "old");
    // The exact listing also shows that no temporary file stays behind after the failures.
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"junk.tiff", "keep.pdf", "scan.tiff"}));
}

// The error's detail follows on a line of its own; the file name is the user's, but it may
// hold anything, so control characters and stray bytes arrive escaped.
TEST_F(CliTest, ATruncatedTiffShowsTheDetailWithControlCharactersEscaped) {
    // ESC, BEL, a lone 8-bit CSI, a CSI written as UTF-8, a backslash; the "ü" stays.
    const std::string name = "cut\x1b]0;owned\x07\x9b"
                             "2J\xc2\x9b"
                             "\xc3\xbc\\.tiff";
    // The name's literal is split after \x9b because a hex escape takes every hex digit that
    // follows and would swallow the 2.
    const std::string cut = FDir.File(name);
    MakeTiff(cut, {{.Width = 64, .Height = 64, .Compression = "none"}});
    // Stored uncompressed, 64 x 64 pixels of three bytes take 12288 bytes, so the first 9000
    // cannot hold them all.
    WriteFileText(cut, ReadFileText(cut).substr(0, 9000));
    const CommandResult r = Cli({cut, FDir.File("out.pdf")});
    EXPECT_EQ(r.ExitCode, 1);
    const std::string first = "pressglint: EGdipError: (GDI+ Error) Generic Error\n";
    // Escaped bytes appear as \x and two hex digits, and a real backslash is doubled so it cannot
    // be mistaken for the start of an escape.
    const std::string detail = "pressglint: " + FDir.Path().string() +
                               "/cut\\x1b]0;owned\\x07\\x9b2J\\xc2\\x9b\xc3\xbc\\\\.tiff: the "
                               "TIFF file cannot be read\npressglint:   ";
    // Only the beginning is compared, since the text after it is the decoder's own wording.
    EXPECT_EQ(r.Errors.substr(0, first.size() + detail.size()), first + detail) << r.Errors;
    // The decoder's messages follow, a few lines at most.
    EXPECT_LE(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 2 + 5);
    // Searching for the byte 0x9b catches both the lone CSI and the second byte of its UTF-8 form.
    // The cast prints a failing byte as a number instead of sending it raw to the terminal.
    for (const char control : {'\x1b', '\x07', '\x9b'}) {
        EXPECT_EQ(r.Errors.find(control), std::string::npos) << int(control);
    }
    EXPECT_FALSE(std::filesystem::exists(FDir.File("out.pdf")));
}

TEST_F(CliTest, ProgressBarOnlyOnATerminal) {
    if (!HaveProgram("script")) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    // script(1) gives the command a terminal; its output is what the terminal showed.
    const std::string out = FDir.File("tty.pdf");
    // Cli would put pressglint first, so script is run directly. Its -c option hands the command
    // to a shell, hence the quotes around the paths, and -e passes on the command's exit status.
    const CommandResult r = test::Run(
        {"script", "-qec", std::string("'") + PRESSGLINT_CLI + "' '" + FIn + "' '" + out + "' 2>&1",
         "/dev/null"});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    // The bar has 30 cells, so one page of two fills 15.
    EXPECT_NE(r.Output.find("[###############...............] 1/2"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("] 2/2"), std::string::npos);
    EXPECT_NE(r.Output.find(out), std::string::npos);
    EXPECT_TRUE(QpdfCheck(out));
    const CommandResult quiet = test::Run(
        {"script", "-qec",
         std::string("'") + PRESSGLINT_CLI + "' -q '" + FIn + "' '" + out + "' 2>&1", "/dev/null"});
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Output.find("1/2"), std::string::npos) << quiet.Output;
}

TEST_F(CliTest, OpenAsksTheDesktopViewer) {
    // A stand-in xdg-open on PATH records the file it is asked to open.
    const std::string bin = FDir.File("bin");
    std::filesystem::create_directory(bin);
    const std::string log = FDir.File("opened.txt");
    // The script appends, so an unwanted second opening would add a line and fail the exact
    // comparison below.
    WriteFileText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The value is copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The directory goes in front so its xdg-open is found before an installed one; the commands
    // started below inherit this PATH.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    const CommandResult plain = Cli({"-q", FIn, FDir.File("a.pdf")});
    const CommandResult opened = Cli({"-q", "--open", FIn, FDir.File("b.pdf")});
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(plain.ExitCode, 0);
    EXPECT_EQ(opened.ExitCode, 0);
    // The opener runs detached; wait until it has written its record.
    const std::string expected = FDir.File("b.pdf") + "\n";
    // The content is compared, not just the file's existence, because the shell creates the log
    // before printf fills it. The wait ends after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !(std::filesystem::exists(log) && ReadFileText(log) == expected);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(ReadFileText(log), expected); // b.pdf only: without --open nothing is opened
}

/// Options as a list names them: "--name" for each, and "-x --name" as well for one with a
/// letter.
using TOptionNames = std::set<std::string>;

/// The options of the help's "Options:" list, from the start of each entry.
TOptionNames HelpOptions(const std::string& help) {
    static const std::regex entry("^  (?:(-[A-Za-z0-9]), |    )(--[a-z0-9-]+)");
    TOptionNames names;
    const std::size_t list = help.find("\nOptions:\n");
    if (list == std::string::npos) {
        return names;
    }
    std::istringstream lines(help.substr(list));
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, entry)) {
            names.insert(m[2]);
            if (m[1].matched) {
                names.insert(m[1].str() + " " + m[2].str());
            }
        }
    }
    return names;
}

/// The options of the README's option table (the rows after "| option | effect |"), from the
/// code spans of each row's first cell; a short form goes with the long name after it.
TOptionNames ReadmeOptions(const std::string& readme) {
    static const std::regex span("`(-[A-Za-z0-9]|--[a-z0-9-]+)[^`]*`");
    TOptionNames names;
    std::istringstream lines(readme);
    std::string line;
    while (std::getline(lines, line) && line.rfind("| option | effect |", 0) != 0) {
    }
    std::getline(lines, line); // |---|---|
    while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
        // The first cell ends at the first '|' that is not escaped.
        std::size_t end = 1;
        while ((end = line.find('|', end)) != std::string::npos && line[end - 1] == '\\') {
            ++end;
        }
        const std::string cell = line.substr(1, end - 1);
        std::string shortForm;
        for (auto it = std::sregex_iterator(cell.begin(), cell.end(), span);
             it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            if (name.rfind("--", 0) != 0) {
                shortForm = name;
                continue;
            }
            names.insert(name);
            if (!shortForm.empty()) {
                names.insert(shortForm + " " + name);
                shortForm.clear();
            }
        }
    }
    return names;
}

/// The names of `a` that `b` lacks, one a line.
std::string Missing(const TOptionNames& a, const TOptionNames& b) {
    std::string out;
    for (const std::string& name : a) {
        out += b.count(name) == 0 ? name + "\n" : "";
    }
    return out;
}

// The help is generated from the option table (CommandLineOptions); a change of it shows here
// and is to be told in the README's option table too.
TEST(CliHelp, IsTheCommittedText) {
    const std::string golden = std::string(PRESSGLINT_SOURCE_DIR) + "/tests/app/data/help.txt";
    const CommandResult help = Cli({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Output, ReadFileText(golden))
        << "when the change is meant, write the new help with `pressglint --help > "
           "tests/app/data/help.txt` and tell it in README.md's option table";
}

TEST(CliHelp, NamesTheOptionsOfTheReadmeTable) {
    const TOptionNames help = HelpOptions(Cli({"--help"}).Output);
    const TOptionNames readme =
        ReadmeOptions(ReadFileText(std::string(PRESSGLINT_SOURCE_DIR) + "/README.md"));
    // Both lists were found (the checks below would pass on two empty ones).
    ASSERT_TRUE(help.count("-h --help") == 1 && readme.count("-h --help") == 1);
    EXPECT_EQ(Missing(readme, help), "") << "in README.md's option table, not in --help";
    EXPECT_EQ(Missing(help, readme), "") << "in --help, not in README.md's option table";
}

} // namespace
} // namespace pressglint::test
