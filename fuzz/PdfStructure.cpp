// The structural check of finished PDF files used by the engine fuzz target.
#include "fuzz/PdfStructure.h"

#include "fuzz/FuzzSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <zlib.h>

// Checks the bytes of a finished PDF for a consistent layout and can ask the external qpdf tool
// for a second opinion. TChecker starts at the end of the file, follows startxref to the
// cross-reference table, and reads each listed object into a map. The checks for overlaps,
// references, the page tree and page contents then work on that map, so they must come after the
// reading. The first failure stops the run and leaves its message in the result. Objects are held
// as views into the caller's bytes, which must stay alive during the check.
extern char** environ;

namespace pressglint::fuzz {

namespace {

/// The token in double quotes (built step by step: GCC 12 sees a false overlap in
/// literal + string).
std::string Quoted(std::string_view token) {
    std::string text = "\"";
    text += token;
    text += '"';
    return text;
}

// The six PDF white-space characters, NUL included.
bool IsSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// Skips white space from `pos`.
std::size_t SkipSpace(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsSpace(s[pos])) {
        ++pos;
    }
    return pos;
}

/// Reads an unsigned decimal at `pos`; nullopt when there is none or it is too long.
std::optional<std::int64_t> ReadNumber(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    std::int64_t value = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        // A sixteenth digit is refused, which keeps the value below 10^15 and the multiplication
        // far from overflow. On this failure `pos` has already moved past the first 15 digits.
        if (pos - start >= 15) {
            return std::nullopt;
        }
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    if (pos == start) {
        return std::nullopt;
    }
    return value;
}

/// Reads an end of line (CR LF, LF or CR) at `pos`.
bool ReadEol(std::string_view s, std::size_t& pos) {
    // CR LF is taken as one line end, so a following reader does not meet a leftover LF.
    if (pos < s.size() && s[pos] == '\r') {
        ++pos;
        if (pos < s.size() && s[pos] == '\n') {
            ++pos;
        }
        return true;
    }
    if (pos < s.size() && s[pos] == '\n') {
        ++pos;
        return true;
    }
    return false;
}

bool StartsWith(std::string_view s, std::size_t pos, std::string_view what) {
    // The bound on `pos` keeps substr from throwing; near the end substr returns fewer characters
    // and the comparison simply fails.
    return pos <= s.size() && s.substr(pos, what.size()) == what;
}

/// The number after `/Key` in `dict` followed by "0 R" when `reference`; nullopt if absent.
std::optional<std::int64_t> DictNumber(std::string_view dict, std::string_view key, bool reference,
                                       bool* isReference = nullptr) {
    // Tries each occurrence of `key` until one is a whole name, and that one decides the result.
    // With `reference` false, "/Length 7 0 R" also returns 7, the object number, so a caller that
    // accepts both forms must look at `isReference`.
    std::size_t at = 0;
    while ((at = dict.find(key, at)) != std::string_view::npos) {
        std::size_t pos = at + key.size();
        at = pos;
        // A search for "/Length" would otherwise stop at "/Length1" and read the wrong entry.
        if (pos < dict.size() && (std::isalnum(static_cast<unsigned char>(dict[pos])))) {
            continue; // a longer name
        }
        pos = SkipSpace(dict, pos);
        auto value = ReadNumber(dict, pos);
        if (!value) {
            return std::nullopt;
        }
        std::size_t after = SkipSpace(dict, pos);
        // The look-ahead uses its own position. In "/Length 120 /Filter" no second number follows
        // 120, so it is a direct value; in "/Length 7 0 R" both the 0 and the R are found.
        std::size_t p2 = after;
        const bool ref = ReadNumber(dict, p2) && StartsWith(dict, SkipSpace(dict, p2), "R");
        if (isReference) {
            *isReference = ref;
        }
        if (reference && !ref) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

/// Whether `dict` has "/Type /Name" (any white space, the name ending there).
bool TypeIs(std::string_view dict, std::string_view name) {
    std::size_t at = 0;
    while ((at = dict.find("/Type", at)) != std::string_view::npos) {
        std::size_t pos = SkipSpace(dict, at + 5);
        // Moves past this "/Type" before the name is judged, so a mismatch continues with the next
        // occurrence instead of finding the same one again.
        at += 5;
        if (pos < dict.size() && dict[pos] == '/' && dict.substr(pos + 1, name.size()) == name) {
            const std::size_t end = pos + 1 + name.size();
            // The name must end here, or a "/Pages" node would pass as a "/Page".
            if (end >= dict.size() || !std::isalnum(static_cast<unsigned char>(dict[end]))) {
                return true;
            }
        }
    }
    return false;
}

// Together with white space, these characters end a name, number or operator in
// CheckContentTokens, even with no space between: "/F1[" is a name and an opening bracket.
bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

/// A PDF number: an optional sign, digits with at most one point, at least one digit.
bool IsPdfNumber(std::string_view t) {
    // Accepts "-.5" and "4."; rejects "+", "1.2.3" and "1e5", since a PDF number has no exponent.
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i])) {
            digit = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

const std::set<std::string_view>& ContentOperators() {
    // Built on the first call and then reused; its views point at string literals, which last as
    // long as the program. The words true, false and null are operands, listed here so that the
    // lookup of bare words accepts them.
    static const std::set<std::string_view> ops = {
        "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX",   "c",     "cm",  "CS",  "cs",
        "d",  "d0", "d1", "Do", "DP",  "EI", "EMC", "ET", "EX",   "f",     "F",   "f*",  "G",
        "g",  "gs", "h",  "i",  "ID",  "j",  "J",   "K",  "k",    "l",     "m",   "M",   "MP",
        "n",  "q",  "Q",  "re", "RG",  "rg", "ri",  "s",  "S",    "SC",    "sc",  "SCN", "scn",
        "sh", "T*", "Tc", "Td", "TD",  "Tf", "Tj",  "TJ", "TL",   "Tm",    "Tr",  "Ts",  "Tw",
        "Tz", "v",  "w",  "W",  "W*",  "y",  "'",   "\"", "true", "false", "null"};
    return ops;
}

/// Inflates zlib data; nullopt when it is not a complete zlib stream.
std::optional<std::string> Inflate(std::string_view data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    char buffer[16384];
    // zlib declares its input pointer without const, but inflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Each pass appends what fitted into the buffer, so the output may be any multiple of its
    // size. Z_OK means there may be more; the end of the stream or an error leaves the loop.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            break;
        }
    }
    inflateEnd(&z);
    // Truncated data ends the loop without Z_STREAM_END, so its partial output is discarded rather
    // than returned as if whole.
    if (rc != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

} // namespace

// Returns an empty string when the tokens pass, otherwise the first complaint. Each branch must
// move `i` forward or return, or the loop would not end. Only the tokens are judged: the number,
// type and order of operands are not.
std::string CheckContentTokens(std::string_view c) {
    std::size_t i = 0;
    int depth = 0; // arrays and dictionaries
    while (i < c.size()) {
        const char ch = c[i];
        if (IsSpace(ch)) {
            ++i;
        } else if (ch == '%') {
            while (i < c.size() && c[i] != '\r' && c[i] != '\n') {
                ++i;
            }
        } else if (ch == '(') {
            // The loop starts on the opening parenthesis itself, so `nest` becomes 1 at once. For
            // "(a(b)c)" it runs 1, 2, 1, 0 and stops at the last character.
            int nest = 0;
            for (; i < c.size(); ++i) {
                // The escaped character is skipped, so "\)" does not close the string.
                if (c[i] == '\\') {
                    ++i;
                } else if (c[i] == '(') {
                    ++nest;
                } else if (c[i] == ')' && --nest == 0) {
                    break;
                }
            }
            // A backslash as the last character pushes `i` one past the size, hence the comparison
            // with >= instead of ==.
            if (i >= c.size()) {
                return "an unterminated string";
            }
            ++i;
        } else if (ch == '<' && i + 1 < c.size() && c[i + 1] == '<') {
            ++depth;
            i += 2;
        } else if (ch == '>' && i + 1 < c.size() && c[i + 1] == '>') {
            if (--depth < 0) {
                return "\">>\" without \"<<\"";
            }
            i += 2;
        } else if (ch == '<') {
            // The branch for "<<" comes first, so a "<" that gets here opens a hex string. White
            // space between the digits is allowed, and "<>" passes as an empty string.
            const std::size_t end = c.find('>', i);
            if (end == std::string_view::npos) {
                return "an unterminated hex string";
            }
            for (std::size_t k = i + 1; k < end; ++k) {
                if (!std::isxdigit(static_cast<unsigned char>(c[k])) && !IsSpace(c[k])) {
                    return "a hex string with a non-hex character";
                }
            }
            i = end + 1;
        } else if (ch == '[') {
            ++depth;
            ++i;
        } else if (ch == ']') {
            if (--depth < 0) {
                return "\"]\" without \"[\"";
            }
            ++i;
        } else if (ch == '/') {
            ++i;
            while (i < c.size() && !IsSpace(c[i]) && !IsDelimiter(c[i])) {
                ++i;
            }
        } else if (IsDelimiter(ch)) {
            // What is left for this branch is ")", "{", "}" and a single ">"; the other delimiters
            // were handled above.
            return std::string("a stray \"") + ch + "\"";
        } else {
            // The current character is neither white space nor a delimiter, so the token has at
            // least one character and token[0] exists.
            const std::size_t start = i;
            while (i < c.size() && !IsSpace(c[i]) && !IsDelimiter(c[i])) {
                ++i;
            }
            const std::string_view token = c.substr(start, i - start);
            const char first = token[0];
            // The first character decides how a token is judged: "1.2.3" is reported as a bad
            // number, "xyz" as an unknown operator.
            if (IsDigit(first) || first == '+' || first == '-' || first == '.') {
                if (!IsPdfNumber(token)) {
                    return Quoted(token) + " is not a PDF number";
                }
            } else if (ContentOperators().count(token) == 0) {
                return Quoted(token) + " is not an operator";
            } else if (token == "ID") {
                // Inline image data runs to "EI" after white space.
                std::size_t end = i;
                // Image bytes may contain the letters EI by chance, so a match counts only with
                // white space before it and white space or the end of the data after it.
                // Tokenising the bytes instead would give false complaints.
                while ((end = c.find("EI", end + 1)) != std::string_view::npos &&
                       !(IsSpace(c[end - 1]) && (end + 2 >= c.size() || IsSpace(c[end + 2])))) {
                }
                if (end == std::string_view::npos) {
                    return "inline image data without EI";
                }
                i = end + 2;
            }
        }
    }
    return depth == 0 ? std::string() : "an array or dictionary left open";
}

namespace {

// One object read from the file. Text begins with the "n 0 obj" header, and both views point into
// the checked bytes. Data stays empty for an object without a stream.
struct TObject {
    std::int64_t Number = 0;
    std::size_t Offset = 0;
    std::size_t End = 0;   ///< one past "endobj"
    std::string_view Text; ///< the object without its stream data
    bool HasStream = false;
    std::string_view Data; ///< the stream's bytes
};

// The state of one check: Run fills Objects through ReadObject, and the Check methods look objects
// up there by number.
struct TChecker {
    std::string_view Pdf;
    TPdfStructure Result;
    std::map<std::int64_t, TObject> Objects;

