// Bad input and faults, as a table: the pressglint command on empty, random, damaged and
// hostile TIFF files and on outputs it cannot write. Each case runs the command as a child
// with an address-space limit (ASan's RSS limit in sanitizer builds) and a CPU limit, and
// checks the documented exit status and message, that the child neither crashed nor hung,
// that no partial file is left and that a file already at the target is intact.
#include "app/Conversion.h"
#include "platform/imaging/GdiPlus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PRESSGLINT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRESSGLINT_TEST_ASAN 1
#endif
#endif

namespace pressglint::test {
namespace {

// ---- the child --------------------------------------------------------------------------------

struct TLimits {
    std::uint64_t AddressSpace = std::uint64_t{1} << 30; ///< bytes (RSS under ASan)
    std::uint64_t FileSize = 0;                          ///< bytes a file may grow to; 0: none
    unsigned CpuSeconds = 300;
};

struct TOutcome {
    bool Exited = false; ///< ended by exit(), not by a signal or the hang guard
    int Status = -1;     ///< exit status, or the signal
    bool Hung = false;
    std::string Output, Errors;
};

/// Runs the command with `args` under `limits`; stdout and stderr go to files in `work`.
TOutcome RunCli(const std::vector<std::string>& args, const TLimits& limits,
                const std::string& work) {
    const std::string out = work + "/.stdout", err = work + "/.stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // The case's directory is also the current one: nothing may be written there either.
        if (::chdir(work.c_str()) != 0) {
            ::_exit(126);
        }
#ifdef PRESSGLINT_TEST_ASAN
        // ASan reserves terabytes of address space; its own limit bounds the memory used.
        const char* old = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(old ? old : "") + ":hard_rss_limit_mb=" +
                                    std::to_string(limits.AddressSpace >> 20) +
                                    ":allocator_may_return_null=1";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        const rlimit as{limits.AddressSpace, limits.AddressSpace};
        ::setrlimit(RLIMIT_AS, &as);
#endif
        if (limits.FileSize != 0) {
            const rlimit fs{limits.FileSize, limits.FileSize};
            ::setrlimit(RLIMIT_FSIZE, &fs);
            // The default disposition: the command itself must turn the signal into a failed
            // write (EFBIG) that it cleans up after.
            ::signal(SIGXFSZ, SIG_DFL);
        }
        const rlimit cpu{limits.CpuSeconds, limits.CpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        std::vector<char*> argv;
        std::string program = PRESSGLINT_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    TOutcome outcome;
    int status = 0;
    // A hang guard, not a timing assertion: the CPU limit normally ends a runaway child.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.Hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.Exited = WIFEXITED(status);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    outcome.Output = ReadFileText(out);
    outcome.Errors = ReadFileText(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

// ---- TIFF files written byte by byte ---------------------------------------------------------

/// One frame of a hand-made little-endian TIFF: one strip, 8-bit gray unless stated.
struct TRawFrame {
    std::uint32_t Width = 8, Height = 8;
    std::uint16_t Bits = 8, Samples = 1, Compression = 1, Photometric = 1;
    std::string Data = {};          ///< the strip; Width x Height bytes of gray when empty
    std::int64_t StripOffset = -1;  ///< where the strip claims to be; -1: where it is
    std::int64_t NextOverride = -1; ///< the next-directory offset; -1: the next frame or 0
    std::uint32_t TileWidth = 0, TileHeight = 0; ///< one tile of the data, the rest of it
                                                 ///< empty; 0: one strip
    bool Colormap = false;                       ///< a colour map of 2^Bits entries
    std::uint16_t UnknownTags = 0;               ///< tags no reader knows (a decoder message each)
};

void Put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
void Patch32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::string RawTiff(const std::vector<TRawFrame>& frames) {
    std::string f = "II*";
    f.push_back('\0');
    Put32(f, 0); // first directory, patched below
    std::size_t link = 4;
    std::vector<std::uint32_t> ifds;
    std::vector<std::size_t> nextAt;
    for (const TRawFrame& fr : frames) {
        std::string data = fr.Data;
        if (data.empty()) {
            for (std::uint64_t i = 0; i < std::uint64_t{fr.Width} * fr.Height; ++i) {
                data.push_back(static_cast<char>(i * 7 % 251));
            }
        }
        const auto strip = static_cast<std::uint32_t>(f.size());
        f += data;
        if (f.size() % 2) {
            f.push_back('\0');
        }
        std::uint32_t colormap = 0;
        if (fr.Colormap) {
            colormap = static_cast<std::uint32_t>(f.size());
            for (std::uint32_t i = 0; i < 3u << fr.Bits; ++i) {
                Put16(f, (i * 4099) & 0xFFFF);
            }
        }
        // Tiles: the first holds the data, the others none.
        std::uint32_t tileOffsets = 0, tileCounts = 0, tiles = 0;
        if (fr.TileWidth != 0) {
            tiles = ((fr.Width + fr.TileWidth - 1) / fr.TileWidth) *
                    ((fr.Height + fr.TileHeight - 1) / fr.TileHeight);
            tileOffsets = static_cast<std::uint32_t>(f.size());
            for (std::uint32_t i = 0; i < tiles; ++i) {
                Put32(f, strip);
            }
            tileCounts = static_cast<std::uint32_t>(f.size());
            for (std::uint32_t i = 0; i < tiles; ++i) {
                Put32(f, i == 0 ? static_cast<std::uint32_t>(data.size()) : 0);
            }
        }
        const auto ifd = static_cast<std::uint32_t>(f.size());
        Patch32(f, link, ifd);
        ifds.push_back(ifd);
        struct Entry {
            std::uint16_t Tag, Type;
            std::uint32_t Value, Count = 1;
        };
        std::vector<Entry> entries = {
            {256, 4, fr.Width},       {257, 4, fr.Height},      {258, 3, fr.Bits},
            {259, 3, fr.Compression}, {262, 3, fr.Photometric},
        };
        if (fr.TileWidth == 0) {
            entries.push_back(
                {273, 4, fr.StripOffset >= 0 ? static_cast<std::uint32_t>(fr.StripOffset) : strip});
        }
        entries.push_back({277, 3, fr.Samples});
        if (fr.TileWidth == 0) {
            entries.push_back({278, 4, fr.Height});
            entries.push_back({279, 4, static_cast<std::uint32_t>(data.size())});
        }
        if (fr.Colormap) {
            entries.push_back({320, 3, colormap, 3u << fr.Bits});
        }
        if (fr.TileWidth != 0) {
            entries.push_back({322, 4, fr.TileWidth});
            entries.push_back({323, 4, fr.TileHeight});
            entries.push_back({324, 4, tiles == 1 ? strip : tileOffsets, tiles});
            entries.push_back(
                {325, 4, tiles == 1 ? static_cast<std::uint32_t>(data.size()) : tileCounts, tiles});
        }
        for (std::uint16_t i = 0; i < fr.UnknownTags; ++i) {
            entries.push_back({static_cast<std::uint16_t>(60000 + i), 3, i});
        }
        Put16(f, static_cast<std::uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(f, e.Tag);
            Put16(f, e.Type);
            Put32(f, e.Count);
            if (e.Type == 3 && e.Count == 1) {
                Put16(f, e.Value);
                Put16(f, 0);
            } else {
                Put32(f, e.Value);
            }
        }
        link = f.size();
        nextAt.push_back(link);
        Put32(f, 0);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].NextOverride >= 0) {
            Patch32(f, nextAt[i], static_cast<std::uint32_t>(frames[i].NextOverride));
        }
    }
    return f;
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::string Noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return s;
}

/// A BMP header of 24 bits a pixel, width 0 and a height of 1447034880, with a few bytes of
/// data.
std::string ZeroWidthBmp() {
    std::string b = "BM";
    Put32(b, 78);
    Put32(b, 0);
    Put32(b, 54); // the pixel data
    Put32(b, 40); // the info header
    Put32(b, 0);
    Put32(b, 1447034880);
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    return b + Noise(24, 7);
}

// ---- the table ----------------------------------------------------------------------------------

// stderr is compared with the case's directory written as "@" and without the decoder's own
// messages, which the detail line may end with in parentheses ("... cannot be read (TIFF...)").
const std::string CNotKnown =
    "pressglint: EGdipError: (GDI+ Error) The specified image file format is not known\n"
    "pressglint: @/in.tiff: not a TIFF, JPEG, PNG or BMP file\n";
std::string Generic(const std::string& detail) {
    return "pressglint: EGdipError: (GDI+ Error) Generic Error\npressglint: @/in.tiff: " + detail +
           "\n";
}
const std::string CCreate = "pressglint: EFileCreateError: File could not be created!\n\n"
                            "Possible cause: It could be in use by some other application\n";

struct TCase {
    const char* Name = "";
    /// Writes the input (in.tiff) and whatever else the case needs into the directory.
    std::function<void(const TempDir&)> Prepare = {};
    std::vector<std::string> Args = {}; ///< default: in.tiff out.pdf
    int Status = 1;
    std::string Errors = {}; ///< exact stderr; empty: only the start is checked
    std::string ErrorsStart = "pressglint: ";
    std::string ErrorsHave = {}; ///< a part stderr must contain
    TLimits Limits = {};
    int Pages = 0;         ///< a success writes out.pdf with this many pages
    bool OldTarget = true; ///< out.pdf holds an older PDF first, which a failure keeps
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.Name;
}

class BadInput : public ::testing::TestWithParam<TCase> {};

/// Every file in `dir` (the output files of RunCli excluded) with its content.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        files[name] = e.is_regular_file() ? ReadFileText(e.path().string()) : "<directory>";
    }
    return files;
}

/// `errors` with `dir` written as "@" and the decoder's messages (the indented lines after
/// the detail line) left out.
std::string Portable(std::string errors, const TempDir& dir) {
    const std::string path = dir.Path().string();
    for (std::size_t at = errors.find(path); at != std::string::npos; at = errors.find(path, at)) {
        errors.replace(at, path.size(), "@");
    }
    for (std::size_t at = errors.find("pressglint:   "); at != std::string::npos;
         at = errors.find("pressglint:   ", at)) {
        errors.erase(at, errors.find('\n', at) + 1 - at);
    }
    return errors;
}

int PdfPages(const std::string& pdf) {
    const CommandResult info = test::Run({"pdfinfo", pdf});
    const std::size_t at = info.Output.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.Output.c_str() + at + 6);
}

