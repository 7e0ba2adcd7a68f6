#pragma once
/// \file
/// TWideStrings: the engine's list of wide strings (text items hold their lines in one).

#include "platform/graphics/Streams.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

/// A list of UTF-16 strings. Reading outside the list gives the empty string; writing at
/// index Count appends; other writes, inserts and deletes outside the list are ignored.
class TWideStrings {
public:
    TWideStrings() = default;
    TWideStrings(const TWideStrings&) = default;
    TWideStrings& operator=(const TWideStrings&) = default;

    int Count() const { return static_cast<int>(FStrings.size()); }
    bool Empty() const { return FStrings.empty(); }
    /// The string at `index`, or the empty string outside 0 .. Count - 1.
    const std::u16string& Get(int index) const;
    /// Replaces the string at `index`; `index` = Count appends; a negative index or one
    /// beyond Count is ignored.
    void Put(int index, const std::u16string& s);
    const std::u16string& operator[](int index) const { return Get(index); }

    /// Appends `s`; returns its index.
    int Add(const std::u16string& s);
    /// Inserts `s` before `index` (0 .. Count); any other index is ignored.
    void Insert(int index, const std::u16string& s);
    /// Removes the string at `index`; an index outside the list is ignored.
    void Delete(int index);
    void Clear() { FStrings.clear(); }
    /// The first index holding exactly `s`, or -1.
    int IndexOf(std::u16string_view s) const;
    /// The first index holding `s` with ASCII and Latin-1 letters compared without case, or -1.
    int IndexOfIgnoreCase(std::u16string_view s) const;

    /// Replaces the list by the lines of `text`: CR LF, LF and CR each end a line; a text
    /// that ends with a line end has no empty last line.
    void SetTextStr(std::u16string_view text);
    /// The strings, each followed by CR LF.
    std::u16string Text() const;

    /// Replaces the list by the lines of the stream's remaining bytes: UTF-16 with a byte
    /// order mark (either order), UTF-8 (with or without its mark) or, for bytes that are not
    /// valid UTF-8, Windows-1252.
    void LoadFromStream(TStream& stream);
    /// LoadFromStream on the file `path` (UTF-8 path); EFOpenError when it cannot be opened.
    void LoadFromFile(const std::string& path);

    /// The strings themselves, for code that edits them in place.
    std::vector<std::u16string>& Strings() { return FStrings; }
    const std::vector<std::u16string>& Strings() const { return FStrings; }
    std::vector<std::u16string>::const_iterator begin() const { return FStrings.begin(); }
    std::vector<std::u16string>::const_iterator end() const { return FStrings.end(); }
    bool operator==(const TWideStrings&) const = default;

private:
    std::vector<std::u16string> FStrings;
};

} // namespace pressglint
