// pressglint: converts image files (multi-page TIFF, JPEG, PNG, BMP) into PDF files from the
// command line.
#include "app/Conversion.h"
#include "app/Inputs.h"
#include "app/cli/CommandLine.h"
#include "app/cli/Run.h"
#include "engine/zkCstDocEng.h"
#include "platform/imaging/GdiPlus.h"
#include "platform/os/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pressglint;
using namespace pressglint::cli;

/// An input that cannot seek (standard input, a FIFO, a character device) copied into a private
/// temporary file (TIFF frames are read out of order), removed when the run ends. Standard
/// input gets a file of its own; a named input a file of its name in a private directory, so
/// that --outdir names its PDF as it names a file's.
class TInputCopy {
public:
    /// Copies `fd` (closed here unless it is standard input); `name`: the input's file name,
    /// empty for standard input.
    TInputCopy(int fd, const std::string& name) {
        const char* dir = std::getenv("TMPDIR");
        const std::string base =
            std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/pressglint-";
        const auto closeSource = [fd] {
            if (fd != STDIN_FILENO) {
                ::close(fd);
            }
        };
        const std::string what = name.empty() ? "standard input" : name;
        const auto fail = [&](const char* verb, int err) {
            closeSource();
            throw EStreamError(std::string("Cannot ") + verb + " " + what + ": " +
                               std::strerror(err));
        };
        int out = -1;
        if (name.empty()) {
            std::string path = base + "stdin-XXXXXX";
            out = ::mkstemp(path.data());
            FPath = path;
        } else {
            std::string private_ = base + "input-XXXXXX";
            if (::mkdtemp(private_.data()) == nullptr) {
                fail("copy", errno);
            }
            FDir = private_;
            FPath = private_ + "/" + std::filesystem::path(name).filename().string();
            out = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (out < 0) {
            fail("copy", errno);
        }
        std::vector<char> buffer(1 << 16);
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                const int err = errno;
                ::close(out);
                fail("read", err);
            }
            if (n == 0) {
                break;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w =
                    ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    const int err = w < 0 ? errno : EIO;
                    ::close(out);
                    fail("copy", err);
                }
                done += w;
            }
        }
        ::close(out);
        closeSource();
    }
    ~TInputCopy() {
        if (!FPath.empty()) {
            DeleteFile(FPath);
        }
        if (!FDir.empty()) {
            ::rmdir(FDir.c_str());
        }
    }
    TInputCopy(const TInputCopy&) = delete;
    TInputCopy& operator=(const TInputCopy&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath, FDir;
};

/// Whether `input` names something that cannot seek: a FIFO, a socket or a character device
/// (such as /dev/stdin on a pipe).
bool CannotSeek(const std::string& input) {
    struct stat st {};
    return ::stat(input.c_str(), &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

/// The files that the inputs stand for: a directory gives its image files in name order.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(input, ec)) {
            files.push_back(input);
            continue;
        }
        const std::vector<std::string> inside = ImageFilesIn(input);
        if (inside.empty()) {
            throw EGdipError(GpStatus::FileNotFound,
                             input + ": the directory holds no image files");
        }
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

/// Where a PDF for `output` goes when it is no file to be replaced: standard output for "-",
/// or an existing FIFO, device or other special file (/dev/stdout among them), which is
/// written as it is, without ".pdf" appended. Null for an ordinary target.
std::unique_ptr<TDescriptorStream> OpenSpecialOutput(const std::string& output, int& fd) {
    fd = -1;
    // The names of standard output are standard output, whatever it is connected to (with
    // stdout redirected into a file they name a regular file, which must not get ".pdf").
    if (output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" ||
        output == "/proc/self/fd/1") {
        if (::isatty(STDOUT_FILENO) == 1) {
            throw EUsageError(
                "standard output is a terminal; a PDF is written to a file or a pipe");
        }
        return std::make_unique<TDescriptorStream>(STDOUT_FILENO);
    }
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        throw EFileCreateError(output + ": " + std::strerror(errno));
    }
    return std::make_unique<TDescriptorStream>(fd);
}

