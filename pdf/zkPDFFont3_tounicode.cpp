// The ToUnicode map of a CID font: each recorded code to the characters it stands for.

#include "pdf/zkPDFFont3.h"

#include "platform/text/Unicode.h"

namespace pressglint {

namespace {

/// Entries of one bfrange block; readers take at most 100.
constexpr std::size_t CBlockSize = 100;
/// A destination string holds at most 512 bytes: 256 UTF-16 code units.
constexpr std::size_t CMaxUnits = 256;

void AppendHex4(std::string& out, std::uint16_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 12) & 15];
    out += digits[(v >> 8) & 15];
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
}

} // namespace

void TzkPDFFont::GetCMap(TMemoryStream& stream) const {
    // Codes that stand for no character get no entry.
    std::vector<std::size_t> entries;
    for (std::size_t k = 0; k < FCID.size(); ++k) {
        if (!FCodeText[k].empty()) {
            entries.push_back(k);
        }
    }
    // Codes are two bytes (Identity-H / -V): the code space is all of them.
    std::string text = "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
                       "/CIDSystemInfo\r\n<</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\r\n"
                       "/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
                       "1 begincodespacerange\r\n<0000><FFFF>\r\nendcodespacerange\r\n";
    for (std::size_t first = 0; first < entries.size(); first += CBlockSize) {
        const std::size_t count = std::min(CBlockSize, entries.size() - first);
        text += std::to_string(count) + " beginbfrange\r\n";
        for (std::size_t e = first; e < first + count; ++e) {
            const std::size_t k = entries[e];
            text += '<';
            AppendHex4(text, FCID[k]);
            text += "><";
            AppendHex4(text, FCID[k]);
            text += "><";
            // UTF-16 code units: a character beyond U+FFFF is already its surrogate pair
            // (never cut in two where a long cluster is cut to what readers take).
            const std::u16string& units = FCodeText[k];
            std::size_t n = std::min(units.size(), CMaxUnits);
            if (n < units.size() && IsHighSurrogate(units[n - 1])) {
                --n;
            }
            for (std::size_t u = 0; u < n; ++u) {
                AppendHex4(text, units[u]);
            }
            text += ">\r\n";
        }
        text += "endbfrange\r\n";
    }
    text += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend end";
    stream.WriteString(text);
}

} // namespace pressglint
