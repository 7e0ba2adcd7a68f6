#pragma once
// UTF-8 and UTF-16 conversions of the engine's own sources.

#include <string>
#include <string_view>

namespace pressglint {

/// Decodes UTF-8 into UTF-16; returns false (and `out` is unspecified) for bytes that are not
/// valid UTF-8.
bool Utf8ToWide(std::string_view bytes, std::u16string& out);
/// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
} // namespace pressglint
