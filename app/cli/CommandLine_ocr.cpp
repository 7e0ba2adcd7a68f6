// The text recognition options of the command line (--ocr, --sidecar) and the sidecar file
// of recognised text.
#include "app/cli/CommandLine.h"
#include "app/cli/Run.h"

#include "platform/graphics/Streams.h"
#include "platform/ocr/Recognition.h"
#include "platform/os/Files.h"

#include <cstdio>
#include <filesystem>

namespace pressglint::cli {

namespace {

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

} // namespace

std::vector<TOption> OcrOptions() {
    return {
        {"ocr", 0, "LANGS",
         "recognise the text of every page in the languages LANGS (eng, deu+eng, ...) and put "
         "it over the page's image as invisible text that can be searched and copied; pages "
         "are recognised as many at once as --jobs says (default: the number of CPUs)",
         [](TCommandLine& line, const std::string& v) {
             std::vector<std::string> missing;
             try {
                 missing = TOcrEngine::MissingLanguages(v);
             } catch (const EOcrError& e) {
                 throw EUsageError("--ocr: " + e.Message());
             }
             if (!missing.empty()) {
                 throw EUsageError(
                     "--ocr: language " + Listed(missing) + (missing.size() == 1 ? " is" : " are") +
                     " not installed (installed: " + Listed(TOcrEngine::InstalledLanguages()) +
                     ")");
             }
             line.Conversion.OcrLanguages = v;
         }},
        {"rotate-pages", 0, "",
         "with --ocr: show pages whose text the recogniser finds turned the right way up "
         "(their images stay as they are)",
         [](TCommandLine& line, const std::string&) { line.Conversion.RotatePages = true; }},
        {"sidecar", 0, "FILE",
         "with --ocr: also write the recognised text into FILE as UTF-8, pages apart by form "
         "feeds ('-': standard output); with --outdir FILE is '.', a .txt beside each PDF",
         [](TCommandLine& line, const std::string& v) {
             if (v.empty()) {
                 throw EUsageError("the sidecar file name is empty");
             }
             line.Sidecar = v;
         }},
    };
}

void ApplyOcr(TCommandLine& line) {
    const bool ocr = !line.Conversion.OcrLanguages.empty();
    if (!line.Sidecar.empty() && !ocr) {
        throw EUsageError("--sidecar needs --ocr");
    }
    if (line.Conversion.RotatePages && !ocr) {
        throw EUsageError("--rotate-pages needs --ocr");
    }
    if (line.Kind == TRunKind::rkOutDir) {
        if (!line.Sidecar.empty() && line.Sidecar != ".") {
            throw EUsageError("with --outdir, --sidecar takes '.' (a .txt beside each PDF)");
        }
        // The inputs are the parallel work there: each recognises its pages in turn.
        line.Conversion.OcrJobs = 1;
        return;
    }
    if (line.Sidecar == ".") {
        throw EUsageError("--sidecar . needs --outdir; name a file");
    }
    if (line.Sidecar == "-" && line.Output == "-") {
        throw EUsageError("the PDF and the sidecar cannot both go to standard output");
    }
    line.Conversion.OcrJobs = line.Jobs;
}

void TSidecarText::Add(const std::string& text) {
    if (FPages++ > 0) {
        FText += '\f';
    }
    FText += text;
}

void TSidecarText::Write(const std::string& file) const {
    if (file == "-") {
        if (std::fwrite(FText.data(), 1, FText.size(), stdout) != FText.size() ||
            std::fflush(stdout) != 0) {
            throw EStreamError("Cannot write the recognised text to standard output");
        }
        return;
    }
    // Written beside the file under a private name, which takes the file's only when whole.
    const std::string temporary = CreateSiblingTempFile(file);
    try {
        TFileStream stream(temporary, TFileMode::fmCreate);
        stream.Write(FText.data(), FText.size());
        stream.Flush();
    } catch (...) {
        DeleteFile(temporary);
        throw;
    }
    try {
        ReplaceFile(temporary, file);
    } catch (...) {
        DeleteFile(temporary);
        throw;
    }
}

std::string SidecarFileFor(const std::string& pdf) {
    return std::filesystem::path(pdf).replace_extension(".txt").string();
}

} // namespace pressglint::cli
