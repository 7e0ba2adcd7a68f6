#pragma once
// What every example's main() shares: the example's work runs inside RunExample, which reports
// what went wrong on standard error (an engine error as its class and message, any other
// error after the program's name) and gives exit status 1 then; RunOutputExample also takes
// the one argument of an example that only writes a PDF. EncryptionOption reads the options
// with which the examples that show a document encrypt it. Every example takes "--pdfa" too,
// to write its PDF as PDF/A-1b (TakeConformanceOption).

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFCrypt3.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace pressglint::examples {

/// Takes the option "--pdfa" out of the arguments wherever it stands (`argc` and `argv`
/// shrink) and returns the conformance it asks for: pcPDFA1b with it, pcNone without.
inline TzkPDFConformance TakeConformanceOption(int& argc, char** argv) {
    TzkPDFConformance conformance = TzkPDFConformance::pcNone;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--pdfa") == 0) {
            conformance = TzkPDFConformance::pcPDFA1b;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return conformance;
}

/// Runs `work` (which returns the exit status) and returns its status, or 1 when it throws.
template <typename TWork> int RunExample(const char* program, TWork&& work) {
    try {
        return work();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName().c_str(), e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return 1;
}

/// The main() of an example whose one argument is the PDF it writes: RunExample of
/// work(output), or "usage: PROGRAM <output.pdf>" and status 2 for other arguments.
template <typename TWork>
int RunOutputExample(int argc, char** argv, const char* program, TWork&& work) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.pdf>\n", program);
        return 2;
    }
    const std::string output = argv[1];
    return RunExample(program, [&] { return work(output); });
}

/// The encryption options in a usage line.
inline constexpr const char* CEncryptionUsage =
    "[--encrypt 40|128|aes128|aes256] [--user-password TEXT] [--owner-password TEXT] "
    "[--allow LIST]";

/// One encryption option of an example into `settings`: "--encrypt" 40|128|aes128|aes256,
/// "--user-password" and "--owner-password" (a demonstration's passwords; a program for users
/// reads them from a file, as the pressglint command does) and "--allow" with a
/// comma-separated list of UserPermissionNames. False for another key or an unknown value.
inline bool EncryptionOption(const std::string& key, const std::string& value,
                             TzkPDFEncryptionSettings& settings) {
    if (key == "--encrypt") {
        const auto* method =
            std::find_if(EncryptionMethodNames.begin(), EncryptionMethodNames.end(),
                         [&value](const auto& m) { return m.Name == value; });
        if (method == EncryptionMethodNames.end()) {
            return false;
        }
        settings.SetEnabled(true);
        settings.SetLevel(method->Level);
    } else if (key == "--user-password") {
        settings.SetUserPassword(value);
    } else if (key == "--owner-password") {
        settings.SetOwnerPassword(value);
    } else if (key == "--allow") {
        TzkUserPermissions permissions;
        for (std::size_t start = 0; start < value.size();) {
            const std::size_t end = std::min(value.find(',', start), value.size());
            const auto* name = std::find_if(
                UserPermissionNames.begin(), UserPermissionNames.end(),
                [&](const auto& n) { return n.Name == value.substr(start, end - start); });
            if (name == UserPermissionNames.end()) {
                return false;
            }
            permissions.Include(name->Permission);
            start = end + 1;
        }
        settings.SetUserPermissions(permissions);
    } else {
        return false;
    }
    return true;
}

/// The encryption options of argv[first] .. argv[argc - 1], pairs of key and value, into
/// `settings`; false when one is not an encryption option.
inline bool EncryptionOptions(int first, int argc, char** argv,
                              TzkPDFEncryptionSettings& settings) {
    if ((argc - first) % 2 != 0) {
        return false;
    }
    for (int i = first; i + 1 < argc; i += 2) {
        if (!EncryptionOption(argv[i], argv[i + 1], settings)) {
            return false;
        }
    }
    return true;
}

} // namespace pressglint::examples