TEST_P(BadInput, CleanFailureOrSoundOutput) {
    const TCase& c = GetParam();
    TempDir dir;
    c.Prepare(dir);
    const std::string target = dir.File("out.pdf");
    if (c.OldTarget && !std::filesystem::exists(target)) {
        WriteFileText(target, "%PDF-1.4\n% an older file that a failed conversion must keep\n");
    }
    const auto before = Snapshot(dir);
    std::vector<std::string> args = c.Args;
    if (args.empty()) {
        args = {dir.File("in.tiff"), target};
    }
    for (std::string& a : args) {
        if (a.rfind("@/", 0) == 0) {
            a = dir.File(a.substr(2));
        }
    }
    const TOutcome r = RunCli(args, c.Limits, dir.Path().string());

    ASSERT_FALSE(r.Hung) << c.Name;
    ASSERT_TRUE(r.Exited) << c.Name << ": ended by signal " << r.Status << "\n" << r.Errors;
    EXPECT_EQ(r.Status, c.Status) << c.Name << "\n" << r.Errors;
    if (!c.Errors.empty() || c.Status == 0) {
        EXPECT_EQ(Portable(r.Errors, dir), c.Errors) << c.Name << "\n" << r.Errors;
    } else {
        EXPECT_EQ(r.Errors.rfind(c.ErrorsStart, 0), 0u) << c.Name << ": " << r.Errors;
        EXPECT_NE(r.Errors.find(c.ErrorsHave), std::string::npos) << c.Name << ": " << r.Errors;
    }

    auto after = Snapshot(dir);
    if (c.Status == 0) {
        // The one change is the finished PDF in place of the older one.
        ASSERT_TRUE(QpdfCheck(target)) << c.Name;
        EXPECT_EQ(PdfPages(target), c.Pages) << c.Name;
        EXPECT_EQ(r.Output, target + "\n");
        after.erase("out.pdf");
        auto expected = before;
        expected.erase("out.pdf");
        EXPECT_EQ(after, expected) << c.Name;
    } else {
        // Nothing new, nothing half written, every file as it was.
        EXPECT_EQ(r.Output, "");
        EXPECT_EQ(after, before) << c.Name;
    }
}

