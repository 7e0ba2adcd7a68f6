#pragma once
/// \file
/// The code tables of the CCITT fax codings (ITU-T T.4, T.6): run-length codes of the
/// modified Huffman coding and the mode codes of the two-dimensional coding. Each code is
/// kept as its bits, most significant first, and its length, ready to be packed.

#include <cstdint>

namespace pressglint {

/// One code word: the low `Length` bits of `Bits`, the first bit of the code most significant.
struct TzkCCITTCode {
    std::uint16_t Bits = 0;
    std::uint8_t Length = 0;

    /// Builds a code from its text of '0' and '1' at compile time.
    consteval TzkCCITTCode(const char* text) {
        for (; *text != '\0'; ++text) {
            if ((*text != '0' && *text != '1') || Length >= 16) {
                throw "a code is a text of up to 16 characters '0' and '1'";
            }
            Bits = static_cast<std::uint16_t>((Bits << 1) | (*text == '1' ? 1 : 0));
            ++Length;
        }
    }
};

/// Terminating codes for white runs of 0 to 63 pixels.
extern const TzkCCITTCode CWhiteCodes[64];
/// Terminating codes for black runs of 0 to 63 pixels.
extern const TzkCCITTCode CBlackCodes[64];
/// Make-up codes for white runs of 64 × index pixels, indexed 1 to 40 (entry 0 is unused);
/// entries 28 to 40 are the extended make-up codes shared by both colours.
extern const TzkCCITTCode CWhiteMakeUpCodes[41];
/// Make-up codes for black runs of 64 × index pixels, indexed 1 to 40 (entry 0 is unused).
extern const TzkCCITTCode CBlackMakeUpCodes[41];

/// The longest run one make-up code covers.
inline constexpr int CMaxMakeUpRun = 2560;

/// Mode codes of the two-dimensional coding.
inline constexpr TzkCCITTCode CPassCode{"0001"};
inline constexpr TzkCCITTCode CHorizontalCode{"001"};
/// Vertical mode codes indexed by a1 - b1 + 3 (VL3, VL2, VL1, V0, VR1, VR2, VR3).
inline constexpr TzkCCITTCode CVerticalCodes[7] = {"0000010", "000010", "010",    "1",
                                                   "011",     "000011", "0000011"};
/// End of line; the end of a facsimile block (T.6) is two of them.
inline constexpr TzkCCITTCode CEndOfLineCode{"000000000001"};

} // namespace pressglint