    bool Fail(std::string what) {
        // Keeps the first message, which is closest to the cause. The fixed false lets a caller
        // write "return Fail(...)".
        if (Result.Error.empty()) {
            Result.Error = std::move(what);
        }
        return false;
    }

    /// Value of an integer object (for an indirect /Length).
    std::optional<std::int64_t> IntegerObject(std::int64_t number, std::size_t offset) {
        // For "7 0 obj 1234" this steps over 7, 0 and "obj" and returns 1234; if one of these
        // parts is missing the result is nullopt.
        std::size_t pos = offset;
        if (!ReadNumber(Pdf, pos)) {
            return std::nullopt;
        }
        pos = SkipSpace(Pdf, pos);
        if (!ReadNumber(Pdf, pos)) {
            return std::nullopt;
        }
        pos = SkipSpace(Pdf, pos);
        if (!StartsWith(Pdf, pos, "obj")) {
            return std::nullopt;
        }
        pos = SkipSpace(Pdf, pos + 3);
        auto value = ReadNumber(Pdf, pos);
        (void)number;
        return value;
    }

    // Reads the object at `offset` and stores it under its number; the generation must be 0. It
    // gets the whole offset table because an indirect /Length may name an object that has not been
    // read yet.
    bool ReadObject(std::int64_t number, std::size_t offset,
                    const std::map<std::int64_t, std::size_t>& offsets) {
        TObject obj;
        obj.Number = number;
        obj.Offset = offset;
        std::size_t pos = offset;
        auto n = ReadNumber(Pdf, pos);
        // The offset must hit the first digit of the number, and exactly one space must follow. An
        // offset that is one byte off finds another character or a shortened number.
        if (!n || *n != number || pos >= Pdf.size() || Pdf[pos] != ' ') {
            return Fail("object " + std::to_string(number) + ": its cross-reference offset " +
                        std::to_string(offset) + " does not point at \"" + std::to_string(number) +
                        " 0 obj\"");
        }
        ++pos;
        auto gen = ReadNumber(Pdf, pos);
        // After "obj" must come white space, "<", "[" or the end of the file, so a longer word
        // such as "object" is refused.
        if (!gen || *gen != 0 || !StartsWith(Pdf, pos, " obj") ||
            (pos + 4 < Pdf.size() && !IsSpace(Pdf[pos + 4]) && Pdf[pos + 4] != '<' &&
             Pdf[pos + 4] != '[')) {
            return Fail("object " + std::to_string(number) + ": no \"" + std::to_string(number) +
                        " 0 obj\" at offset " + std::to_string(offset));
        }
        pos += 4;
        // The object's text ends at "stream" (then data) or at "endobj".
        const std::size_t endobj = Pdf.find("endobj", pos);
        const std::size_t stream = Pdf.find("stream", pos);
        if (endobj == std::string_view::npos) {
            return Fail("object " + std::to_string(number) + " has no endobj");
        }
        // "stream" starts the data only if it comes before the next "endobj" and is not the tail
        // of "endstream". The test for less than 3 keeps the subtraction from wrapping.
        if (stream != std::string_view::npos && stream < endobj &&
            (stream < 3 || Pdf.substr(stream - 3, 3) != "end")) {
            obj.HasStream = true;
            // Text stops before the data, so later searches for names and references do not match
            // stray bytes in a stream.
            obj.Text = Pdf.substr(offset, stream - offset);
            bool indirect = false;
            auto length = DictNumber(obj.Text, "/Length", false, &indirect);
            if (!length) {
                return Fail("stream object " + std::to_string(number) + " has no /Length");
            }
            // The number found was an object number, not a length: for "/Length 7 0 R" the real
            // length is the integer in object 7.
            if (indirect) {
                auto it = offsets.find(*length);
                if (it == offsets.end()) {
                    return Fail("stream object " + std::to_string(number) +
                                ": its /Length names object " + std::to_string(*length) +
                                ", which is not written");
                }
                auto value = IntegerObject(*length, it->second);
                if (!value) {
                    return Fail("stream object " + std::to_string(number) + ": object " +
                                std::to_string(*length) + " is not an integer");
                }
                length = value;
            }
            std::size_t data = stream + 6;
            // CR LF or LF must follow the keyword. A lone CR is refused, because the reader could
            // not tell whether a following LF belongs to the data.
            if (StartsWith(Pdf, data, "\r\n")) {
                data += 2;
            } else if (StartsWith(Pdf, data, "\n")) {
                data += 1;
            } else {
                return Fail("stream object " + std::to_string(number) +
                            ": \"stream\" is not followed by an end of line");
            }
            // `data` is at most the file size here, so the subtraction cannot wrap, and ReadNumber
            // yields no negative length. The test must come before the length is used to slice the
            // file.
            if (static_cast<std::uint64_t>(*length) > Pdf.size() - data) {
                return Fail("stream object " + std::to_string(number) + ": /Length " +
                            std::to_string(*length) + " runs past the end of the file");
            }
            obj.Data = Pdf.substr(data, static_cast<std::size_t>(*length));
            std::size_t after = data + static_cast<std::size_t>(*length);
            // A line end before "endstream" is optional and not counted in /Length.
            ReadEol(Pdf, after);
            if (!StartsWith(Pdf, after, "endstream")) {
                return Fail("stream object " + std::to_string(number) + ": /Length " +
                            std::to_string(*length) + " does not end at endstream");
            }
            after = SkipSpace(Pdf, after + 9);
            if (!StartsWith(Pdf, after, "endobj")) {
                return Fail("stream object " + std::to_string(number) +
                            ": endstream is not followed by endobj");
            }
            // The end follows from /Length and not from the earlier search, since the data may
            // itself contain "endobj".
            obj.End = after + 6;
        } else {
            obj.Text = Pdf.substr(offset, endobj - offset);
            obj.End = endobj + 6;
        }
        Objects[number] = obj;
        return true;
    }

