#pragma once
/// \file
/// Opening a finished document with the desktop's registered program. The opener is
/// injectable so tests never launch a viewer.

#include <functional>
#include <string>

namespace pressglint {

/// Signature of an opener: gets the file path and the verb ("Open").
using TDocumentOpener = std::function<void(const std::string& path, const std::string& verb)>;

/// Opens `path` with the registered program (xdg-open run with an argument vector, never a
/// shell, detached). Failure is silent.
void ShellExecuteOpen(const std::string& path, const std::string& verb = "Open");

/// The opener used by the engine; the default calls ShellExecuteOpen.
TDocumentOpener& DocumentOpener();
void SetDocumentOpener(TDocumentOpener opener);

} // namespace pressglint
