#pragma once
// Bytes as lowercase hexadecimal, for the security handler's tests that compare keys, hashes
// and cipher text with expected values written as hex.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pressglint::test {

inline std::string Hex(std::string_view bytes) {
    static constexpr char CDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += CDigits[b >> 4];
        out += CDigits[b & 15];
    }
    return out;
}

inline std::string Hex(std::span<const std::uint8_t> bytes) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace pressglint::test
