// examples/report checked with the PDF readers: every row once over all pages, every
// picture, the title row on the table's first page only, "Page n of m" with the final count on
// every page in both processing modes and under RC4, the same text on each page in both modes, and
// files that qpdf and mutool take without a word.

#include "support/PdfProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#ifndef PRESSGLINT_REPORT_EXAMPLE
#error "PRESSGLINT_REPORT_EXAMPLE names the examples/report program"
#endif

namespace pressglint::test {
namespace {

class ReportExample : public ::testing::Test {
protected:
    /// Runs the example; returns the page count it printed (-1 on failure).
    int Make(const std::string& pdf, const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{PRESSGLINT_REPORT_EXAMPLE, pdf};
        argv.insert(argv.end(), options.begin(), options.end());
        const auto r = test::Run(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        std::smatch m;
        const std::regex pages(R"(pages: (\d+))");
        if (!std::regex_search(r.Output, m, pages)) {
            ADD_FAILURE() << "no page count in: " << r.Output;
            return -1;
        }
        return std::stoi(m[1]);
    }

    /// The text of each page (pdftotext -layout, page by page).
    static std::vector<std::string> Pages(const std::string& pdf, int count,
                                          const std::string& password = {}) {
        std::vector<std::string> pages;
        for (int p = 1; p <= count; ++p) {
            std::vector<std::string> argv{"pdftotext",       "-layout", "-f",
                                          std::to_string(p), "-l",      std::to_string(p)};
            if (!password.empty()) {
                argv.insert(argv.end(), {"-upw", password});
            }
            argv.insert(argv.end(), {pdf, "-"});
            const auto r = test::Run(argv);
            EXPECT_EQ(r.ExitCode, 0) << r.Errors;
            pages.push_back(r.Output);
        }
        return pages;
    }

    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
            ++n;
        }
        return n;
    }

    static std::string Mark(int row) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", row);
        return text;
    }

    static void ExpectPageNumbers(const std::vector<std::string>& pages) {
        const int count = static_cast<int>(pages.size());
        for (int p = 1; p <= count; ++p) {
            const std::string expected =
                "Page " + std::to_string(p) + " of " + std::to_string(count);
            EXPECT_EQ(Count(pages[static_cast<std::size_t>(p) - 1], expected), 1)
                << "page " << p << ":\n"
                << pages[static_cast<std::size_t>(p) - 1].substr(0, 400);
        }
    }

    TempDir Dir;
};

TEST_F(ReportExample, EveryRowOnceTitleOnFirstPageAndFinalPageCount) {
    constexpr int rows = 400;
    const std::string eachPage = Dir.File("each.pdf"), kept = Dir.File("kept.pdf");
    const int count = Make(eachPage, {"--rows", std::to_string(rows)});
    ASSERT_EQ(Make(kept, {"--rows", std::to_string(rows), "--keep-pages"}), count);
    ASSERT_GT(count, 5); // the table goes over many pages
    for (const std::string& pdf : {eachPage, kept}) {
        EXPECT_TRUE(QpdfCheck(pdf));
        const auto r = test::Run({"qpdf", "--show-npages", pdf});
        EXPECT_EQ(std::stoi(r.Output), count);
        const auto draw = test::Run({"mutool", "draw", "-q", "-o", "/dev/null", pdf});
        EXPECT_EQ(draw.ExitCode, 0);
        // mupdf's note that it was built without colour management is no warning about the file.
        EXPECT_EQ(std::regex_replace(draw.Errors,
                                     std::regex("warning: ICC support is not available\n"), ""),
                  "");
    }
    const auto pages = Pages(eachPage, count);
    ExpectPageNumbers(pages);
    EXPECT_EQ(Pages(kept, count), pages);
    // Every row's picture (rows 3, 10, 17, ...) on the same pages in both modes, also where a
    // row went on to the next page after its picture was drawn.
    std::map<int, int> pictures[2];
    for (int mode = 0; mode < 2; ++mode) {
        for (const ListedImage& image : ListImages(mode == 0 ? eachPage : kept)) {
            ++pictures[mode][image.Page];
        }
    }
    int total = 0;
    for (const auto& [page, n] : pictures[0]) {
        total += n;
    }
    EXPECT_EQ(total, (rows + 3) / 7);
    EXPECT_EQ(pictures[0], pictures[1]);

    std::string all;
    for (const std::string& page : pages) {
        all += page;
    }
    for (int r = 0; r < rows; ++r) {
        // The item number and the end of the description, which may be on a wrapped line.
        EXPECT_EQ(Count(all, "ITEM-" + Mark(r)), 1) << "row " << r;
        EXPECT_EQ(Count(all, "(end-" + Mark(r) + ")"), 1) << "row " << r;
    }
    EXPECT_EQ(Count(all, "ITEM-" + Mark(rows)), 0);
    // The title row heads the table's first page only; every page has the bands.
    EXPECT_EQ(Count(pages[0], "Description"), 1);
    for (std::size_t p = 1; p < pages.size(); ++p) {
        EXPECT_EQ(Count(pages[p], "Description"), 0) << "page " << p + 1;
    }
    for (const std::string& page : pages) {
        EXPECT_EQ(Count(page, "Parts inventory report"), 1);
        EXPECT_EQ(Count(page, "inventory of the workshop"), 1);
    }
    // The paragraphs before and after the table.
    EXPECT_EQ(Count(pages.front(), "This report lists the parts"), 1);
    EXPECT_EQ(Count(pages.back(), "Closing remarks"), 1);
    EXPECT_LT(pages.back().find("(end-" + Mark(rows - 1) + ")"),
              pages.back().find("Closing remarks"));
}

TEST_F(ReportExample, FinalPageCountUnderRc4AndOnOnePage) {
    const std::string secret = Dir.File("secret.pdf");
    const int count = Make(secret, {"--rows", "120", "--rc4", "ledger"});
    ASSERT_GT(count, 2);
    EXPECT_TRUE(QpdfCheck(secret, "ledger"));
    ExpectPageNumbers(Pages(secret, count, "ledger"));

    // A document of one page: its only page is the last one and shows its count directly.
    const std::string one = Dir.File("one.pdf");
    ASSERT_EQ(Make(one, {"--rows", "3"}), 1);
    EXPECT_TRUE(QpdfCheck(one));
    ExpectPageNumbers(Pages(one, 1));
}

} // namespace
} // namespace pressglint::test
