#include "support/IccProfile.h"

#include <cmath>

namespace pressglint::test {

std::vector<std::uint8_t> IccProfileOf(const std::string& space) {
    std::vector<std::uint8_t> p(128, 0);
    const auto put32 = [&p](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
    };
    const auto tag4 = [](const char* s) {
        return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
               std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
    };
    put32(8, 0x02100000);
    put32(12, tag4("mntr"));
    put32(16, tag4(space.c_str()));
    put32(20, tag4("XYZ "));
    put32(36, tag4("acsp"));
    put32(68, 0x0000F6D6), put32(72, 0x00010000), put32(76, 0x0000D32D); // D50
    struct TTag {
        const char* Sig;
        std::vector<std::uint8_t> Data;
    };
    const auto xyz = [&](double X, double Y, double Z) {
        std::vector<std::uint8_t> d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
        for (double v : {X, Y, Z}) {
            const auto f = static_cast<std::uint32_t>(std::lround(v * 65536));
            for (int i = 0; i < 4; ++i) {
                d.push_back(static_cast<std::uint8_t>(f >> (24 - 8 * i)));
            }
        }
        return d;
    };
    const std::vector<std::uint8_t> curve = {'c', 'u', 'r', 'v', 0,    0,    0, 0,
                                             0,   0,   0,   1,   0x01, 0xCD, 0, 0};
    std::vector<TTag> tags = {{"wtpt", xyz(0.9642, 1.0, 0.8249)}};
    if (space == "GRAY") {
        tags.push_back({"kTRC", curve});
    } else if (space == "RGB ") {
        tags.push_back({"rXYZ", xyz(0.4361, 0.2225, 0.0139)});
        tags.push_back({"gXYZ", xyz(0.3851, 0.7169, 0.0971)});
        tags.push_back({"bXYZ", xyz(0.1431, 0.0606, 0.7141)});
        tags.push_back({"rTRC", curve});
        tags.push_back({"gTRC", curve});
        tags.push_back({"bTRC", curve});
    }
    std::vector<std::uint8_t> table(4 + tags.size() * 12);
    std::vector<std::uint8_t> data;
    std::size_t offset = 128 + table.size();
    table[3] = static_cast<std::uint8_t>(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::uint32_t fields[3] = {tag4(tags[i].Sig), static_cast<std::uint32_t>(offset),
                                         static_cast<std::uint32_t>(tags[i].Data.size())};
        for (int f = 0; f < 3; ++f) {
            for (int b = 0; b < 4; ++b) {
                table[4 + i * 12 + static_cast<std::size_t>(f) * 4 + static_cast<std::size_t>(b)] =
                    static_cast<std::uint8_t>(fields[f] >> (24 - 8 * b));
            }
        }
        data.insert(data.end(), tags[i].Data.begin(), tags[i].Data.end());
        offset += tags[i].Data.size();
    }
    p.insert(p.end(), table.begin(), table.end());
    p.insert(p.end(), data.begin(), data.end());
    put32(0, static_cast<std::uint32_t>(p.size()));
    return p;
}

} // namespace pressglint::test
