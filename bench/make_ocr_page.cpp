// Writes one A4 page of known text at 300 dpi as a PGM file and its text as UTF-8, for
// bench/compare's recognition rows:
//
//   pressglint-bench-ocr-page KIND eng|deu SEED OUTPUT.pgm OUTPUT.txt [OUTPUT.pbm]
//
// KIND: clean (one column of prose), columns (two), table (rows of four cells), sizes
// (headings, body and small print), skewed (clean, 1.5 degrees askew), turned (clean, turned
// a quarter clockwise), speckled (clean with specks of dirt), lowcontrast (clean, gray ink on
// gray paper); OUTPUT.pbm is the page in two colours. The text is in reading order: columns one
// after the other, tables row by row.
//
//   pressglint-bench-ocr-page cer REFERENCE.txt TEXT.txt
//
// prints the character error rate of TEXT against REFERENCE (white space folded).
#include "support/TextScan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pressglint::test;

constexpr int CWidth = 2480, CHeight = 3508, CDpi = 300, CMargin = 240;

const std::vector<std::string> CEnglish = {
    "The committee met on Tuesday morning to review the budget for the coming year.",
    "Several members asked why the costs of printing had risen so sharply since spring.",
    "The treasurer explained that paper, ink and postage were all more expensive now.",
    "A proposal to send the newsletter by electronic mail instead was discussed at length.",
    "Older readers prefer a printed copy that they can keep on the kitchen table.",
    "It was agreed to ask every household which form of the newsletter it would like.",
    "The survey will be posted in March and the answers counted before the summer.",
    "Meanwhile the library has offered a room for the monthly meetings free of charge.",
    "Volunteers are needed to carry chairs, make tea and welcome new visitors at the door.",
    "The next meeting will take place on the first Thursday of the month at seven.",
    "Questions about the accounts may be sent to the treasurer at any time before then.",
    "Minutes of this meeting were taken by the secretary and approved without changes.",
};
const std::vector<std::string> CGerman = {
    "Der Ausschuss traf sich am Dienstagmorgen, um den Haushalt für das nächste Jahr zu prüfen.",
    "Mehrere Mitglieder fragten, warum die Druckkosten seit dem Frühjahr so stark gestiegen sind.",
    "Die Kassiererin erklärte, dass Papier, Tinte und Porto heute deutlich teurer seien.",
    "Ein Vorschlag, das Rundschreiben künftig per E-Mail zu versenden, wurde lange besprochen.",
    "Ältere Leser bevorzugen ein gedrucktes Heft, das sie auf dem Küchentisch liegen lassen.",
    "Man einigte sich darauf, jeden Haushalt nach der gewünschten Form zu befragen.",
    "Die Umfrage wird im März verschickt und die Antworten werden vor dem Sommer gezählt.",
    "Inzwischen bietet die Bücherei einen Raum für die monatlichen Treffen kostenlos an.",
    "Gesucht werden Helfer, die Stühle tragen, Tee kochen und Gäste an der Tür begrüßen.",
    "Das nächste Treffen findet am ersten Donnerstag des Monats um neunzehn Uhr statt.",
    "Fragen zur Abrechnung können bis dahin jederzeit an die Kassiererin gerichtet werden.",
    "Das Protokoll führte der Schriftführer; es wurde ohne Änderungen genehmigt, Größe 12 €.",
};

/// Sentences from `sentences`, starting at `seed`, until `count` are taken.
std::string Prose(const std::vector<std::string>& sentences, unsigned seed, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (text.empty() ? "" : " ") + sentences[(seed + i) % sentences.size()];
    }
    return text;
}

/// `text` set in lines from `top` down in a column at `x` of `width`; returns the baseline
/// after the last line.
int SetColumn(std::vector<TScanLine>& lines, const std::string& text, int x, int top, int width,
              double points) {
    const int step = static_cast<int>(points * CDpi / 72 * 1.35);
    int baseline = top;
    for (const std::string& line : WrapToWidth(text, points, CDpi, width)) {
        lines.push_back({line, x, baseline, points});
        baseline += step;
    }
    return baseline;
}

TScan CleanPage(const std::vector<std::string>& sentences, unsigned seed) {
    std::vector<TScanLine> lines;
    SetColumn(lines, Prose(sentences, seed, 30), CMargin, CMargin + 60, CWidth - 2 * CMargin, 11);
    return RenderScan(CWidth, CHeight, CDpi, lines);
}

