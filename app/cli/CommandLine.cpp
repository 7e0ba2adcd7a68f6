#include "app/cli/CommandLine.h"

#include "app/Navigation.h"
#include "pdf/zkCstPDFEng.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <filesystem>

namespace pressglint::cli {

namespace {

TOption TextOption(const std::string& name, std::u16string TConversionOptions::*field,
                   const std::string& help) {
    return {name, 0, "TEXT", help, [name, field](TCommandLine& line, const std::string& v) {
                line.Conversion.*field = Utf8ToUtf16(v, "--" + name);
            }};
}

const TOption* FindLong(const std::string& name) {
    for (const TOption& o : CommandLineOptions()) {
        if (o.Name == name) {
            return &o;
        }
    }
    return nullptr;
}

const TOption* FindShort(char c) {
    for (const TOption& o : CommandLineOptions()) {
        if (o.Short != 0 && o.Short == c) {
            return &o;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<TOption>& CommandLineOptions() {
    static const std::vector<TOption> common = {
        {"help", 'h', "", "show this help and exit",
         [](TCommandLine& line, const std::string&) { line.Help = true; }},
        {"version", 'V', "", "show the version and exit",
         [](TCommandLine& line, const std::string&) { line.Version = true; }},
        {"quiet", 'q', "", "print nothing on success (no progress bar, no file name)",
         [](TCommandLine& line, const std::string&) { line.Quiet = true; }},
        {"output", 'o', "FILE",
         "put the pages of every INPUT, in the order given, into the one PDF FILE ('-': "
         "standard output); if any input fails, nothing is written",
         [](TCommandLine& line, const std::string& v) {
             if (v.empty()) {
                 throw EUsageError("the output file name is empty");
             }
             line.Output = v;
             line.Kind = TRunKind::rkCombined;
         }},
        {"outdir", 0, "DIR",
         "write one PDF per input file into DIR (made when missing), named after the input; "
         "a failing input does not stop the others",
         [](TCommandLine& line, const std::string& v) {
             if (v.empty()) {
                 throw EUsageError("the output directory name is empty");
             }
             line.OutDir = v;
         }},
        {"jobs", 'j', "N",
         "with --outdir: convert N inputs at once; with --ocr: recognise N pages at once "
         "(default: the number of CPUs)",
         [](TCommandLine& line, const std::string& v) {
             line.Jobs = ParseWhole<unsigned>(v, "--jobs", 1, MaxJobs);
         }},
        {"skip-damaged", 0, "",
         "leave out the frames that cannot be decoded (each is listed on stderr) and write the "
         "other pages; the exit status is then 3",
         [](TCommandLine& line, const std::string&) { line.Conversion.SkipDamaged = true; }},
        {"page-size", 0, "dpi|pixels",
         "page size from the TIFF's resolution (dpi, the default; frames without a usable "
         "resolution are taken at 96 dpi) or one pixel = 1/96 inch (pixels)",
         [](TCommandLine& line, const std::string& v) {
             if (v == "dpi") {
                 line.Conversion.PageSize = TPageSizeRule::psResolution;
             } else if (v == "pixels") {
                 line.Conversion.PageSize = TPageSizeRule::psPixels;
             } else {
                 throw EUsageError("--page-size is 'dpi' or 'pixels', not '" + v + "'");
             }
         }},
        {"mode", 0, "jpeg|lossless|auto",
         "how pages are stored: jpeg (every frame encoded once as JPEG at --quality, gray and "
         "black-and-white frames as gray JPEGs), lossless (every frame exact: two-colour frames as "
         "Group 4 fax data, the rest Flate-compressed) or auto (the default: nothing lost that "
         "the file holds; frames stored as JPEG keep their JPEG data). JPEG files keep their "
         "data in every mode",
         [](TCommandLine& line, const std::string& v) {
             if (v == "jpeg") {
                 line.Conversion.Mode = TConversionMode::cmJPEGOnce;
             } else if (v == "lossless") {
                 line.Conversion.Mode = TConversionMode::cmLossless;
             } else if (v == "auto") {
                 line.Conversion.Mode = TConversionMode::cmAuto;
             } else {
                 throw EUsageError("--mode is 'jpeg', 'lossless' or 'auto', not '" + v + "'");
             }
         }},
        {"bilevel", 0, "g4|jbig2",
         "how lossless and auto store two-colour frames: g4 (the default: their Group 4 data "
         "as it is where every reader takes it, else coded as Group 4) or jbig2 (every "
         "two-colour frame, palette frames included, coded as lossless JBIG2, about a third "
         "smaller)",
         [](TCommandLine& line, const std::string& v) {
             if (v == "g4") {
                 line.Conversion.Bilevel = TzkBilevelCoding::bcGroup4;
             } else if (v == "jbig2") {
                 line.Conversion.Bilevel = TzkBilevelCoding::bcJBIG2;
             } else {
                 throw EUsageError("--bilevel is 'g4' or 'jbig2', not '" + v + "'");
             }
         }},
        {"max-pixels", 0, "N",
         "refuse frames of more than N pixels before decoding them (default " +
             std::to_string(DefaultMaxPixels) + ", 16384 x 16384; at most " +
             std::to_string(MaxMaxPixels) + "); decoding takes about 3 bytes a pixel",
         [](TCommandLine& line, const std::string& v) {
             line.Conversion.MaxPixels =
                 ParseWhole<std::uint64_t>(v, "--max-pixels", 1, MaxMaxPixels);
         }},
        {"quality", 0, "N", "quality 1-100 of the pages stored as JPEG (default 100)",
         [](TCommandLine& line, const std::string& v) {
             line.Conversion.JPEGQuality = ParseWhole<int>(v, "--quality", 1, 100);
         }},
        TextOption("title", &TConversionOptions::Title, "document title"),
        TextOption("author", &TConversionOptions::Author, "document author"),
        TextOption("subject", &TConversionOptions::Subject, "document subject"),
        TextOption("keywords", &TConversionOptions::Keywords, "document keywords"),
        TextOption("creator", &TConversionOptions::Creator, "creating application"),
        {"open", 0, "", "open the finished PDF with the desktop's viewer",
         [](TCommandLine& line, const std::string&) { line.Conversion.OpenAfterCreate = true; }},
        {"bookmarks", 0, "", "an outline entry for every page (\"Page 1\", \"Page 2\", ...)",
         [](TCommandLine& line, const std::string&) { line.Bookmarks = true; }},
        {"thumbnails", 0, "", "a thumbnail image of every page, 1/8 of the frame's size",
         [](TCommandLine& line, const std::string&) { line.Thumbnails = true; }},
        {"pdfa", 0, "",
         "write archival PDF/A-1b: XMP metadata, the sRGB output intent, every font "
         "embedded; cannot be used with --encrypt",
         [](TCommandLine& line, const std::string&) { line.Conversion.Archival = true; }},
    };
    static const std::vector<TOption> options = [] {
        std::vector<TOption> all = common;
        const std::vector<TOption> ocr = OcrOptions();
        all.insert(all.end(), ocr.begin(), ocr.end());
        const std::vector<TOption> security = EncryptionOptions();
        all.insert(all.end(), security.begin(), security.end());
        return all;
    }();
    return options;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    line.Conversion.PageSize = TPageSizeRule::psResolution;
    line.Conversion.Mode = TConversionMode::cmAuto;
    line.Conversion.OpenAfterCreate = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const TOption* option = nullptr;
        std::string shown = arg;
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
            shown = "--" + name;
            option = FindLong(name);
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        } else if (arg.size() == 2) {
            option = FindShort(arg[1]);
        }
        if (option == nullptr) {
            throw EUsageError("unknown option '" + shown + "'");
        }
        if (option->Argument.empty()) {
            if (hasValue) {
                throw EUsageError("option '" + shown + "' takes no value");
            }
        } else if (!hasValue) {
            if (i + 1 >= args.size()) {
                throw EUsageError("option '" + shown + "' needs a value (" + option->Argument +
                                  ")");
            }
            value = args[++i];
        }
        option->Apply(line, value);
    }
    if (line.Help || line.Version) {
        return line;
    }
    if (operands.empty()) {
        throw EUsageError("no input file");
    }
    // In INPUT [OUTPUT] the second '-' is standard output.
    const auto stdinUses = line.OutDir.empty() && line.Kind != TRunKind::rkCombined
                               ? std::count(operands.begin(), operands.begin() + 1, "-")
                               : std::count(operands.begin(), operands.end(), "-");
    if (stdinUses > 1) {
        throw EUsageError("standard input ('-') can be read only once");
    }
    if (!line.OutDir.empty()) {
        if (line.Kind == TRunKind::rkCombined) {
            throw EUsageError("-o and --outdir cannot be used together");
        }
        if (std::count(operands.begin(), operands.end(), "-") > 0) {
            throw EUsageError("--outdir needs file names to name its PDFs, not '-'");
        }
        line.Kind = TRunKind::rkOutDir;
        line.Inputs = operands;
    } else if (line.Kind == TRunKind::rkCombined) {
        line.Inputs = operands;
    } else {
        if (operands.size() > 2) {
            throw EUsageError("too many file names (expected INPUT [OUTPUT]; -o OUTPUT or --outdir "
                              "DIR take many inputs)");
        }
        line.Inputs = {operands[0]};
        line.Output = operands.size() == 2 ? operands[1] : DefaultOutputFor(operands[0]);
        if (line.Output.empty()) {
            throw EUsageError("the output file name is empty");
        }
    }
    if (std::count(line.Inputs.begin(), line.Inputs.end(), "-") > 0 &&
        (line.Encryption.OwnerPasswordFile == "-" || line.Encryption.UserPasswordFile == "-")) {
        throw EUsageError("standard input cannot be both an input and a password file");
    }
    if (line.Jobs != 0 && line.Kind != TRunKind::rkOutDir && line.Conversion.OcrLanguages.empty()) {
        throw EUsageError("--jobs needs --outdir or --ocr");
    }
    if (line.Conversion.Archival && line.Encryption.Enabled) {
        throw EUsageError("--pdfa and --encrypt cannot be used together: PDF/A-1b forbids "
                          "encryption");
    }
    ApplyOcr(line);
    ApplyEncryption(line);
    AddNavigation(line.Conversion, line.Bookmarks, line.Thumbnails);
    return line;
}

std::string DefaultOutputFor(const std::string& input) {
    if (input == "-") {
        return "-";
    }
    std::string name = input;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        return name + ".pdf";
    }
    std::filesystem::path p(name);
    p.replace_extension(".pdf");
    return p.string();
}

std::string ProducerText() {
    std::string text;
    for (const char16_t* c = CPDFProducer; *c != 0; ++c) {
        text += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    return text;
}

namespace {

/// `text` wrapped to lines of at most `width` characters, each after `indent` spaces; the
/// first line's indent is left to the caller.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        if (column > indent && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

} // namespace

std::string HelpText() {
    constexpr std::size_t width = 79, column = 26;
    std::string text = "Usage: pressglint [options] INPUT [OUTPUT]\n"
                       "       pressglint [options] INPUT... -o OUTPUT\n"
                       "       pressglint [options] --outdir DIR INPUT...\n" +
                       Wrap("Converts image files into PDF files with one page per frame. An "
                            "INPUT is a TIFF (every frame), JPEG, PNG or BMP file, told by its "
                            "content; a directory stands for its image files in name order; "
                            "'-' reads standard input. OUTPUT defaults to INPUT with the "
                            "extension .pdf; an OUTPUT that does not end in .pdf gets .pdf "
                            "appended; '-' writes standard output. On success the name of each "
                            "PDF is printed; a progress bar is shown on stderr when it is a "
                            "terminal.",
                            0, width) +
                       "\n\nOptions:\n";
    for (const TOption& o : CommandLineOptions()) {
        std::string left = "  ";
        left += o.Short != 0 ? std::string("-") + o.Short + ", " : "    ";
        left += "--" + o.Name;
        if (!o.Argument.empty()) {
            left += " " + o.Argument;
        }
        if (left.size() < column) {
            left.resize(column, ' ');
        } else {
            left += "\n" + std::string(column, ' ');
        }
        text += left + Wrap(o.Help, column, width) + "\n";
    }
    text += "\n" +
            Wrap("Exit status: 0 on success, 1 when a conversion fails (with --outdir: "
                 "when any input failed), 2 on a usage error (with --outdir: two inputs "
                 "that would give one output name, refused before any work), 3 when "
                 "--skip-damaged "
                 "left pages out and everything else was written.",
                 0, width) +
            "\n";
    return text;
}

std::u16string Utf8ToUtf16(const std::string& text, const std::string& what) {
    auto wide = pressglint::Utf8ToUtf16(text);
    if (!wide) {
        throw EUsageError(what + " is not valid UTF-8");
    }
    return std::move(*wide);
}

std::string TerminalText(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char byte) {
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) {
                escape(lead);
            } else {
                out += lead == '\\' ? "\\\\" : std::string(1, static_cast<char>(lead));
            }
            ++i;
            continue;
        }
        // A well-formed sequence other than a C1 control is kept; else its first byte is
        // escaped and the next one looked at.
        std::size_t end = i;
        const std::optional<char32_t> cp = NextUtf8CodePoint(text, end);
        if (!cp || *cp <= 0x9F) {
            escape(lead);
            ++i;
            continue;
        }
        out.append(text, i, end - i);
        i = end;
    }
    return out;
}

} // namespace pressglint::cli
