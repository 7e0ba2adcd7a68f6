#pragma once
/// \file
/// Running a parsed command line: what goes to stderr (errors with their detail lines,
/// warnings, the progress bar, shared by the jobs of --outdir), the output streams for
/// standard output and other files that are no regular file, and the runs themselves.

#include "app/cli/CommandLine.h"
#include "platform/graphics/Streams.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pressglint::cli {

/// Messages to stderr and the progress bar, from any thread.
class TReporter {
public:
    /// `bar`: draw a progress bar (stderr is a terminal and --quiet is off).
    explicit TReporter(bool bar) : FBar(bar) {}
    /// Texts that name the copy of standard input name it "standard input" instead.
    void AddInputCopy(const std::string& path, const std::string& shown) {
        FInputCopies.emplace_back(path, shown);
    }

    /// "pressglint: " + text, on its own line (the bar is cleared first).
    void Line(const std::string& text);
    /// An error as the window shows it, then its detail (escaped for the terminal): the
    /// imaging service's (the file, what failed, at most MaxDetailLines of the decoder's
    /// messages, each cut at MaxDetailLineLength), the file and reason of an output that
    /// cannot be created. `prefix` (an input's name, or empty) goes before each line.
    void Error(const std::string& prefix, const std::exception_ptr& error);
    /// "pressglint: warning: " + text.
    void Warning(const std::string& text);
    /// Adds `pages` to the pages done and redraws the bar.
    void PagesDone(unsigned pages);
    void SetTotalPages(unsigned total) { FTotal = total; }
    /// Whether a bar is drawn (so whether the pages need counting ahead).
    bool DrawsBar() const { return FBar; }
    void ClearBar();
    /// `text` as printed: the copy of standard input named, terminal controls escaped.
    std::string Shown(const std::string& text) const;

    static constexpr std::size_t MaxDetailLines = 4;
    static constexpr std::size_t MaxDetailLineLength = 200;

private:
    void DrawLocked();
    void ClearLocked();
    std::mutex FMutex;
    bool FBar;
    bool FDrawn = false;
    unsigned FDone = 0, FTotal = 0;
    /// Private copies of inputs that cannot seek, and the names messages show for them.
    std::vector<std::pair<std::string, std::string>> FInputCopies;
};

/// The lines of an error's detail as the command shows them (see TReporter::Error).
std::vector<std::string> DetailLines(const std::string& detail);

/// A write-only stream on a descriptor (standard output, a FIFO, a device), buffered.
/// Position() counts the bytes written; it cannot seek.
class TDescriptorStream : public TStream {
public:
    explicit TDescriptorStream(int fd) : FFd(fd) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return FWritten; }
    void SetSize(std::int64_t size) override;
    /// Writes what is buffered; EStreamError when the system refuses it.
    void Flush();

private:
    int FFd;
    std::int64_t FWritten = 0;
    std::vector<std::uint8_t> FBuffer;
};

/// The recognised text of a conversion's pages, for --sidecar.
class TSidecarText {
public:
    /// Adds the next page's text.
    void Add(const std::string& text);
    /// Writes the pages' texts, a form feed between pages, into `file` ("-": standard
    /// output); a file takes its name only when complete. EStreamError, EFileCreateError.
    void Write(const std::string& file) const;

private:
    std::string FText;
    unsigned FPages = 0;
};

/// The sidecar beside `pdf` (--outdir): its name with ".txt" in place of its extension.
std::string SidecarFileFor(const std::string& pdf);

/// --outdir: one PDF per file of `files`, `line.Jobs` at a time. Returns the exit status.
int RunOutDir(const TCommandLine& line, const std::vector<std::string>& files, TReporter& reporter);

/// The output of `input` in `dir` for --outdir: its name with the extension replaced.
std::string OutDirTarget(const std::string& dir, const std::string& input);

} // namespace pressglint::cli
