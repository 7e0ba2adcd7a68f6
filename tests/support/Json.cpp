/*
 * Recursive-descent JSON reading into a tree of JsonValue, plus lookup in that tree and writing it
 * back as compact text. JsonValue::Parse hands the text to a JsonParser, whose methods share one
 * cursor, FPos, and move it forward as they accept characters. ParseValue calls itself for nested
 * arrays and objects, and a syntax error leaves through Fail as an exception. Lookups that find
 * nothing end at one shared null value, so they can be chained without checks.
 */
#include "support/Json.h"

#include <charconv>
#include <stdexcept>

namespace pressglint::test {

namespace {

// The static lives until the program ends, so operator[] and At can return a reference to it. A
// local null would leave the caller with a dangling reference.
const JsonValue& NullValue() {
    static const JsonValue null;
    return null;
}

// Picks the length of the sequence by range and puts six bits in each continuation byte. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// Has to stay in this namespace and not the unnamed one above: the friend declaration in JsonValue
// names this class, and ParseValue writes private fields.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : FText(text) {}

    JsonValue ParseDocument() {
        JsonValue v = ParseValue();
        SkipSpace();
        // ParseValue stops right after one value, so without this test input such as "1 2" would
        // pass as 1.
        if (FPos != FText.size()) {
            Fail("text after the value");
        }
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(FPos));
    }
    void SkipSpace() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\n' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\t')) {
            ++FPos;
        }
    }
    // Moves the cursor only on a full match. Near the end substr gives a shorter piece, which
    // compares unequal, so no separate length test is needed. FPos must not exceed the text size,
    // or substr throws.
    bool Consume(std::string_view word) {
        if (FText.substr(FPos, word.size()) == word) {
            FPos += word.size();
            return true;
        }
        return false;
    }
    // Returns the next character that is not white space and leaves FPos on it, so callers step
    // over it with ++FPos once they have accepted it.
    char Peek() {
        SkipSpace();
        if (FPos >= FText.size()) {
            Fail("unexpected end");
        }
        return FText[FPos];
    }
    unsigned Hex4() {
        if (FPos + 4 > FText.size()) {
            Fail("short \\u escape");
        }
        unsigned v = 0;
        const auto [ptr, ec] = std::from_chars(FText.data() + FPos, FText.data() + FPos + 4, v, 16);
        // from_chars stops quietly at the first character that is not a hex digit, so "12G4" would
        // read as 0x12. Comparing ptr with the end insists on all four digits.
        if (ec != std::errc() || ptr != FText.data() + FPos + 4) {
            Fail("bad \\u escape");
        }
        FPos += 4;
        return v;
    }
    // Expects FPos on the opening quote, where Peek leaves it, and returns with FPos just past the
    // closing one.
    std::string ParseString() {
        ++FPos; // opening quote
        std::string out;
        while (true) {
            if (FPos >= FText.size()) {
                Fail("unterminated string");
            }
            const char c = FText[FPos++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (FPos >= FText.size()) {
                Fail("unterminated escape");
            }
            const char e = FText[FPos++];
            switch (e) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t cp = Hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && Consume("\\u")) {
                    const unsigned low = Hex4();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                // Covers the escaped quote, backslash and slash, which stand for themselves.
                out += e;
                break;
            }
        }
    }
    // The first character selects the kind. Space before a value is skipped by Peek; space after
    // it is left to the caller's next Peek or to ParseDocument.
    JsonValue ParseValue() {
        JsonValue v;
        const char c = Peek();
        if (c == '{') {
            ++FPos;
            v.FKind = JsonValue::Kind::Object;
            // The empty object is handled before the loop, because the loop demands a member name
            // on each pass. This also makes a comma before the closing brace an error.
            if (Peek() == '}') {
                ++FPos;
                return v;
            }
            while (true) {
                if (Peek() != '"') {
                    Fail("member name expected");
                }
                std::string key = ParseString();
                if (Peek() != ':') {
                    Fail("':' expected");
                }
                ++FPos;
                // A name that occurs twice keeps its last value, since the assignment replaces the
                // earlier one.
                v.FMembers[key] = ParseValue();
                const char d = Peek();
                ++FPos;
                if (d == '}') {
                    return v;
                }
                if (d != ',') {
                    Fail("',' or '}' expected");
                }
            }
        }
        if (c == '[') {
            ++FPos;
            v.FKind = JsonValue::Kind::Array;
            if (Peek() == ']') {
                ++FPos;
                return v;
            }
            while (true) {
                v.FItems.push_back(ParseValue());
                const char d = Peek();
                ++FPos;
                if (d == ']') {
                    return v;
                }
                if (d != ',') {
                    Fail("',' or ']' expected");
                }
            }
        }
        if (c == '"') {
            v.FKind = JsonValue::Kind::String;
            v.FText = ParseString();
            return v;
        }
        if (Consume("true")) {
            v.FKind = JsonValue::Kind::Bool;
            v.FBool = true;
            return v;
        }
        if (Consume("false")) {
            v.FKind = JsonValue::Kind::Bool;
            return v;
        }
        // A new JsonValue is already of kind Null, so nothing has to be set.
        if (Consume("null")) {
            return v;
        }
        // Whatever matched no other kind must be a number. from_chars takes an explicit end, so
        // the view needs no terminating zero, and it ignores the locale. A number out of range for
        // double also fails here.
        const char* first = FText.data() + FPos;
        const auto [ptr, ec] = std::from_chars(first, FText.data() + FText.size(), v.FNumber);
        if (ec != std::errc() || ptr == first) {
            Fail("value expected");
        }
        FPos += static_cast<std::size_t>(ptr - first);
        v.FKind = JsonValue::Kind::Number;
        // Keeps the number as it was spelled, which Dump returns: 1.50 stays 1.50 and picks up no
        // rounding.
        v.FText.assign(first, ptr);
        return v;
    }

    // Not owned: the text must outlive the parser. The values built from it hold their own copies.
    std::string_view FText;
    std::size_t FPos = 0;
};

JsonValue JsonValue::Parse(std::string_view text) {
    return JsonParser(text).ParseDocument();
}

// Needs no test of the kind: FMembers is filled only for objects, so on any other value the lookup
// misses and gives null.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = FMembers.find(key);
    return it == FMembers.end() ? NullValue() : it->second;
}

const JsonValue& JsonValue::At(std::size_t index) const {
    return index < FItems.size() ? FItems[index] : NullValue();
}

std::string JsonValue::Dump() const {
    switch (FKind) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return FBool ? "true" : "false";
    case Kind::Number:
        return FText;
    case Kind::String: {
        std::string out = "\"";
        for (char c : FText) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out + "\"";
    }
    case Kind::Array: {
        std::string out = "[";
        for (std::size_t i = 0; i < FItems.size(); ++i) {
            out += (i ? "," : "") + FItems[i].Dump();
        }
        return out + "]";
    }
    case Kind::Object: {
        std::string out = "{";
        bool first = true;
        // The map iterates in name order, so {"b":1,"a":2} and {"a":2,"b":1} both give
        // {"a":2,"b":1}.
        for (const auto& [key, value] : FMembers) {
            out += (first ? "\"" : ",\"") + key + "\":" + value.Dump();
            first = false;
        }
        return out + "}";
    }
    }
    return "null";
}

} // namespace pressglint::test
