// Fuzz target: the whole conversion on arbitrary bytes as an input file, in each mode (the
// first byte picks it; the rest is the file, read as TIFF, JPEG, PNG or BMP by its content). A
// conversion either fails with a Pressglint error, leaving the directory as it was (no PDF, no
// temporary file, an older target intact), or writes a PDF that passes the structural check with
// one page per frame.
#include "app/Conversion.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PdfStructure.h"
#include "platform/imaging/GdiPlus.h"
#include "platform/os/Shell.h"

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

std::string Read(const std::string& path) {
    return fuzz::ReadWholeFile(path).value_or(std::string());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetDocumentOpener([](const std::string&, const std::string&) {
        fuzz::Fail(__FILE__, __LINE__, "a document was handed to the shell");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDir dir;
    if (size == 0) {
        return 0;
    }
    for (const auto& n : Names(dir.Path())) {
        std::remove(dir.File(n).c_str());
    }
    const std::uint8_t control = data[0];
    const std::string source = dir.File("in.tiff"), target = dir.File("out.pdf");
    {
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const bool older = (control & 8) != 0;
    const std::string olderText = "an older file\n";
    if (older) {
        std::ofstream(target, std::ios::binary) << olderText;
    }
    TConversionOptions options;
    options.OpenAfterCreate = false;
    options.Mode = static_cast<TConversionMode>(control % 4);
    options.PageSize = (control & 4) ? TPageSizeRule::psResolution : TPageSizeRule::psPixels;
    options.MaxPixels = std::uint64_t{1} << 18; // one input stays fast
    unsigned frames = 0;
    bool ok = false;
    try {
        frames = ConvertTiffToPdf(source, target, options).PageCount;
        ok = true;
    } catch (const Exception&) {
    }
    std::vector<std::string> names = Names(dir.Path());
    for (const auto& n : names) {
        FUZZ_CHECK(n == "in.tiff" || n == "out.pdf", "a stray file is left: " + n);
    }
    if (ok && frames > 0) {
        const std::string pdf = Read(target);
        const fuzz::TPdfStructure s = fuzz::CheckPdfStructure(pdf);
        FUZZ_CHECK(s.Ok(), s.Error);
        FUZZ_CHECK(s.Pages == static_cast<int>(frames),
                   std::to_string(frames) + " frames, " + std::to_string(s.Pages) + " pages");
        const std::string complaint = fuzz::QpdfComplaint(target);
        FUZZ_CHECK(complaint.empty(), complaint);
    } else if (older) {
        FUZZ_CHECK(Read(target) == olderText, "the older target changed");
    } else {
        FUZZ_CHECK(names.size() == 1, "a failed conversion left a file");
    }
    return 0;
}
