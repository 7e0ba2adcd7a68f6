// What the pressglint command prints on stderr, and its stream for outputs that are no
// regular file.
#include "app/cli/Run.h"

#include "engine/zkCstDocEng.h"
#include "platform/imaging/GdiPlus.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pressglint::cli {

namespace {

/// Messages may carry the window's CR LF line breaks; a terminal wants LF.
std::string UnixLines(const std::string& text) {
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

} // namespace

std::vector<std::string> DetailLines(const std::string& detail) {
    // The imaging layer writes what failed, then the decoder's messages in parentheses,
    // joined with "; ": what failed on a line, then a few of the messages, a line each.
    const auto cut = [](std::string line) {
        if (line.size() > TReporter::MaxDetailLineLength) {
            line.resize(TReporter::MaxDetailLineLength);
            line += "...";
        }
        return line;
    };
    const std::size_t open = detail.find(" (");
    if (open == std::string::npos || !detail.ends_with(")")) {
        return {cut(detail)};
    }
    std::vector<std::string> lines = {cut(detail.substr(0, open))};
    const std::string messages = detail.substr(open + 2, detail.size() - open - 3);
    std::size_t count = 0;
    for (std::size_t start = 0; start <= messages.size(); ++count) {
        std::size_t end = messages.find("; ", start);
        end = end == std::string::npos ? messages.size() : end;
        if (count < TReporter::MaxDetailLines) {
            lines.push_back("  " + cut(messages.substr(start, end - start)));
        }
        start = end + 2;
    }
    if (count > TReporter::MaxDetailLines) {
        lines.push_back("  (" + std::to_string(count - TReporter::MaxDetailLines) +
                        " more messages)");
    }
    return lines;
}

std::string TReporter::Shown(const std::string& text) const {
    std::string out = text;
    for (const auto& [copy, shown] : FInputCopies) {
        for (std::size_t at = out.find(copy); at != std::string::npos; at = out.find(copy, at)) {
            out.replace(at, copy.size(), shown);
            at += shown.size();
        }
    }
    return TerminalText(out);
}

void TReporter::Line(const std::string& text) {
    std::lock_guard lock(FMutex);
    ClearLocked();
    std::fprintf(stderr, "pressglint: %s\n", text.c_str());
    DrawLocked();
}

void TReporter::Warning(const std::string& text) {
    // An error's detail after the first line is shown as an error's is (DetailLines).
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        Line("warning: " + Shown(text));
        return;
    }
    std::lock_guard lock(FMutex);
    ClearLocked();
    std::fprintf(stderr, "pressglint: warning: %s\n", Shown(text.substr(0, end)).c_str());
    for (const std::string& line : DetailLines(text.substr(end + 1))) {
        std::fprintf(stderr, "pressglint: %s\n", Shown(line).c_str());
    }
    DrawLocked();
}

void TReporter::Error(const std::string& prefix, const std::exception_ptr& error) {
    const std::string lead = prefix.empty() ? "" : Shown(prefix) + ": ";
    std::vector<std::string> lines;
    try {
        std::rethrow_exception(error);
    } catch (const EGdipError& e) {
        lines.push_back(lead + UnixLines(ErrorText(e)));
        // The detail (path, frame, decoder message) comes from the imaging layer, which sees
        // the input file and its name only, never a password; its bytes may come from a
        // hostile file, so they are escaped before they reach the terminal.
        std::vector<std::string> detail = DetailLines(e.Detail());
        if (e.Status() == GpStatus::OutOfMemory &&
            e.Detail().find("exceeds the limit") != std::string::npos && !detail.empty()) {
            detail.front() += " (--max-pixels sets the limit)";
        }
        // A detail that begins with the file's name is not led by it again.
        const std::string named = Shown(prefix) + ": ";
        for (const std::string& line : detail) {
            if (!line.empty()) {
                const std::string shown = Shown(line);
                lines.push_back(!lead.empty() && shown.starts_with(named) ? shown : lead + shown);
            }
        }
    } catch (const EFileCreateError& e) {
        lines.push_back(lead + UnixLines(ErrorText(e)));
        if (!e.Detail().empty()) {
            lines.push_back(lead + Shown(e.Detail()));
        }
    } catch (const std::exception& e) {
        lines.push_back(lead + Shown(UnixLines(ErrorText(e))));
    } catch (...) {
        lines.push_back(lead + "unknown error");
    }
    std::lock_guard lock(FMutex);
    ClearLocked();
    for (const std::string& line : lines) {
        std::fprintf(stderr, "pressglint: %s\n", line.c_str());
    }
    DrawLocked();
}

void TReporter::PagesDone(unsigned pages) {
    std::lock_guard lock(FMutex);
    FDone += pages;
    DrawLocked();
}

void TReporter::ClearBar() {
    std::lock_guard lock(FMutex);
    ClearLocked();
}

void TReporter::DrawLocked() {
    if (!FBar || FTotal == 0) {
        return;
    }
    constexpr unsigned width = 30;
    const unsigned done = std::min(FDone, FTotal);
    const unsigned filled = done * width / FTotal;
    std::string bar(filled, '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %u/%u", bar.c_str(), done, FTotal);
    std::fflush(stderr);
    FDrawn = true;
}

void TReporter::ClearLocked() {
    if (FDrawn) {
        std::fprintf(stderr, "\r%*s\r", 60, "");
        std::fflush(stderr);
        FDrawn = false;
    }
}

// ---- TDescriptorStream ------------------------------------------------------------------------

std::size_t TDescriptorStream::Read(void*, std::size_t) {
    return 0;
}

void TDescriptorStream::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    FBuffer.insert(FBuffer.end(), bytes, bytes + count);
    FWritten += static_cast<std::int64_t>(count);
    if (FBuffer.size() >= (std::size_t{1} << 16)) {
        Flush();
    }
}

std::int64_t TDescriptorStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if ((origin == TSeekOrigin::soCurrent && offset == 0) ||
        (origin == TSeekOrigin::soBeginning && offset == FWritten)) {
        return FWritten;
    }
    throw EStreamError("The output cannot seek");
}

void TDescriptorStream::SetSize(std::int64_t) {
    throw EStreamError("The output cannot change its size");
}

void TDescriptorStream::Flush() {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        const ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            FBuffer.clear();
            throw EStreamError(std::string("Cannot write the output: ") + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    FBuffer.clear();
}

} // namespace pressglint::cli
