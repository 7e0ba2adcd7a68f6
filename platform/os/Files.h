#pragma once
/// \file
/// File helpers: existence, deletion, private temporary files and atomic replacement.

#include <string>

namespace pressglint {

bool FileExists(const std::string& path);
/// Deletes `path` when it exists; returns true when it is gone afterwards.
bool DeleteFile(const std::string& path);
/// Creates a new, empty file with a unique name next to `target` (same directory, so it can
/// be renamed over it), exclusively (O_EXCL, mode 0666 & ~umask); returns its path.
std::string CreateSiblingTempFile(const std::string& target);
/// Renames `from` over `to` atomically; raises EStreamError on failure.
void ReplaceFile(const std::string& from, const std::string& to);

} // namespace pressglint
