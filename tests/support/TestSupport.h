#pragma once
// Helpers shared by the test suites: private temporary directories, running the real
// readers (qpdf, pdfinfo, pdfimages, mutool, ...) with an argument vector, file access.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pressglint::test {

/// A fresh directory under the system temp directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

struct CommandResult {
    int ExitCode = -1;  ///< exit status, or 128 + signal number
    std::string Output; ///< stdout
    std::string Errors; ///< stderr
};

/// Runs argv[0] (looked up on PATH) with the arguments, no shell; optional stdin text.
CommandResult Run(const std::vector<std::string>& argv, const std::string& input = {});

/// True when `program` is on PATH.
bool HaveProgram(const std::string& program);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::string& path, const std::string& text);

/// The engine's exact message for a file that cannot be created.
inline const std::string FileCreateMessage =
    "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
    "application";

/// The names in directory `dir`, sorted.
std::vector<std::string> DirectoryNames(const std::string& dir);

/// Runs `qpdf --check` on `path`; the assertion fails with qpdf's output when it complains
/// (warnings included).
::testing::AssertionResult QpdfCheck(const std::string& path);
/// The same for an encrypted file, opened with `password`.
::testing::AssertionResult QpdfCheck(const std::string& path, const std::string& password);

/// Holds `path` to PDF/A-1b: the clause checker tests/support/pdfa_check.py with --readers
/// (ISO 19005-1 clause by clause, the XMP parsed by libxml2 and equal to the information
/// dictionary, then qpdf --check, mupdf, poppler and Ghostscript drawing without a word, pdf.js
/// opening it); the assertion fails with their findings.
::testing::AssertionResult PdfACheck(const std::string& path);

} // namespace pressglint::test