TScan MakePage(const std::string& kind, const std::vector<std::string>& sentences, unsigned seed) {
    std::mt19937 random(seed);
    if (kind == "clean") {
        return CleanPage(sentences, seed);
    }
    if (kind == "columns") {
        std::vector<TScanLine> lines;
        const int width = (CWidth - 2 * CMargin - 120) / 2;
        SetColumn(lines, Prose(sentences, seed, 16), CMargin, CMargin + 60, width, 10);
        SetColumn(lines, Prose(sentences, seed + 5, 16), CMargin + width + 120, CMargin + 60, width,
                  10);
        return RenderScan(CWidth, CHeight, CDpi, lines);
    }
    if (kind == "table") {
        std::vector<TScanLine> lines;
        const char* items[] = {"Paper", "Toner", "Staples", "Folders", "Envelopes", "Labels"};
        lines.push_back({"Item", CMargin, CMargin + 60, 11});
        lines.push_back({"Quantity", CMargin + 600, CMargin + 60, 11});
        lines.push_back({"Unit", CMargin + 1100, CMargin + 60, 11});
        lines.push_back({"Total", CMargin + 1500, CMargin + 60, 11});
        for (int r = 1; r <= 24; ++r) {
            const int quantity = 1 + static_cast<int>(random() % 900);
            const int cents = 100 + static_cast<int>(random() % 9000);
            const std::string unit = std::to_string(cents / 100) + "." +
                                     std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
            const long total = static_cast<long>(quantity) * cents;
            const std::string sum = std::to_string(total / 100) + "." +
                                    std::to_string(total % 100 / 10) + std::to_string(total % 10);
            const int y = CMargin + 60 + r * 100;
            lines.push_back({items[random() % 6], CMargin, y, 11});
            lines.push_back({std::to_string(quantity), CMargin + 600, y, 11});
            lines.push_back({unit, CMargin + 1100, y, 11});
            lines.push_back({sum, CMargin + 1500, y, 11});
        }
        return RenderScan(CWidth, CHeight, CDpi, lines);
    }
    if (kind == "sizes") {
        std::vector<TScanLine> lines;
        int y = CMargin + 80;
        for (int section = 0; section < 3; ++section) {
            lines.push_back(
                {sentences[(seed + section) % sentences.size()].substr(0, 30), CMargin, y, 18});
            y = SetColumn(lines, Prose(sentences, seed + section * 3, 5), CMargin, y + 120,
                          CWidth - 2 * CMargin, 11);
            y = SetColumn(lines, Prose(sentences, seed + section * 3 + 1, 2), CMargin, y + 20,
                          CWidth - 2 * CMargin, 8) +
                80;
        }
        return RenderScan(CWidth, CHeight, CDpi, lines);
    }
    TScan page = CleanPage(sentences, seed);
    if (kind == "skewed") {
        return Skewed(page, 1.5);
    }
    if (kind == "turned") {
        return TurnedClockwise(page);
    }
    if (kind == "speckled") {
        for (int n = 0; n < 3000; ++n) {
            const int x = static_cast<int>(random() % (CWidth - 3));
            const int y = static_cast<int>(random() % (CHeight - 3));
            const int size = 1 + static_cast<int>(random() % 3);
            for (int dy = 0; dy < size; ++dy) {
                for (int dx = 0; dx < size; ++dx) {
                    page.Gray[static_cast<std::size_t>(y + dy) * CWidth + x + dx] = 0;
                }
            }
        }
        return page;
    }
    if (kind == "lowcontrast") {
        for (std::uint8_t& v : page.Gray) {
            v = static_cast<std::uint8_t>(150 + v * 80 / 255); // ink 150, paper 230
        }
        return page;
    }
    std::fprintf(stderr, "pressglint-bench-ocr-page: unknown kind %s\n", kind.c_str());
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "cer") {
        // The character error rate of text file argv[3] against reference file argv[2].
        const auto read = [](const char* path) {
            std::string text;
            if (std::FILE* f = std::fopen(path, "rb")) {
                char buffer[65536];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
                    text.append(buffer, n);
                }
                std::fclose(f);
            }
            return text;
        };
        std::printf("%.6f\n", CharacterErrorRate(read(argv[2]), read(argv[3])));
        return 0;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(
            stderr,
            "usage: pressglint-bench-ocr-page KIND eng|deu SEED OUT.pgm OUT.txt [OUT.pbm]\n");
        return 2;
    }
    const std::string language = argv[2];
    const TScan page = MakePage(argv[1], language == "deu" ? CGerman : CEnglish,
                                static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    std::FILE* pgm = std::fopen(argv[4], "wb");
    std::FILE* txt = std::fopen(argv[5], "wb");
    if (pgm == nullptr || txt == nullptr) {
        std::fprintf(stderr, "pressglint-bench-ocr-page: cannot write the outputs\n");
        return 1;
    }
    std::fprintf(pgm, "P5\n%d %d\n255\n", page.Width, page.Height);
    const bool written =
        std::fwrite(page.Gray.data(), 1, page.Gray.size(), pgm) == page.Gray.size() &&
        std::fwrite(page.Text.data(), 1, page.Text.size(), txt) == page.Text.size();
    bool closed = std::fclose(pgm) == 0 && std::fclose(txt) == 0;
    if (argc == 7) {
        // The two-colour page: black where the gray is below the middle between the page's
        // ink and its paper (a scanner's threshold), so low contrast keeps its text.
        const auto [ink, paper] = std::minmax_element(page.Gray.begin(), page.Gray.end());
        const int threshold = (*ink + *paper + 1) / 2;
        std::FILE* pbm = std::fopen(argv[6], "wb");
        const std::size_t stride = (static_cast<std::size_t>(page.Width) + 7) / 8;
        std::vector<std::uint8_t> row(stride);
        bool rows = pbm != nullptr && std::fprintf(pbm, "P4\n%d %d\n", page.Width, page.Height) > 0;
        for (int y = 0; rows && y < page.Height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < page.Width; ++x) {
                if (page.Gray[static_cast<std::size_t>(y) * page.Width + x] < threshold) {
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
            rows = std::fwrite(row.data(), 1, stride, pbm) == stride;
        }
        closed = pbm != nullptr && std::fclose(pbm) == 0 && rows && closed;
    }
    if (!closed || !written) {
        std::fprintf(stderr, "pressglint-bench-ocr-page: cannot write the outputs\n");
        return 1;
    }
    return 0;
}
