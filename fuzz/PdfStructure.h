#pragma once
/// \file
/// A structural check of a finished PDF file as the writer lays it out: the header, one
/// cross-reference section whose in-use entries point at "n g obj", a trailer whose /Size
/// and /Root agree with it, startxref, stream lengths that land on "endstream", references
/// that name written objects, objects that do not overlap, and a page tree whose /Count
/// matches its kids and the page objects. It does not parse content streams.

#include <string>
#include <string_view>

namespace pressglint::fuzz {

struct TPdfStructure {
    std::string Error; ///< empty when the file passed
    int Objects = 0;   ///< the trailer's /Size
    int Pages = 0;     ///< the page tree's /Count
    bool Ok() const { return Error.empty(); }
};

/// Checks `pdf` (the whole file). Unless it is encrypted, the pages' content streams are
/// also inflated and read token by token: every token must be a PDF number (no exponent, no
/// "nan" or "inf"), a name, a string, an array or dictionary bracket, or a known operator.
TPdfStructure CheckPdfStructure(std::string_view pdf);

/// The complaint about one content stream's text, or empty (the token check above).
std::string CheckContentTokens(std::string_view content);

/// Runs `qpdf --check` on the file when PRESSGLINT_FUZZ_QPDF is set in the environment (and
/// qpdf is found), with `password` when not empty; returns qpdf's complaint, or empty.
std::string QpdfComplaint(const std::string& path, const std::string& password = {});

/// QpdfComplaint on a file held in memory: when PRESSGLINT_FUZZ_QPDF is set, `pdf` is written
/// to a scratch file (one per process, rewritten by each call) and checked there.
std::string QpdfComplaintAbout(std::string_view pdf, const std::string& password = {});

} // namespace pressglint::fuzz
