#pragma once
/// \file
/// Helpers shared by the fuzz targets: a scratch file for APIs that read paths, and a check
/// that fails loudly (abort, so libFuzzer and the replay driver both record the input).

#include <cstddef>
#include <cstdint>
#include <string>

namespace pressglint::fuzz {

/// A private file under $TMPDIR (or /tmp), created on first use and removed at exit. Each
/// Write replaces its whole content.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size);
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

/// A private directory under $TMPDIR (or /tmp), removed with its files at exit.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

/// Prints `what` with the source position and aborts.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

} // namespace pressglint::fuzz

/// Aborts with a message when `cond` does not hold (kept in release builds).
#define FUZZ_CHECK(cond, what)                                                                     \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ::pressglint::fuzz::Fail(__FILE__, __LINE__, std::string(#cond " : ") + (what));       \
        }                                                                                          \
    } while (false)