    /// Every "n g R" in the object texts names an object that is written.
    bool CheckReferences() {
        for (const auto& [number, obj] : Objects) {
            const std::string_view t = obj.Text;
            // Looks for each R and reads backwards. In "12 0 R" the R is at 5, the generation
            // starts at g = 3, the number ends at n = 2 and starts at 0, which gives object 12.
            for (std::size_t i = 0; i < t.size(); ++i) {
                // The shortest reference, "1 0 R", has its R at index 4. A letter or digit after
                // the R means a longer word such as "/Resources".
                if (t[i] != 'R' || i < 4 ||
                    (i + 1 < t.size() && std::isalnum(static_cast<unsigned char>(t[i + 1])))) {
                    continue;
                }
                // Walk back over " g " and "n".
                std::size_t p = i;
                if (t[p - 1] != ' ') {
                    continue;
                }
                p -= 1;
                std::size_t g = p;
                while (g > 0 && IsDigit(t[g - 1])) {
                    --g;
                }
                if (g == p || g == 0 || t[g - 1] != ' ') {
                    continue;
                }
                std::size_t n = g - 1;
                std::size_t start = n;
                while (start > 0 && IsDigit(t[start - 1])) {
                    --start;
                }
                // Digits that belong to a name, a decimal or a negative number are no object
                // number: in "1.5 0 R" the 5 follows a point and is passed over.
                if (start == n ||
                    (start > 0 && (std::isalnum(static_cast<unsigned char>(t[start - 1])) ||
                                   t[start - 1] == '.' || t[start - 1] == '-'))) {
                    continue;
                }
                std::size_t q = start;
                const auto ref = ReadNumber(t, q);
                if (ref && Objects.find(*ref) == Objects.end()) {
                    return Fail("object " + std::to_string(number) + " refers to object " +
                                std::to_string(*ref) + ", which is not written");
                }
            }
        }
        return true;
    }

