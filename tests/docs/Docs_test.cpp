// docs/map.md and docs/library.md lead to real files: every repository path they name exists,
// and the lifecycle docs/library.md shows is the code of examples/lifecycle.cpp, which CTest
// builds and runs (example_lifecycle).
//
// The rule for a path: a span in single backticks, without spaces, that begins with one of the
// repository's top-level directories and a "/" (app/, bench/, cmake/, docs/, engine/,
// examples/, fuzz/, packaging/, pdf/, platform/, samples/, scripts/, tests/), as `app/Inputs.h`
// or `tests/support/`. It must exist under the source directory: as a directory when it ends
// in "/", else as a file. A span with "<" or "*" is a pattern (`engine/zkCstDocEng_<concern>.cpp`):
// the directory before its first "<" or "*" must exist. Fenced code blocks are not read.

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

const std::filesystem::path SourceDir = PRESSGLINT_SOURCE_DIR;

/// The repository paths that `markdown` names, in order, by the rule above.
std::vector<std::string> NamedPaths(const std::string& markdown) {
    static const std::array<std::string, 13> tops{
        "app",       "bench", "cmake",    "docs",    "engine",  "examples", "fuzz",
        "packaging", "pdf",   "platform", "samples", "scripts", "tests"};
    std::vector<std::string> paths;
    std::istringstream lines(markdown);
    std::string line;
    bool fenced = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("```")) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            continue;
        }
        for (std::size_t open = line.find('`'); open != std::string::npos;) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            const std::string span = line.substr(open + 1, close - open - 1);
            const std::size_t slash = span.find('/');
            if (slash != std::string::npos && span.find(' ') == std::string::npos &&
                std::find(tops.begin(), tops.end(), span.substr(0, slash)) != tops.end()) {
                paths.push_back(span);
            }
            open = line.find('`', close + 1);
        }
    }
    return paths;
}

/// Why `path` (relative to the source directory) does not exist, or empty when it does.
std::string Missing(const std::string& path) {
    const std::size_t wild = path.find_first_of("<*");
    if (wild != std::string::npos) {
        const std::string dir = path.substr(0, path.rfind('/', wild) + 1);
        return std::filesystem::is_directory(SourceDir / dir)
                   ? ""
                   : "the pattern's directory " + dir + " does not exist";
    }
    if (path.ends_with('/')) {
        return std::filesystem::is_directory(SourceDir / path) ? "" : "no such directory";
    }
    return std::filesystem::is_regular_file(SourceDir / path) ? "" : "no such file";
}

TEST(Docs, PathsFollowTheRule) {
    const struct {
        const char* Markdown;
        std::vector<std::string> Paths;
    } cases[] = {
        {"see `app/Inputs.h` and `tests/support/`", {"app/Inputs.h", "tests/support/"}},
        {"`Pressglint::pdf`, `find_package(Pressglint)`, `TzkPDFEngine`", {}},
        {"`build/dev/examples/emf2pdf` and `PREFIX/include/pressglint/`", {}},
        {"`tests and more/` `applications/x.h` `app`", {}},
        {"```cpp\n#include `app/Fenced.h`\n```\nthen `pdf/zkPDFEng.h`", {"pdf/zkPDFEng.h"}},
        {"`engine/zk<Concern>Items.h` unclosed `app/x.h", {"engine/zk<Concern>Items.h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Markdown);
        EXPECT_EQ(NamedPaths(c.Markdown), c.Paths);
    }
    const struct {
        const char* Path;
        bool Exists;
    } paths[] = {
        {"app/", true},
        {"app/Inputs.h", true},
        {"app/Inputs.h/", false}, // a file named as a directory
        {"tests/support", false}, // a directory named as a file
        {"app/NoSuchFile.h", false},
        {"engine/zk<Concern>Items.h", true},
        {"fuzz/regressions/<target>/", true},
        {"nowhere/zk<Concern>Items.h", false},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.Path);
        EXPECT_EQ(Missing(p.Path).empty(), p.Exists) << Missing(p.Path);
    }
}

TEST(Docs, EveryNamedPathExists) {
    for (const char* doc : {"docs/map.md", "docs/library.md"}) {
        SCOPED_TRACE(doc);
        const std::vector<std::string> paths = NamedPaths(ReadFileText(SourceDir / doc));
        EXPECT_FALSE(paths.empty()) << "no path found: the rule no longer matches the text";
        for (const std::string& path : paths) {
            const std::string missing = Missing(path);
            EXPECT_EQ(missing, "") << path;
        }
    }
}

/// The first fenced block of `markdown` that opens with "```" + `language`.
std::string FencedBlock(const std::string& markdown, const std::string& language) {
    const std::string opening = "```" + language + "\n";
    const std::size_t begin = markdown.find(opening);
    if (begin == std::string::npos) {
        return {};
    }
    const std::size_t from = begin + opening.size();
    const std::size_t end = markdown.find("\n```", from);
    return end == std::string::npos ? std::string{} : markdown.substr(from, end + 1 - from);
}

TEST(Docs, LibraryLifecycleIsTheExample) {
    const std::string block = FencedBlock(ReadFileText(SourceDir / "docs/library.md"), "cpp");
    ASSERT_FALSE(block.empty()) << "docs/library.md has no ```cpp block";
    const std::string example = ReadFileText(SourceDir / "examples/lifecycle.cpp");
    EXPECT_NE(example.find(block), std::string::npos)
        << "the lifecycle in docs/library.md is not the code of examples/lifecycle.cpp:\n"
        << block;
}

} // namespace
} // namespace pressglint::test