int RunOnePdf(const TCommandLine& line, const std::vector<std::string>& files,
              TReporter& reporter) {
    TConversionOptions options = line.Conversion;
    options.Warning = [&reporter](const std::string& text) { reporter.Warning(text); };
    int fd = -1;
    std::unique_ptr<TDescriptorStream> special;
    try {
        special = OpenSpecialOutput(line.Output, fd);
    } catch (const EUsageError&) {
        throw;
    } catch (...) {
        reporter.Error("", std::current_exception());
        return ExitFailed;
    }
    options.Output = special.get();
    TSidecarText sidecar;
    if (!line.Sidecar.empty()) {
        options.PageText = [&sidecar](const TDrawnPage&, const std::string& text) {
            sidecar.Add(text);
        };
    }
    const TConversionProgress progress = [&reporter](unsigned done, unsigned total) {
        reporter.SetTotalPages(total);
        if (done == 0) {
            reporter.PagesDone(0);
        } else {
            reporter.PagesDone(1);
        }
    };
    int status = ExitOk;
    try {
        const TConversionResult result = ConvertToPdf(files, line.Output, options, progress);
        if (special) {
            special->Flush();
        }
        if (!line.Sidecar.empty() && result.PageCount > 0) {
            sidecar.Write(line.Sidecar);
        }
        reporter.ClearBar();
        if (result.PageCount == 0) {
            const bool one = files.size() == 1;
            reporter.Line(reporter.Shown(one ? files.front() : "the inputs") +
                          (result.SkippedPages > 0
                               ? " hold no frame that could be decoded; nothing was written"
                               : (one ? " contains" : " contain") +
                                     std::string(" no frames; nothing was written")));
            status = ExitFailed;
        } else {
            if (!line.Quiet && !special) {
                std::printf("%s\n", result.FileName.c_str());
            }
            status = result.SkippedPages > 0 ? ExitPagesMissing : ExitOk;
        }
    } catch (...) {
        reporter.Error("", std::current_exception());
        status = ExitFailed;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return status;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "pressglint: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'pressglint --help' for more information.\n");
    return ExitUsage;
}

} // namespace

/// The recogniser's OpenMP runtime reads OMP_THREAD_LIMIT once, when it is loaded with the
/// program, before main: a run with --ocr starts itself once more with the limit in its
/// environment (pages run in parallel instead, each on one thread). When that cannot be done
/// the run goes on as it is, only with more threads.
void LimitRecogniserThreads(char** argv) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit != nullptr && std::strcmp(limit, "1") == 0) {
        return;
    }
    bool ocr = false;
    for (char** a = argv + 1; *a != nullptr && std::strcmp(*a, "--") != 0; ++a) {
        ocr = ocr || std::strcmp(*a, "--ocr") == 0 || std::strncmp(*a, "--ocr=", 6) == 0;
    }
    if (!ocr || ::setenv("OMP_THREAD_LIMIT", "1", 1) != 0) {
        return;
    }
    ::execv("/proc/self/exe", argv);
}

int main(int argc, char** argv) {
    LimitRecogniserThreads(argv);
    // Past a file-size limit a write fails with EFBIG and the conversion cleans up, instead
    // of the signal ending the process with a temporary file left behind; a closed pipe is an
    // error of the write, not the end of the process.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    TCommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError& e) {
        return UsageError(e.Message());
    }
    if (line.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return ExitOk;
    }
    if (line.Version) {
        std::printf("pressglint %s\nPDF producer: %s\n", PRESSGLINT_VERSION,
                    ProducerText().c_str());
        return ExitOk;
    }

    TReporter reporter(!line.Quiet && ::isatty(STDERR_FILENO) == 1);
    if (const std::string warning = EncryptionWarning(line); !warning.empty()) {
        reporter.Warning(warning);
    }
    std::vector<std::unique_ptr<TInputCopy>> copies;
    std::vector<std::string> files;
    try {
        std::vector<std::string> inputs = line.Inputs;
        for (std::string& input : inputs) {
            if (input == "-") {
                copies.push_back(std::make_unique<TInputCopy>(STDIN_FILENO, ""));
                reporter.AddInputCopy(copies.back()->Path(), "standard input");
                input = copies.back()->Path();
            } else if (CannotSeek(input)) {
                // An input that cannot be opened is left to the conversion, which says why.
                const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    copies.push_back(std::make_unique<TInputCopy>(fd, input));
                    reporter.AddInputCopy(copies.back()->Path(), input);
                    input = copies.back()->Path();
                }
            }
        }
        files = ExpandInputs(inputs);
    } catch (...) {
        reporter.Error("", std::current_exception());
        return ExitFailed;
    }
    try {
        if (line.Kind == TRunKind::rkOutDir) {
            return RunOutDir(line, files, reporter);
        }
        return RunOnePdf(line, files, reporter);
    } catch (const EUsageError& e) {
        return UsageError(e.Message());
    }
}