    // Expects a flat tree: the catalog's /Pages node lists the pages directly, and a nested /Pages
    // node among the kids is an error.
    bool CheckPageTree(std::int64_t root) {
        auto cat = Objects.find(root);
        if (cat == Objects.end()) {
            return Fail("/Root names no written object");
        }
        if (!TypeIs(cat->second.Text, "Catalog")) {
            return Fail("the /Root object is not a catalog");
        }
        auto pagesRef = DictNumber(cat->second.Text, "/Pages", true);
        if (!pagesRef || Objects.find(*pagesRef) == Objects.end()) {
            return Fail("the catalog has no /Pages");
        }
        // The lookup just above proved that the key exists, so operator[] inserts nothing here.
        const std::string_view pages = Objects[*pagesRef].Text;
        auto count = DictNumber(pages, "/Count", false);
        if (!count) {
            return Fail("the page tree has no /Count");
        }
        const std::size_t kids = pages.find("/Kids");
        if (kids == std::string_view::npos) {
            return Fail("the page tree has no /Kids");
        }
        const std::size_t open = pages.find('[', kids), close = pages.find(']', kids);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            return Fail("the page tree's /Kids is not an array");
        }
        std::string_view list = pages.substr(open + 1, close - open - 1);
        std::int64_t kidCount = 0;
        // Each pass reads one "n g R" and then skips white space, so an empty array gives no
        // passes and a count of 0.
        for (std::size_t p = SkipSpace(list, 0); p < list.size(); p = SkipSpace(list, p)) {
            auto n = ReadNumber(list, p);
            p = SkipSpace(list, p);
            auto g = ReadNumber(list, p);
            p = SkipSpace(list, p);
            if (!n || !g || !StartsWith(list, p, "R")) {
                return Fail("the page tree's /Kids holds something other than references");
            }
            ++p;
            auto kid = Objects.find(*n);
            if (kid == Objects.end() || !TypeIs(kid->second.Text, "Page")) {
                return Fail("kid " + std::to_string(*n) + " is not a page");
            }
            ++kidCount;
        }
        std::int64_t pageObjects = 0;
        for (const auto& [number, obj] : Objects) {
            if (TypeIs(obj.Text, "Page")) {
                ++pageObjects;
            }
        }
        // All three counts must agree. With /Count 2, two kids and three page objects, one page
        // has been written but cannot be reached, and the check fails.
        if (*count != kidCount || *count != pageObjects) {
            return Fail("/Count " + std::to_string(*count) + ", " + std::to_string(kidCount) +
                        " kids, " + std::to_string(pageObjects) + " page objects");
        }
        Result.Pages = static_cast<int>(*count);
        return true;
    }

