// pressglint: converts a multi-page TIFF file into a PDF file from the command line.
#include "app/Conversion.h"
#include "app/cli/CommandLine.h"
#include "platform/imaging/GdiPlus.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace pressglint;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

/// Messages may carry the window's CR LF line breaks; a terminal wants LF.
std::string UnixLines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

void Fail(const std::string& text) {
    std::fprintf(stderr, "pressglint: %s\n", UnixLines(text).c_str());
}

/// A one-line bar on stderr, redrawn in place.
class TProgressBar {
public:
    void operator()(unsigned done, unsigned total) {
        constexpr unsigned width = 30;
        const unsigned filled = total == 0 ? width : done * width / total;
        std::string bar(filled, '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "\r[%s] %u/%u", bar.c_str(), done, total);
        std::fflush(stderr);
        FDrawn = true;
    }
    void Clear() {
        if (FDrawn) {
            std::fprintf(stderr, "\r%*s\r", 60, "");
            std::fflush(stderr);
            FDrawn = false;
        }
    }

private:
    bool FDrawn = false;
};

} // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG and the conversion cleans up, instead
    // of the signal ending the process with a temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    cli::TCommandLine line;
    try {
        line = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const cli::EUsageError& e) {
        Fail(e.Message());
        std::fprintf(stderr, "Try 'pressglint --help' for more information.\n");
        return ExitUsage;
    }
    if (line.Help) {
        std::fputs(cli::HelpText().c_str(), stdout);
        return ExitOk;
    }
    if (line.Version) {
        std::printf("pressglint %s\n", PRESSGLINT_VERSION);
        return ExitOk;
    }

    TProgressBar bar;
    TConversionProgress progress;
    if (!line.Quiet && ::isatty(STDERR_FILENO) == 1) {
        progress = [&bar](unsigned done, unsigned total) { bar(done, total); };
    }
    try {
        const TConversionResult result =
            ConvertTiffToPdf(line.Input, line.Output, line.Conversion, progress);
        bar.Clear();
        if (result.PageCount == 0) {
            Fail(line.Input + " contains no frames; nothing was written");
            return ExitFailed;
        }
        if (!line.Quiet) {
            std::printf("%s\n", result.FileName.c_str());
        }
        return ExitOk;
    } catch (const EGdipError& e) {
        bar.Clear();
        Fail(ErrorText(e));
        // The detail (path, frame, decoder message) comes from the imaging layer, which sees
        // the input file and its name only, never a password; its bytes may come from a
        // hostile file, so they are escaped before they reach the terminal.
        if (!e.Detail().empty()) {
            std::string detail = cli::TerminalText(e.Detail());
            if (e.Status() == GpStatus::OutOfMemory &&
                detail.find("exceeds the limit") != std::string::npos) {
                detail += " (--max-pixels sets the limit)";
            }
            std::fprintf(stderr, "pressglint: %s\n", detail.c_str());
        }
        return ExitFailed;
    } catch (const std::exception& e) {
        bar.Clear();
        Fail(ErrorText(e));
        return ExitFailed;
    }
}
