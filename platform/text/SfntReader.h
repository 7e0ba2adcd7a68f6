#pragma once
// The table directory of an sfnt font file (a single font or one member of a collection),
// read straight from the file. Internal to the font service.

#include <cstdint>
#include <istream>
#include <vector>

namespace pressglint {

struct TSfntTableRecord {
    std::uint32_t Tag = 0;
    std::uint32_t Offset = 0; ///< from the start of the file
    std::uint32_t Length = 0;
};

struct TSfntFileInfo {
    bool Valid = false;      ///< an sfnt font (or collection) with member `index`
    bool Collection = false; ///< the file starts with 'ttcf'
    std::uint32_t DirectoryOffset = 0;
    std::uint64_t FileSize = 0;
    std::vector<TSfntTableRecord> Tables; ///< only records that lie inside the file
};

/// Reads the table directory of member `index` (0 for a single font).
TSfntFileInfo ReadSfntDirectory(std::istream& in, int index);
/// The record of `tag`, or null.
const TSfntTableRecord* FindSfntTable(const std::vector<TSfntTableRecord>& tables,
                                      std::uint32_t tag);
/// `length` bytes from `offset`; fewer when the file ends first.
std::vector<std::uint8_t> ReadFileRange(std::istream& in, std::uint64_t offset,
                                        std::uint64_t length);

} // namespace pressglint
