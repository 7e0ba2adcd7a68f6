#include "platform/graphics/Metafile.h"

#include "platform/Narrow.h"

#include <array>
#include <cstring>

namespace pressglint {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kHeaderSize = 88;
constexpr std::uint32_t kEofSize = 20;
constexpr std::size_t kMaxRecordSize = std::size_t{1} << 30;

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::size_t RecordBytes(const TMetafileRecord& r) {
    return 8 + ((r.Params.size() + 3) & ~std::size_t{3});
}

[[noreturn]] void Invalid(const std::string& why) {
    throw EInvalidGraphic("Metafile is not valid: " + why);
}

} // namespace

void TMetafile::AddRecord(TMetafileRecord record) {
    if (record.Type == kEmrHeader || record.Type == kEmrEof) {
        throw EInvalidGraphicOperation("EMR_HEADER and EMR_EOF are not drawing records");
    }
    if (record.Params.size() > kMaxRecordSize) {
        throw ERangeError("Metafile record too large");
    }
    FRecords.push_back(std::move(record));
}

void TMetafile::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    const auto* other = dynamic_cast<const TMetafile*>(&source);
    if (!other) {
        throw EInvalidGraphicOperation(std::string("Cannot assign a ") + source.ClassName() +
                                       " to a TMetafile");
    }
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    FRecords = other->FRecords;
}

void TMetafile::SaveToStream(TStream& stream) const {
    std::uint64_t total = kHeaderSize + kEofSize;
    for (const auto& r : FRecords) {
        total = checkedAdd(total, RecordBytes(r));
    }
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    Put32(header, 0, kEmrHeader);
    Put32(header, 4, kHeaderSize);
    // rclBounds (inclusive, device pixels) and rclFrame (0.01 mm at 96 pixels per inch).
    Put32(header, 8, 0);
    Put32(header, 12, 0);
    Put32(header, 16, static_cast<std::uint32_t>(FWidth > 0 ? FWidth - 1 : 0));
    Put32(header, 20, static_cast<std::uint32_t>(FHeight > 0 ? FHeight - 1 : 0));
    Put32(header, 32, static_cast<std::uint32_t>(FWidth * 2540LL / 96));
    Put32(header, 36, static_cast<std::uint32_t>(FHeight * 2540LL / 96));
    Put32(header, 40, kEmfSignature);
    Put32(header, 44, 0x10000);
    Put32(header, 48, narrow<std::uint32_t>(total));
    Put32(header, 52, narrow<std::uint32_t>(FRecords.size() + 2));
    Put32(header, 56, 1); // nHandles: the stock-object slot
    // szlDevice in pixels and szlMillimeters of a 96 pixels-per-inch reference device.
    Put32(header, 72, 1920);
    Put32(header, 76, 1080);
    Put32(header, 80, 508);
    Put32(header, 84, 286);
    stream.Write(header.data(), header.size());

    std::vector<std::uint8_t> head(8);
    const std::array<std::uint8_t, 3> pad{};
    for (const auto& r : FRecords) {
        Put32(head, 0, r.Type);
        Put32(head, 4, narrow<std::uint32_t>(RecordBytes(r)));
        stream.Write(head.data(), head.size());
        stream.Write(r.Params.data(), r.Params.size());
        stream.Write(pad.data(), RecordBytes(r) - 8 - r.Params.size());
    }
    std::vector<std::uint8_t> eof(kEofSize, 0);
    Put32(eof, 0, kEmrEof);
    Put32(eof, 4, kEofSize);
    Put32(eof, 12, 16); // offPalEntries
    Put32(eof, 16, kEofSize);
    stream.Write(eof.data(), eof.size());
}

void TMetafile::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < static_cast<std::int64_t>(kHeaderSize)) {
        Invalid("too short");
    }
    std::vector<std::uint8_t> bytes(narrow<std::size_t>(available));
    stream.ReadBuffer(bytes.data(), bytes.size());
    const std::uint8_t* p = bytes.data();
    const std::uint32_t headerSize = Get32(p + 4);
    if (Get32(p) != kEmrHeader || Get32(p + 40) != kEmfSignature || headerSize < kHeaderSize ||
        headerSize > bytes.size() || headerSize % 4 != 0) {
        Invalid("no EMF header");
    }
    const auto left = static_cast<std::int32_t>(Get32(p + 8));
    const auto top = static_cast<std::int32_t>(Get32(p + 12));
    const auto right = static_cast<std::int32_t>(Get32(p + 16));
    const auto bottom = static_cast<std::int32_t>(Get32(p + 20));
    std::vector<TMetafileRecord> records;
    std::size_t at = headerSize;
    bool ended = false;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t type = Get32(p + at);
        const std::uint32_t size = Get32(p + at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at) {
            Invalid("record " + std::to_string(records.size() + 1) + " has a bad size");
        }
        if (type == kEmrEof) {
            ended = true;
            break;
        }
        if (type == kEmrHeader) {
            Invalid("a second header");
        }
        records.push_back({type, std::vector<std::uint8_t>(p + at + 8, p + at + size)});
        at += size;
    }
    if (!ended) {
        Invalid("no EMR_EOF record");
    }
    const long long w = static_cast<long long>(right) - left + 1;
    const long long h = static_cast<long long>(bottom) - top + 1;
    FWidth = w > 0 && w <= INT32_MAX ? static_cast<int>(w) : 0;
    FHeight = h > 0 && h <= INT32_MAX ? static_cast<int>(h) : 0;
    FRecords = std::move(records);
}

std::unique_ptr<TGraphic> TMetafile::NewInstance() const {
    return std::make_unique<TMetafile>();
}

void TMetafile::Draw(TCanvas& /*canvas*/, const TRect& /*dest*/) const {
    if (FRecords.empty()) {
        return;
    }
    throw EInvalidGraphicOperation("Drawing the records of a metafile onto a bitmap is not "
                                   "supported");
}

} // namespace pressglint