    /// The token check of every page's content streams (files without encryption).
    bool CheckContents() {
        // A page without /Contents is valid and is passed over.
        for (const auto& [number, obj] : Objects) {
            if (!TypeIs(obj.Text, "Page")) {
                continue;
            }
            std::vector<std::int64_t> streams;
            const std::size_t at = obj.Text.find("/Contents");
            if (at == std::string_view::npos) {
                continue;
            }
            std::size_t pos = SkipSpace(obj.Text, at + 9);
            const bool array = pos < obj.Text.size() && obj.Text[pos] == '[';
            if (array) {
                ++pos;
            }
            while (true) {
                pos = SkipSpace(obj.Text, pos);
                auto n = ReadNumber(obj.Text, pos);
                // In an array, the closing bracket is not a number and ends the list.
                if (!n) {
                    break;
                }
                pos = SkipSpace(obj.Text, pos);
                ReadNumber(obj.Text, pos);
                pos = SkipSpace(obj.Text, pos) + 1; // R
                streams.push_back(*n);
                // Without brackets there is just one reference; reading on would take later
                // numbers in the page dictionary for streams.
                if (!array) {
                    break;
                }
            }
            for (const std::int64_t s : streams) {
                const auto it = Objects.find(s);
                if (it == Objects.end() || !it->second.HasStream) {
                    return Fail("page " + std::to_string(number) + ": /Contents " +
                                std::to_string(s) + " is not a stream");
                }
                std::string text(it->second.Data);
                if (it->second.Text.find("/FlateDecode") != std::string_view::npos) {
                    auto inflated = Inflate(it->second.Data);
                    if (!inflated) {
                        return Fail("content stream " + std::to_string(s) +
                                    " is not a complete zlib stream");
                    }
                    text = std::move(*inflated);
                }
                // Each stream is checked by itself, so a string, array or dictionary must close in
                // the stream where it opens.
                const std::string complaint = CheckContentTokens(text);
                if (!complaint.empty()) {
                    return Fail("content stream " + std::to_string(s) + ": " + complaint);
                }
            }
        }
        return true;
    }

