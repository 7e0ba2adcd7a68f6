// TzkCustomDocumentEngine: the output target (FileName, UserStream, CreateFile and the files
// created for a document).
#include "engine/zkCstDocEng.h"

#include "platform/os/Files.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pressglint {

namespace {

std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

/// Why `name` cannot be created or replaced as a regular file (it names a directory or
/// something else that is no file, or an existing file may not be written); empty when it
/// can.
std::string CannotReplace(const std::string& name) {
    if (name.empty()) {
        return "no file name";
    }
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return name + ": " + ec.message();
    }
    if (!std::filesystem::exists(status)) {
        return {};
    }
    if (std::filesystem::is_directory(status)) {
        return name + ": " + std::strerror(EISDIR);
    }
    if (!std::filesystem::is_regular_file(status)) {
        return name + ": not a regular file";
    }
    if (access(name.c_str(), W_OK) != 0) {
        return name + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace

void TzkCustomDocumentEngine::SetFileName(const std::string& name) {
    if (FIsDocumentStarted) {
        return;
    }
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos &&
        UpperAscii(name.substr(dot)) == "." + UpperAscii(FFileExtension)) {
        FFileName = name.substr(0, dot);
    } else {
        FFileName = name;
    }
}

void TzkCustomDocumentEngine::SetUserStream(TStream* s) {
    if (!FIsDocumentStarted) {
        FUserStream = s;
    }
}

std::unique_ptr<TFileStream> TzkCustomDocumentEngine::CreateFile(const std::string& name) {
    std::string temp;
    std::string reason;
    try {
        reason = FIsDocumentStarted ? CannotReplace(name) : "no document is started";
        if (!reason.empty()) {
            throw EFileCreateError(reason);
        }
        temp = CreateSiblingTempFile(name);
        // A file that replaces an existing one keeps that file's permissions, from the
        // first byte written.
        std::error_code ec;
        const auto existing = std::filesystem::status(name, ec);
        if (!ec && std::filesystem::exists(existing)) {
            std::filesystem::permissions(temp, existing.permissions(), ec);
        }
        auto stream = std::make_unique<TFileStream>(temp, TFileMode::fmCreate);
        FCreatedFiles.push_back(TzkCreatedFile{name, temp, false});
        return stream;
    } catch (const std::exception& e) {
        if (reason.empty()) {
            const auto* own = dynamic_cast<const Exception*>(&e);
            reason = own != nullptr ? own->Message() : e.what();
        }
    } catch (...) {
        reason = name + ": unknown error";
    }
    if (!temp.empty()) {
        DeleteFile(temp);
    }
    FEngineStatus = TzkEngineStatus::esError;
    if (FIsDocumentStarted) {
        CancelDocument();
    }
    throw EFileCreateError(reason);
}

void TzkCustomDocumentEngine::CancelCreate() {
    if (FBusy > 0) {
        // Called back from a page or document event: the document is abandoned once the
        // call that is running has come back to a safe point.
        FAbortCreation = true;
        return;
    }
    CancelDocument();
}

void TzkCustomDocumentEngine::CancelDocument() {
    if (!FIsDocumentStarted) {
        return;
    }
    try {
        CancelOutput();
    } catch (...) {
        // Cleanup goes on; the error that led here is the one the caller sees.
    }
    DeleteCreatedFiles(false);
    Finalise();
}

std::vector<std::string> TzkCustomDocumentEngine::EngineFileNames() const {
    std::vector<std::string> names;
    names.reserve(FCreatedFiles.size());
    for (const TzkCreatedFile& f : FCreatedFiles) {
        names.push_back(f.Name);
    }
    return names;
}

void TzkCustomDocumentEngine::CommitFiles() {
    for (TzkCreatedFile& f : FCreatedFiles) {
        if (!f.Committed) {
            // The file being replaced keeps a second name until the document is finalised.
            // Without hard links (some file systems) there is no backup, and an abort after
            // this point leaves no file at the name.
            std::error_code ec;
            if (std::filesystem::is_regular_file(f.Name, ec)) {
                try {
                    std::string backup = CreateSiblingTempFile(f.Name);
                    DeleteFile(backup);
                    std::filesystem::create_hard_link(f.Name, backup, ec);
                    if (!ec) {
                        f.Backup = std::move(backup);
                    }
                } catch (const Exception&) {
                    // No backup: the commit goes on without one.
                }
            }
            ReplaceFile(f.TempName, f.Name);
            f.Committed = true;
        }
    }
}

void TzkCustomDocumentEngine::DropBackups() noexcept {
    for (TzkCreatedFile& f : FCreatedFiles) {
        if (!f.Backup.empty()) {
            try {
                DeleteFile(f.Backup);
            } catch (...) {
                // A backup that cannot be deleted stays; nothing more can be done here.
            }
            f.Backup.clear();
        }
    }
}

void TzkCustomDocumentEngine::DeleteCreatedFiles(bool includeCommitted) noexcept {
    for (const TzkCreatedFile& f : FCreatedFiles) {
        try {
            if (!f.Committed) {
                DeleteFile(f.TempName);
            } else if (includeCommitted && !f.Backup.empty()) {
                ReplaceFile(f.Backup, f.Name); // the file the document replaced comes back
            } else if (includeCommitted) {
                DeleteFile(f.Name);
            }
        } catch (...) {
            // A file that cannot be deleted stays; nothing more can be done about it here.
        }
    }
}

} // namespace pressglint
