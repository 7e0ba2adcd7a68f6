#pragma once
/// \file
/// The command line of pressglint: `pressglint [options] INPUT [OUTPUT]`. Options live in
/// one table (CommandLineOptions); an option is one row with its name, its argument, its
/// help text and what it sets.

#include "app/Conversion.h"

#include <functional>
#include <string>
#include <vector>

namespace pressglint::cli {

/// A mistake on the command line (exit status 2).
PRESSGLINT_DECLARE_ERROR(EUsageError, Exception);

/// Everything the command line sets.
struct TCommandLine {
    TConversionOptions Conversion;
    std::string Input;
    std::string Output; ///< empty: the input with its extension replaced by ".pdf"
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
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

/// The option table, in the order the help lists it.
const std::vector<TOption>& CommandLineOptions();

/// Parses the arguments after the program name. "--name=value" and "--name value" both
/// work; "--" ends the options. Raises EUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The default output for `input`: its extension (if any) replaced by ".pdf".
std::string DefaultOutputFor(const std::string& input);

/// The text of --help.
std::string HelpText();

/// Strict UTF-8 to UTF-16; raises EUsageError naming `what` for malformed input.
std::u16string Utf8ToUtf16(const std::string& text, const std::string& what);

} // namespace pressglint::cli