    // The order matters: the tail gives the table's position, the table gives the offsets, and
    // only then can objects be read and compared with one another.
    bool Run() {
        if (!StartsWith(Pdf, 0, "%PDF-1.")) {
            return Fail("no %PDF-1.x header");
        }
        // White space after the end marker is tolerated; other trailing bytes are not.
        std::size_t tail = Pdf.size();
        while (tail > 0 && IsSpace(Pdf[tail - 1])) {
            --tail;
        }
        if (tail < 5 || Pdf.substr(tail - 5, 5) != "%%EOF") {
            return Fail("the file does not end with %%EOF");
        }
        const std::size_t sx = Pdf.rfind("startxref");
        if (sx == std::string_view::npos) {
            return Fail("no startxref");
        }
        std::size_t pos = SkipSpace(Pdf, sx + 9);
        auto xref = ReadNumber(Pdf, pos);
        if (!xref || static_cast<std::size_t>(*xref) >= Pdf.size() ||
            !StartsWith(Pdf, static_cast<std::size_t>(*xref), "xref")) {
            return Fail("startxref does not point at \"xref\"");
        }
        pos = static_cast<std::size_t>(*xref) + 4;
        if (!ReadEol(Pdf, pos)) {
            return Fail("no end of line after xref");
        }
        std::map<std::int64_t, std::size_t> offsets; // in-use entries
        std::int64_t entries = 0;
        // Each subsection has a header such as "0 6" followed by that many entries. The first
        // character that is not a digit ends the table and should begin "trailer".
        while (pos < Pdf.size() && IsDigit(Pdf[pos])) {
            auto first = ReadNumber(Pdf, pos);
            if (!first || pos >= Pdf.size() || Pdf[pos] != ' ') {
                return Fail("bad cross-reference subsection header");
            }
            ++pos;
            auto count = ReadNumber(Pdf, pos);
            if (!count || !ReadEol(Pdf, pos)) {
                return Fail("bad cross-reference subsection header");
            }
            // "0 3" followed by "3 4" passes; "0 3" followed by "5 2" leaves objects 3 and 4
            // without entries and fails.
            if (*first != entries) {
                return Fail("cross-reference subsections are not contiguous from 0");
            }
            for (std::int64_t i = 0; i < *count; ++i) {
                if (Pdf.size() - pos < 20) {
                    return Fail("the cross-reference section is cut short");
                }
                // An entry has a fixed layout: offset digits at 0 to 9, a space at 10, generation
                // digits at 11 to 15, a space at 16, "n" or "f" at 17 and two line-end bytes. In
                // "0000000017 00000 n" the readers must therefore stop at exactly 10 and 16.
                const std::string_view e = Pdf.substr(pos, 20);
                std::size_t q = 0;
                auto off = ReadNumber(e, q);
                if (q != 10 || e[10] != ' ') {
                    return Fail("cross-reference entry " + std::to_string(*first + i) +
                                " is not 20 bytes of the fixed form");
                }
                q = 11;
                auto gen = ReadNumber(e, q);
                if (!off || !gen || q != 16 || e[16] != ' ' || (e[17] != 'n' && e[17] != 'f') ||
                    !((e[18] == ' ' && e[19] == '\n') || (e[18] == ' ' && e[19] == '\r') ||
                      (e[18] == '\r' && e[19] == '\n'))) {
                    return Fail("cross-reference entry " + std::to_string(*first + i) +
                                " is not 20 bytes of the fixed form");
                }
                const std::int64_t number = *first + i;
                if (number == 0 && (e[17] != 'f' || *gen != 65535)) {
                    return Fail("entry 0 is not the free head \"0000000000 65535 f\"");
                }
                if (e[17] == 'n') {
                    // Objects lie between the header, which occupies offset 0, and the
                    // cross-reference section.
                    if (*off <= 0 || *off >= *xref) {
                        return Fail("object " + std::to_string(number) + " has offset " +
                                    std::to_string(*off) + " outside the body");
                    }
                    offsets[number] = static_cast<std::size_t>(*off);
                }
                pos += 20;
            }
            entries += *count;
        }
        if (!StartsWith(Pdf, pos, "trailer")) {
            return Fail("no trailer after the cross-reference section");
        }
        const std::string_view trailer = Pdf.substr(pos, sx - pos);
        auto size = DictNumber(trailer, "/Size", false);
        // /Size counts entry 0 as well: objects 1 to 5 need a /Size of 6.
        if (!size || *size != entries) {
            return Fail("trailer /Size " + (size ? std::to_string(*size) : "missing") + " but " +
                        std::to_string(entries) + " cross-reference entries");
        }
        Result.Objects = static_cast<int>(*size);
        // Entry 0 is the only one that may be free; a gap in the numbering is an error.
        for (std::int64_t n = 1; n < entries; ++n) {
            if (offsets.find(n) == offsets.end()) {
                return Fail("object " + std::to_string(n) + " is not in use");
            }
        }
        // Starts only when the table is complete, so ReadObject can resolve a length stored in a
        // later object.
        for (const auto& [number, offset] : offsets) {
            if (!ReadObject(number, offset, offsets)) {
                return false;
            }
        }
        // Objects in file order must not overlap one another or the cross-reference section.
        std::vector<const TObject*> order;
        // The pointers stay valid because Objects does not change while `order` is in use.
        for (const auto& [number, obj] : Objects) {
            order.push_back(&obj);
        }
        std::sort(order.begin(), order.end(),
                  [](const TObject* a, const TObject* b) { return a->Offset < b->Offset; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            // An object may end exactly where the next begins, and the last one may end where the
            // cross-reference section starts. Two entries with the same offset also fail here.
            const std::size_t limit =
                i + 1 < order.size() ? order[i + 1]->Offset : static_cast<std::size_t>(*xref);
            if (order[i]->End > limit) {
                return Fail("object " + std::to_string(order[i]->Number) +
                            " overlaps what follows it");
            }
        }
        auto root = DictNumber(trailer, "/Root", true);
        if (!root) {
            return Fail("the trailer has no /Root");
        }
        if (!CheckReferences()) {
            return false;
        }
        if (!CheckPageTree(*root)) {
            return false;
        }
        // Encrypted content cannot be split into tokens without decrypting it, so for such a file
        // the check ends with the page tree.
        return trailer.find("/Encrypt") != std::string_view::npos || CheckContents();
    }
};

} // namespace

TPdfStructure CheckPdfStructure(std::string_view pdf) {
    TChecker checker;
    checker.Pdf = pdf;
    // The returned bool is not needed: an empty Error in the result means that the checks passed.
    checker.Run();
    return checker.Result;
}

std::string QpdfComplaintAbout(std::string_view pdf, const std::string& password) {
    // Tested before the copy is made, so runs that have not asked for qpdf do not write a file for
    // each input.
    if (!std::getenv("PRESSGLINT_FUZZ_QPDF")) {
        return {};
    }
    // One file serves all calls in the process and each call overwrites it, so calls must not
    // overlap.
    static ScratchFile copy(".pdf");
    copy.Write(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
    return QpdfComplaint(copy.Path(), password);
}

// Runs "qpdf --check" on the file and returns its output if it complains. An empty result means no
// complaint, but also that the variable is not set or qpdf could not be started.
std::string QpdfComplaint(const std::string& path, const std::string& password) {
    if (!std::getenv("PRESSGLINT_FUZZ_QPDF")) {
        return {};
    }
    const std::string out = path + ".qpdf.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order counts: standard output is first sent to the file, then standard error is made a
    // copy of it, so both end up in the same text.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string passwordArg = "--password=" + password;
    // The vector borrows its pointers from `passwordArg` and `path`, which must live until the
    // spawn call returns. The final null pointer marks the end of the list.
    std::vector<const char*> argv = {"qpdf", "--check"};
    if (!password.empty()) {
        argv.push_back(passwordArg.c_str());
    }
    argv.push_back(path.c_str());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc =
        posix_spawnp(&pid, "qpdf", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return {}; // no qpdf here
    }
    int status = 0;
    // The output file is read only after the child has finished, since until then its text may be
    // incomplete.
    while (waitpid(pid, &status, 0) < 0) {
    }
    std::string text;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, n);
        }
        std::fclose(f);
    }
    ::unlink(out.c_str());
    // Exit status 0 alone is not enough: output that contains "WARNING" is a complaint too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        text.find("WARNING") == std::string::npos) {
        return {};
    }
    // A child that fails or is killed without printing must still give a non-empty result, because
    // empty means no complaint.
    return text.empty() ? "qpdf failed" : text;
}

} // namespace pressglint::fuzz