std::vector<TCase> Cases() {
    auto write = [](std::string bytes) {
        return [bytes](const TempDir& d) { WriteFileBytes(d.File("in.tiff"), Bytes(bytes)); };
    };
    const std::string good = RawTiff({{.Width = 40, .Height = 30}, {.Width = 20, .Height = 50}});
    std::vector<TCase> cases = {
        {.Name = "empty file", .Prepare = write(""), .Errors = CNotKnown},
        {.Name = "random bytes", .Prepare = write("\x01" + Noise(5000, 1)), .Errors = CNotKnown},
        {.Name = "random bytes after a TIFF header",
         .Prepare = write(std::string("II*\0", 4) + Noise(5000, 2)),
         .Errors = Generic("the TIFF file cannot be read")},
        {.Name = "not a TIFF (a PDF)", .Prepare = write("%PDF-1.4\n%%EOF\n"), .Errors = CNotKnown},
        {.Name = "header only",
         .Prepare = write(std::string("MM\0*", 4)),
         .Errors = Generic("the TIFF header is cut short")},
        {.Name = "truncated in the second frame's strip",
         .Prepare = write(good.substr(0, good.size() - 200)),
         .Errors = Generic("the frame directories cannot be read")},
        {.Name = "missing input",
         .Prepare = [](const TempDir&) {},
         .Errors = "pressglint: EGdipError: (GDI+ Error) The specified image file or metafile "
                   "cannot be found\npressglint: @/in.tiff: No such file or directory\n"},
        {.Name = "zero width",
         .Prepare = write(RawTiff({{.Width = 0}})),
         .Errors = Generic("the TIFF file cannot be read")},
        {.Name = "zero height",
         .Prepare = write(RawTiff({{.Height = 0}})),
         .Errors = Generic("the TIFF file cannot be read")},
        {.Name = "a second frame of zero height",
         .Prepare = write(RawTiff({{}, {.Height = 0, .Data = "x"}})),
         .Errors = Generic("page 2 cannot be read")},
        {.Name = "header claiming 100000 x 100000 pixels",
         .Prepare = write(RawTiff({{.Width = 100000, .Height = 100000, .Data = "tiny"}})),
         .ErrorsStart = "pressglint: EGdipError: (GDI+ Error) Out of Memory\npressglint: ",
         .ErrorsHave = "in.tiff: page 1 of 100000 x 100000 pixels exceeds the limit of "
                       "268435456 pixels (--max-pixels sets the limit)\n"},
        {.Name = "header claiming 16000 x 16000 pixels, under a lower --max-pixels",
         .Prepare = write(RawTiff({{.Width = 16000, .Height = 16000, .Data = "tiny"}})),
         .Args = {"--max-pixels", "1000000", "@/in.tiff", "@/out.pdf"},
         .ErrorsStart = "pressglint: EGdipError: (GDI+ Error) Out of Memory\n",
         .ErrorsHave = "exceeds the limit of 1000000 pixels"},
        {.Name = "a frame of exactly --max-pixels passes",
         .Prepare = write(good),
         .Args = {"--max-pixels=1200", "@/in.tiff", "@/out.pdf"},
         .Status = 0,
         .Pages = 2},
        {.Name = "a second frame one pixel over --max-pixels",
         .Prepare = write(RawTiff({{.Width = 20, .Height = 50}, {.Width = 40, .Height = 30}})),
         .Args = {"--max-pixels=1199", "@/in.tiff", "@/out.pdf"},
         .ErrorsStart = "pressglint: EGdipError: (GDI+ Error) Out of Memory\n",
         .ErrorsHave = "page 2 of 40 x 30 pixels exceeds the limit of 1199 pixels"},
        {.Name = "a Group 4 frame over --max-pixels, though its data would pass as it is",
         .Prepare = write(RawTiff({{.Width = 64,
                                    .Height = 16,
                                    .Bits = 1,
                                    .Compression = 4,
                                    .Photometric = 0,
                                    .Data = std::string("\xff\xff\x00\x10\x01", 5)}})),
         .Args = {"--mode", "auto", "--max-pixels=1000", "@/in.tiff", "@/out.pdf"},
         .ErrorsStart = "pressglint: EGdipError: (GDI+ Error) Out of Memory\n",
         .ErrorsHave = "page 1 of 64 x 16 pixels exceeds the limit of 1000 pixels"},
        {.Name = "tiles of 4624 x 16 with 64513 samples a pixel in a palette frame of 40 x 24",
         // 2.4 GB a tile, refused before it is allocated: the child may not come near it.
         .Prepare = write(RawTiff({{.Width = 40,
                                    .Height = 24,
                                    .Bits = 4,
                                    .Samples = 64513,
                                    .Photometric = 3,
                                    .Data = Noise(2048, 6),
                                    .TileWidth = 4624,
                                    .TileHeight = 16,
                                    .Colormap = true}})),
         .Args = {"--skip-damaged", "@/in.tiff", "@/out.pdf"},
         .ErrorsHave = "in.tiff: page 1 has tiles of 2386464896 bytes, more than the 30966240 "
                       "bytes of the frame",
         .Limits = {.AddressSpace = std::uint64_t{512} << 20}},
        {.Name = "a BMP of width 0 claiming 1447034880 rows",
         // Rows of no bytes: walked one by one they take seconds; the CPU limit ends that.
         .Prepare = write(ZeroWidthBmp()),
         .ErrorsHave = "in.tiff: Bitmap image is not valid: a side of 0 pixels, 0 x 1447034880",
         .Limits = {.CpuSeconds = 3}},
        {.Name = "--max-pixels 0 is a usage error",
         .Prepare = write(good),
         .Args = {"--max-pixels", "0", "@/in.tiff", "@/out.pdf"},
         .Status = 2,
         .ErrorsStart = "pressglint: --max-pixels needs a whole number from 1 to "},
        {.Name = "strip offset past the end",
         .Prepare = write(RawTiff({{.StripOffset = 1 << 30}})),
         .Errors = Generic("page 1 cannot be decoded")},
        {.Name = "a frame that fails half way (garbage LZW in frame 2 of 3)",
         .Prepare = write(RawTiff({{}, {.Compression = 5, .Data = Noise(64, 3)}, {}})),
         .Errors = Generic("page 2 cannot be decoded")},
        {.Name = "a frame that fails half way, --mode jpeg",
         .Prepare = write(RawTiff({{}, {.Compression = 5, .Data = Noise(64, 3)}, {}})),
         .Args = {"--mode", "jpeg", "@/in.tiff", "@/out.pdf"},
         .Errors = Generic("page 2 cannot be decoded")},
        {.Name = "a bilevel Group 4 frame that fails half way, --mode lossless",
         .Prepare = write(RawTiff({{.Width = 64,
                                    .Height = 16,
                                    .Bits = 1,
                                    .Photometric = 0,
                                    .Data = std::string(128, '\xff')},
                                   {.Width = 64,
                                    .Height = 16,
                                    .Bits = 1,
                                    .Compression = 4,
                                    .Photometric = 0,
                                    .Data = Noise(40, 5)}})),
         .Args = {"--mode", "lossless", "@/in.tiff", "@/out.pdf"},
         .Errors = Generic("page 2 is damaged")},
        {.Name = "directory loop (frame 2 leads back to frame 1)",
         .Prepare = write(RawTiff({{}, {.NextOverride = 8 + 64}})),
         .Status = 0,
         .Errors = "pressglint: warning: @/in.tiff: the file's directories form a loop after "
                   "page 2; the pages before it are converted\n",
         .Pages = 2},
        {.Name = "directory loop (frame 3 leads back to itself)",
         .Prepare = write(RawTiff({{}, {}, {.NextOverride = 8 + 3 * 64 + 2 * 114}})),
         .Status = 0,
         .Errors = "pressglint: warning: @/in.tiff: the file's directories form a loop after "
                   "page 3; the pages before it are converted\n",
         .Pages = 3},
        {.Name = "next directory past the end",
         .Prepare = write(RawTiff({{}, {.NextOverride = 1 << 30}})),
         .Errors = Generic("the frame directories cannot be read")},
        {.Name = "2000 frames",
         .Prepare = write(RawTiff(std::vector<TRawFrame>(2000, {.Width = 2, .Height = 1}))),
         .Status = 0,
         // Pages too small for readers are scaled up; told once, not 2000 times.
         .Errors = "pressglint: warning: page 1 of @/in.tiff (1.5 x 0.75 pt) is scaled to 6 x 3 "
                   "pt: readers draw pages of 3 to 14400 pt a side\npressglint: warning: 1999 "
                   "more pages of @/in.tiff are scaled likewise\n",
         .Pages = 2000},
        // Outputs that cannot be written.
        {.Name = "output directory missing",
         .Prepare = write(good),
         .Args = {"@/in.tiff", "@/no/such/dir/out.pdf"},
         // The window's text, then the file and the system's reason.
         .ErrorsStart = CCreate + "pressglint: ",
         .ErrorsHave = "/no/such/dir/out.pdf\": No such file or directory\n"},
        {.Name = "output is a directory",
         .Prepare =
             [good](const TempDir& d) {
                 WriteFileBytes(d.File("in.tiff"), Bytes(good));
                 std::filesystem::create_directory(d.File("out.pdf"));
             },
         .ErrorsStart = CCreate + "pressglint: ",
         .ErrorsHave = "/out.pdf: Is a directory\n"},
        {.Name = "full disk (a file may not grow past 20000 bytes)",
         .Prepare = write(RawTiff({{.Width = 300, .Height = 300, .Data = Noise(90000, 4)}})),
         .ErrorsStart = "pressglint: EStreamError: Stream write error ",
         .ErrorsHave = "File too large",
         .Limits = {.FileSize = 20000}},
        {.Name = "output already holds a PDF: replaced on success",
         .Prepare = write(good),
         .Status = 0,
         .Pages = 2},
        {.Name = "output is the input",
         .Prepare = [good](const TempDir& d) { WriteFileBytes(d.File("in.pdf"), Bytes(good)); },
         .Args = {"@/in.pdf", "@/in.pdf"},
         .ErrorsStart = "pressglint: ETargetIsSource: ",
         .OldTarget = false},
    };
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    std::string name;
    for (const char* p = info.param.Name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cli, BadInput, ::testing::ValuesIn(Cases()), CaseName);

/// The same cases with the two-colour frames coded as JBIG2 (--bilevel jbig2 first): the frames
/// are then decoded and coded ahead on other threads, and every outcome stays as it was.
std::vector<TCase> Jbig2Cases() {
    std::vector<TCase> cases = Cases();
    for (TCase& c : cases) {
        if (c.Args.empty()) {
            c.Args = {"@/in.tiff", "@/out.pdf"};
        }
        c.Args.insert(c.Args.begin(), {"--bilevel", "jbig2"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CliJbig2, BadInput, ::testing::ValuesIn(Jbig2Cases()), CaseName);

TEST(PixelLimit, ShownInTheHelp) {
    const CommandResult help = test::Run({PRESSGLINT_CLI, "--help"});
    EXPECT_NE(help.Output.find("--max-pixels N"), std::string::npos) << help.Output;
    EXPECT_NE(help.Output.find("(default 268435456, 16384 x 16384"), std::string::npos);
}

// The limit holds for the one conversion: the process-wide value is restored afterwards,
// after a failure too.
TEST(PixelLimit, AppliesToOneConversionOnly) {
    TempDir dir;
    WriteFileBytes(dir.File("in.tiff"), Bytes(RawTiff({{.Width = 40, .Height = 30}})));
    const std::uint64_t before = TGPBitmap::MaxPixels();
    TConversionOptions options;
    options.OpenAfterCreate = false;
    options.MaxPixels = 1199;
    EXPECT_THROW(ConvertTiffToPdf(dir.File("in.tiff"), dir.File("out.pdf"), options), EGdipError);
    EXPECT_EQ(TGPBitmap::MaxPixels(), before);
    options.MaxPixels = 1200;
    EXPECT_EQ(ConvertTiffToPdf(dir.File("in.tiff"), dir.File("out.pdf"), options).PageCount, 1u);
    EXPECT_EQ(TGPBitmap::MaxPixels(), before);
    EXPECT_TRUE(QpdfCheck(dir.File("out.pdf")));
}

// --skip-damaged: the damaged frame is left out and listed, the other pages are written (their
// outline entries count the pages of the PDF), and the exit status says pages are missing;
// a file with no frame left writes nothing.
TEST(SkipDamaged, LeavesTheDamagedFrameOutAndWritesTheOthers) {
    TempDir dir;
    const std::string in = dir.File("in.tiff"), out = dir.File("out.pdf");
    WriteFileBytes(in, Bytes(RawTiff({{.Width = 40, .Height = 30},
                                      {.Compression = 5, .Data = Noise(64, 3)},
                                      {.Width = 20, .Height = 50}})));
    const CommandResult r =
        test::Run({PRESSGLINT_CLI, "--skip-damaged", "--bookmarks", "--thumbnails", in, out});
    EXPECT_EQ(r.ExitCode, 3) << r.Errors;
    EXPECT_EQ(r.Output, out + "\n");
    // The warning, then the detail as an error shows it: what failed, and at most
    // MaxDetailLines of the decoder's messages.
    EXPECT_EQ(r.Errors.rfind("pressglint: warning: page 2 of " + in +
                                 " is left out: EGdipError: (GDI+ Error) Generic Error\n"
                                 "pressglint: " +
                                 in + ": page 2 cannot be decoded\n",
                             0),
              0u)
        << r.Errors;
    EXPECT_LE(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 2 + 5) << r.Errors;
    // A frame of 60 decoder messages: a few lines and the count of the others, as an error.
    const std::string noisy = dir.File("noisy.tiff");
    WriteFileBytes(noisy,
                   Bytes(RawTiff({{.Width = 40, .Height = 30},
                                  {.Compression = 5, .Data = Noise(64, 3), .UnknownTags = 60},
                                  {.Width = 20, .Height = 50}})));
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "--skip-damaged" : "without");
        std::vector<std::string> args = {PRESSGLINT_CLI, noisy, dir.File("noisy.pdf")};
        if (skip) {
            args.insert(args.begin() + 1, "--skip-damaged");
        }
        const CommandResult n = test::Run(args);
        EXPECT_EQ(n.ExitCode, skip ? 3 : 1);
        EXPECT_EQ(std::count(n.Errors.begin(), n.Errors.end(), '\n'), 2 + 4 + 1) << n.Errors;
        EXPECT_NE(n.Errors.find(" more messages)\n"), std::string::npos) << n.Errors;
        EXPECT_LT(n.Errors.size(), 1200u) << n.Errors;
    }
    std::filesystem::remove(noisy);
    std::filesystem::remove(dir.File("noisy.pdf"));
    ASSERT_TRUE(QpdfCheck(out));
    EXPECT_EQ(PdfPages(out), 2);
    const CommandResult outline = test::Run({"mutool", "show", out, "outline"});
    EXPECT_EQ(outline.Output, "|\t\"Page 1\"\t#page=1&zoom=nan,0,0\n"
                              "|\t\"Page 2\"\t#page=2&zoom=nan,0,0\n");
    const CommandResult info = test::Run({"pdfinfo", "-f", "2", "-l", "2", out});
    EXPECT_NE(info.Output.find("size:  15 x 37.5 pts"), std::string::npos) << info.Output;

    // Without the option the conversion fails as before; with nothing left nothing is written.
    EXPECT_EQ(test::Run({PRESSGLINT_CLI, in, dir.File("strict.pdf")}).ExitCode, 1);
    WriteFileBytes(in, Bytes(RawTiff({{.Compression = 5, .Data = Noise(64, 3)}})));
    const CommandResult none =
        test::Run({PRESSGLINT_CLI, "--skip-damaged", in, dir.File("none.pdf")});
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_NE(none.Errors.find("hold no frame that could be decoded; nothing was written"),
              std::string::npos)
        << none.Errors;
    EXPECT_EQ(DirectoryNames(dir.Path().string()),
              (std::vector<std::string>{"in.tiff", "out.pdf"}));
}

} // namespace
} // namespace pressglint::test
