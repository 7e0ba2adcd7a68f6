// The security options of the pressglint command: --encrypt and its methods, the password
// files and --allow. Passwords come from files or standard input only, never from the command line,
// where every user of the machine could read them; no message shows one.
#include "app/cli/CommandLine.h"

#include "pdf/zkPDFEng.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace pressglint::cli {

namespace {

std::string NameList() {
    std::string list;
    for (const auto& [name, permission] : UserPermissionNames) {
        list += std::string(name) + ", ";
    }
    return list + "all, none";
}

void AddPermissions(TCommandLine& line, const std::string& value) {
    line.Encryption.PermissionsGiven = true;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string name = value.substr(start, end - start);
        start = end + 1;
        if (name == "all") {
            line.Encryption.Permissions = AllUserPermissions;
            continue;
        }
        if (name == "none") {
            continue;
        }
        bool known = false;
        for (const auto& [candidate, permission] : UserPermissionNames) {
            if (candidate == name) {
                line.Encryption.Permissions.Include(permission);
                known = true;
            }
        }
        if (!known) {
            throw EUsageError("--allow knows " + NameList() + ", not '" + name + "'");
        }
    }
}

/// The password of `file`, refused here, before any input is read, when the method cannot
/// take it (AES-256: SASLprep, 127 bytes).
std::string ReadPassword(const std::string& file, TzkPDFEncryptionLevel level, const char* option) {
    std::string password = ReadPasswordFile(file);
    try {
        (void)PreparePassword(password, level);
    } catch (const EPDFPasswordError& e) {
        throw EUsageError(std::string(option) + ": " + e.Message());
    }
    return password;
}

/// Reads up to `limit` bytes of `in`, stopping after the first LF.
std::string ReadLine(std::FILE* in, std::size_t limit) {
    std::string line;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        line += static_cast<char>(c);
        if (c == '\n' || line.size() >= limit) {
            break;
        }
    }
    return line;
}

} // namespace

std::vector<TOption> EncryptionOptions() {
    return {
        {"encrypt", 0, "40|128|aes128|aes256",
         "encrypt the PDF: aes256 (AES-256, recommended), aes128 (AES-128), or the weak RC4 "
         "with 40-bit or 128-bit keys for very old readers",
         [](TCommandLine& line, const std::string& v) {
             const auto method =
                 std::find_if(EncryptionMethodNames.begin(), EncryptionMethodNames.end(),
                              [&v](const auto& m) { return m.Name == v; });
             if (method == EncryptionMethodNames.end()) {
                 throw EUsageError("--encrypt is '40', '128', 'aes128' or 'aes256', not '" + v +
                                   "'");
             }
             line.Encryption.Level = method->Level;
             line.Encryption.Enabled = true;
         }},
        {"owner-password-file", 0, "FILE",
         "with --encrypt: the owner password is the first line of FILE ('-': standard "
         "input); RC4 and aes128 use its first 32 bytes, aes256 takes UTF-8 of up to 127 "
         "bytes. Without it, the user password is also the owner password",
         [](TCommandLine& line, const std::string& v) { line.Encryption.OwnerPasswordFile = v; }},
        {"user-password-file", 0, "FILE",
         "with --encrypt: the password needed to open the PDF is the first line of FILE "
         "('-': standard input). Without it, the PDF opens without a password",
         [](TCommandLine& line, const std::string& v) { line.Encryption.UserPasswordFile = v; }},
        {"allow", 0, "LIST",
         "with --encrypt: what a user who opens the PDF with the user password may do, a "
         "comma-separated list of " +
             NameList() + " (may be repeated; default all)",
         AddPermissions},
    };
}

std::string ReadPasswordFile(const std::string& file) {
    const bool fromStdin = file == "-";
    const std::string what = fromStdin ? "standard input" : "password file '" + file + "'";
    std::FILE* in = fromStdin ? stdin : std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        throw EUsageError("cannot open the " + what);
    }
    std::string line = ReadLine(in, MaxPasswordFileLine + 2);
    const bool failed = std::ferror(in) != 0;
    if (!fromStdin) {
        std::fclose(in);
    }
    if (failed) {
        throw EUsageError("cannot read the " + what);
    }
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    if (line.size() > MaxPasswordFileLine) {
        throw EUsageError("the first line of the " + what + " is longer than " +
                          std::to_string(MaxPasswordFileLine) + " bytes");
    }
    return line;
}

void ApplyEncryption(TCommandLine& line) {
    const TEncryptionRequest& request = line.Encryption;
    if (!request.Enabled) {
        for (const auto& [given, name] :
             {std::pair{!request.OwnerPasswordFile.empty(), "--owner-password-file"},
              std::pair{!request.UserPasswordFile.empty(), "--user-password-file"},
              std::pair{request.PermissionsGiven, "--allow"}}) {
            if (given) {
                throw EUsageError(std::string(name) + " needs --encrypt");
            }
        }
        return;
    }
    if (request.OwnerPasswordFile == "-" && request.UserPasswordFile == "-") {
        throw EUsageError("only one of the password files can be standard input");
    }
    TzkPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(request.Level);
    if (!request.OwnerPasswordFile.empty()) {
        settings.SetOwnerPassword(
            ReadPassword(request.OwnerPasswordFile, request.Level, "--owner-password-file"));
    }
    if (!request.UserPasswordFile.empty()) {
        settings.SetUserPassword(
            ReadPassword(request.UserPasswordFile, request.Level, "--user-password-file"));
    }
    if (request.PermissionsGiven) {
        settings.SetUserPermissions(request.Permissions);
    }
    auto before = std::move(line.Conversion.ConfigureEngine);
    line.Conversion.ConfigureEngine = [before = std::move(before), settings](TzkPDFEngine& engine) {
        if (before) {
            before(engine);
        }
        engine.Encryption().Assign(settings);
    };
}

std::string EncryptionWarning(const TCommandLine& line) {
    if (!line.Encryption.Enabled || IsAESLevel(line.Encryption.Level) || line.Quiet) {
        return {};
    }
    return "RC4 encryption is weak and easily broken; use --encrypt aes256 unless the PDF "
           "must open in very old readers";
}

} // namespace pressglint::cli
