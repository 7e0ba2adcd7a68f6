#pragma once
// A small JSON reader for the tests: the output of `qpdf --json` and of the node scripts
// that ask pdf.js, read into a tree of values.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint::test {

/// One JSON value. Reading a member or element that is not there gives a null value, so
/// lookups can be chained: v["pages"].At(0)["object"].Text().
class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    /// Parses `text`; throws std::runtime_error on malformed JSON.
    static JsonValue Parse(std::string_view text);

    Kind Type() const { return FKind; }
    bool IsNull() const { return FKind == Kind::Null; }
    /// The string (UTF-8), or "" for any other kind.
    const std::string& Text() const { return FText; }
    /// The number, or 0 for any other kind.
    double Number() const { return FNumber; }
    bool Bool() const { return FBool; }
    /// Elements of an array (empty for any other kind).
    const std::vector<JsonValue>& Items() const { return FItems; }
    /// Members of an object, by name (empty for any other kind).
    const std::map<std::string, JsonValue>& Members() const { return FMembers; }
    bool Has(const std::string& key) const { return FMembers.count(key) != 0; }

    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](const char* key) const { return (*this)[std::string(key)]; }
    const JsonValue& At(std::size_t index) const;
    /// Compact JSON of the value (members in name order), for comparing trees.
    std::string Dump() const;

private:
    friend class JsonParser;
    Kind FKind = Kind::Null;
    bool FBool = false;
    double FNumber = 0;
    std::string FText;
    std::vector<JsonValue> FItems;
    std::map<std::string, JsonValue> FMembers;
};

} // namespace pressglint::test
