#include "FontChecks.h"

#include "support/TestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sstream>

namespace pressglint::test {

namespace {

const std::string CScript = std::string(PRESSGLINT_SOURCE_DIR) + "/tests/pdf/check_font.py";

} // namespace

::testing::AssertionResult FontToolsCheck(const std::string& path, std::vector<int>* kept,
                                          const std::string& source, int number) {
    // fontTools is a Debian package: the system's interpreter, not one from PATH.
    std::vector<std::string> argv = {"/usr/bin/python3", CScript, path};
    if (!source.empty()) {
        argv.push_back(source);
        argv.push_back(std::to_string(number));
    }
    const CommandResult r = Run(argv);
    if (r.ExitCode != 0) {
        return ::testing::AssertionFailure() << "fontTools: " << r.Errors;
    }
    if (kept) {
        kept->clear();
        std::istringstream in(r.Output);
        for (int g; in >> g;) {
            kept->push_back(g);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OtsCheck(const std::string& path) {
    const CommandResult r = Run({"ots-sanitize", path});
    if (r.ExitCode != 0) {
        return ::testing::AssertionFailure() << "ots-sanitize: " << r.Output << r.Errors;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FreeTypeCheck(const std::vector<std::uint8_t>& font,
                                         std::vector<int>* withOutline) {
    if (withOutline) {
        withOutline->clear();
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return ::testing::AssertionFailure() << "FreeType does not start";
    }
    FT_Face face = nullptr;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) !=
        0) {
        result = ::testing::AssertionFailure() << "FreeType cannot open the font";
    } else {
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
            if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE) != 0) {
                result = ::testing::AssertionFailure() << "FreeType cannot load glyph " << g;
                break;
            }
            if (withOutline && face->glyph->outline.n_points > 0) {
                withOutline->push_back(static_cast<int>(g));
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

std::vector<std::vector<std::uint8_t>> ExtractFontFiles(const std::string& pdf,
                                                        const std::string& password) {
    TempDir dir;
    const std::string plain = dir.File("plain.pdf");
    std::vector<std::string> argv = {"qpdf"};
    if (!password.empty()) {
        argv.push_back("--password=" + password);
        argv.push_back("--decrypt");
    }
    argv.insert(argv.end(), {"--qdf", "--object-streams=disable", pdf, plain});
    const CommandResult q = Run(argv);
    EXPECT_EQ(q.ExitCode, 0) << q.Errors;
    const std::string text = ReadFileText(plain);
    std::vector<std::vector<std::uint8_t>> files;
    // A plain search: the text holds the uncompressed font programs, megabytes of them.
    const std::string key = "/FontFile2 ";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::size_t end = text.find_first_not_of("0123456789", start);
        const CommandResult s = Run({"qpdf", "--show-object=" + text.substr(start, end - start),
                                     "--filtered-stream-data", plain});
        EXPECT_EQ(s.ExitCode, 0) << s.Errors;
        files.emplace_back(s.Output.begin(), s.Output.end());
    }
    return files;
}

std::uint32_t WholeFileChecksum(const std::vector<std::uint8_t>& font) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < font.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < font.size() ? font[i + k] : 0);
        }
        sum += word;
    }
    return sum;
}

} // namespace pressglint::test
