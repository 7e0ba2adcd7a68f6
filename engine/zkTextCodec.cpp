#include "engine/zkTextCodec.h"

#include "platform/Narrow.h"

#include <unicode/ustring.h>

namespace pressglint {

bool Utf8ToWide(std::string_view bytes, std::u16string& out) {
    out.clear();
    if (bytes.empty()) {
        return true;
    }
    // UTF-8 never needs more UTF-16 units than it has bytes.
    out.resize(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(out.data(), narrow<int32_t>(out.size()), &length, bytes.data(),
                  narrow<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    out.resize(text.size() * 3);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), narrow<int32_t>(out.size()), &length, text.data(),
                       narrow<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

} // namespace pressglint
