#pragma once
// The text comparison's pages: dense Latin text, the same lines on both sides.

#include <string>
#include <vector>

namespace pressglint::bench {

/// A4 in points, the text's margins, size and line pitch.
inline constexpr double CTextPageWidthPt = 595.28, CTextPageHeightPt = 841.89;
inline constexpr double CTextLeftPt = 40, CTextTopPt = 40, CTextSizePt = 10, CTextPitchPt = 11.5;
inline constexpr int CTextLinesPerPage = 66;
/// The font both sides embed.
inline constexpr char CTextFontFile[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

/// Line `line` of page `page`: about 95 characters of Latin-1 text, different on every line.
inline std::string TextLine(int page, int line) {
    static const char* const words[] = {"lorem",
                                        "ipsum",
                                        "dolor",
                                        "sit",
                                        "amet",
                                        "consectetur",
                                        "adipiscing",
                                        "elit",
                                        "sed",
                                        "do",
                                        "eiusmod",
                                        "tempor",
                                        "incididunt",
                                        "ut",
                                        "labore",
                                        "et",
                                        "dolore",
                                        "magna",
                                        "aliqua",
                                        "enim",
                                        "ad",
                                        "minim",
                                        "veniam",
                                        "quis",
                                        "nostrud",
                                        "exercitation",
                                        "ullamco",
                                        "laboris",
                                        "nisi",
                                        "aliquip",
                                        "ex",
                                        "ea",
                                        "commodo",
                                        "consequat",
                                        "caf\xE9",
                                        "na\xEFve",
                                        "r\xE9sum\xE9",
                                        "\xFC"
                                        "ber",
                                        "Stra\xDF"
                                        "e",
                                        "ni\xF1o"};
    constexpr int count = sizeof words / sizeof words[0];
    std::string s;
    unsigned seed = static_cast<unsigned>(page * 7919 + line * 104729 + 1);
    while (s.size() < 95) {
        seed = seed * 1103515245u + 12345u;
        if (!s.empty()) {
            s += seed % 11 == 0 ? ", " : " ";
        }
        s += words[(seed >> 16) % count];
    }
    return s;
}

} // namespace pressglint::bench
