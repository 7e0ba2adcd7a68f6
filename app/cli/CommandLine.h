#pragma once
/// \file
/// The command line of pressglint: `pressglint [options] INPUT [OUTPUT]`,
/// `pressglint [options] INPUT... -o OUTPUT` and `pressglint [options] --outdir DIR INPUT...`.
/// Options live in one table (CommandLineOptions); an option is one row with its name, its
/// argument, its help text and what it sets.

#include "app/Conversion.h"
#include "pdf/zkPDFCrypt3.h"

#include <charconv>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace pressglint::cli {

/// A mistake on the command line (exit status 2).
PRESSGLINT_DECLARE_ERROR(EUsageError, Exception);

/// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
/// --skip-damaged left pages out; everything else was written.
inline constexpr int ExitPagesMissing = 3;

/// What a command line asks for.
enum class TRunKind {
    rkSingle,   ///< INPUT [OUTPUT]: one input (a directory gives its files) into one PDF
    rkCombined, ///< INPUT... -o OUTPUT: all inputs into one PDF
    rkOutDir,   ///< --outdir DIR INPUT...: one PDF per input file
};

/// The security options as given; ParseCommandLine turns them into the engine's encryption
/// settings once all options are read.
struct TEncryptionRequest {
    bool Enabled = false;
    TzkPDFEncryptionLevel Level = TzkPDFEncryptionLevel::el128bit;
    std::string OwnerPasswordFile; ///< empty: none given; "-": standard input
    std::string UserPasswordFile;
    bool PermissionsGiven = false;
    TzkUserPermissions Permissions; ///< the --allow names, collected
};

/// Everything the command line sets.
struct TCommandLine {
    TConversionOptions Conversion;
    TEncryptionRequest Encryption;
    TRunKind Kind = TRunKind::rkSingle;
    /// The inputs as given ("-": standard input; directories are expanded later).
    std::vector<std::string> Inputs;
    /// The PDF ("-": standard output). Defaults to the input with its extension replaced by
    /// ".pdf" (standard output for standard input).
    std::string Output;
    std::string OutDir; ///< with --outdir
    unsigned Jobs = 0;  ///< --jobs; 0: the number of CPUs
    bool Quiet = false;
    /// An outline entry "Page N" for every page.
    bool Bookmarks = false;
    /// A thumbnail of every page (1/8 of its frame).
    bool Thumbnails = false;
    bool Help = false;
    bool Version = false;
    /// --sidecar: the file of the recognised text ("-": standard output; "." with --outdir).
    std::string Sidecar;
};

/// One option. `Argument` names the option's value in the help ("N"); empty for a flag.
/// `Apply` receives the value (empty for a flag) and raises EUsageError for a bad one.
struct TOption {
    std::string Name; ///< long name without "--"
    char Short = 0;   ///< one-letter form, 0 for none
    std::string Argument;
    std::string Help;
    std::function<void(TCommandLine& line, const std::string& value)> Apply;
};

/// `value`, the argument of `option` ("--jobs"), as a whole number from `lo` to `hi`: decimal
/// digits (after a minus sign for a signed T) and nothing else, leading zeros allowed. Raises
/// EUsageError "OPTION needs a whole number from LO to HI, not 'VALUE'" for anything else,
/// a number beyond T among them. Every option that takes a number parses it with this.
template <typename T>
T ParseWhole(const std::string& value, const std::string& option, T lo, T hi) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    T n = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, n);
    if (value.empty() || ec != std::errc() || ptr != end || n < lo || n > hi) {
        throw EUsageError(option + " needs a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", not '" + value + "'");
    }
    return n;
}

/// The rows of the security options (--encrypt, the password files, --allow).
std::vector<TOption> EncryptionOptions();

/// Checks the security options of `line` and, when encryption is asked for, reads the
/// password files (the first line of each; "-" is standard input) and makes the engine
/// encrypt. Raises EUsageError; a message names a password file, never its content.
void ApplyEncryption(TCommandLine& line);
/// The one warning line that an RC4 method (--encrypt 40 or 128) gets, or "" (AES, no
/// encryption, --quiet).
std::string EncryptionWarning(const TCommandLine& line);

/// The first line of password file `file` ("-": standard input), without its line end.
/// At most MaxPasswordFileLine bytes; EUsageError when it cannot be read or is longer.
std::string ReadPasswordFile(const std::string& file);
inline constexpr std::size_t MaxPasswordFileLine = 1024;

/// The rows of the text recognition options (--ocr, --sidecar).
std::vector<TOption> OcrOptions();

/// Checks the text recognition options of `line` against the others and sets the pages
/// recognised at once. Raises EUsageError.
void ApplyOcr(TCommandLine& line);

/// The largest --jobs taken.
inline constexpr unsigned MaxJobs = 256;

/// The option table, in the order the help lists it.
const std::vector<TOption>& CommandLineOptions();

/// Parses the arguments after the program name. "--name=value" and "--name value" both
/// work; "--" ends the options. Raises EUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The default output for `input`: its extension (if any) replaced by ".pdf" (a directory's
/// name with ".pdf" appended); "-" (standard output) for standard input.
std::string DefaultOutputFor(const std::string& input);

/// The PDF text of the producer entry every PDF carries (for --version).
std::string ProducerText();

/// The text of --help.
std::string HelpText();

/// `text` made safe to print on a terminal: control characters (C0, DEL, C1) and bytes that
/// are not well-formed UTF-8 become "\\xHH" escapes (a backslash is doubled), so text taken
/// from a file or a file name cannot move the cursor or start an escape sequence.
std::string TerminalText(const std::string& text);

/// Strict UTF-8 to UTF-16; raises EUsageError naming `what` for malformed input.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& what);

} // namespace pressglint::cli
