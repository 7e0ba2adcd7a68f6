#include "platform/text/SfntReader.h"

#include <algorithm>

namespace pressglint {

namespace {

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t p) {
    return (static_cast<std::uint32_t>(b[p]) << 24) | (static_cast<std::uint32_t>(b[p + 1]) << 16) |
           (static_cast<std::uint32_t>(b[p + 2]) << 8) | b[p + 3];
}

} // namespace

std::vector<std::uint8_t> ReadFileRange(std::istream& in, std::uint64_t offset,
                                        std::uint64_t length) {
    in.clear();
    in.seekg(0, std::ios::end);
    auto end = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    if (offset >= end) {
        return {};
    }
    length = std::min(length, end - offset);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return out;
}

TSfntFileInfo ReadSfntDirectory(std::istream& in, int index) {
    TSfntFileInfo info;
    in.clear();
    in.seekg(0, std::ios::end);
    info.FileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    std::vector<std::uint8_t> head = ReadFileRange(in, 0, 12);
    if (head.size() < 12 || index < 0) {
        return info;
    }
    std::uint32_t dir = 0;
    if (Be32(head, 0) == 0x74746366) { // 'ttcf'
        info.Collection = true;
        std::uint32_t count = Be32(head, 8);
        if (static_cast<std::uint32_t>(index) >= count) {
            return info;
        }
        std::vector<std::uint8_t> off =
            ReadFileRange(in, 12 + 4ULL * static_cast<unsigned>(index), 4);
        if (off.size() < 4) {
            return info;
        }
        dir = Be32(off, 0);
    } else if (index != 0) {
        return info;
    }
    std::vector<std::uint8_t> sfnt = ReadFileRange(in, dir, 12);
    if (sfnt.size() < 12) {
        return info;
    }
    std::uint32_t version = Be32(sfnt, 0);
    if (version != 0x00010000 && version != 0x4F54544F &&
        version != 0x74727565) { // 1.0, OTTO, true
        return info;
    }
    std::uint32_t numTables = (static_cast<std::uint32_t>(sfnt[4]) << 8) | sfnt[5];
    std::vector<std::uint8_t> records = ReadFileRange(in, dir + 12ULL, numTables * 16ULL);
    if (records.size() < numTables * 16ULL) {
        return info;
    }
    for (std::uint32_t i = 0; i < numTables; ++i) {
        TSfntTableRecord r{Be32(records, i * 16), Be32(records, i * 16 + 8),
                           Be32(records, i * 16 + 12)};
        if (static_cast<std::uint64_t>(r.Offset) + r.Length <= info.FileSize) {
            info.Tables.push_back(r);
        }
    }
    info.DirectoryOffset = dir;
    info.Valid = true;
    return info;
}

const TSfntTableRecord* FindSfntTable(const std::vector<TSfntTableRecord>& tables,
                                      std::uint32_t tag) {
    for (const auto& t : tables) {
        if (t.Tag == tag) {
            return &t;
        }
    }
    return nullptr;
}

} // namespace pressglint
