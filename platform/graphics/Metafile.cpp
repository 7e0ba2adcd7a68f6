// TMetafile: storage, reading and writing enhanced metafiles, record enumeration, the safe
// record check and transform composition.
#include "platform/graphics/Metafile.h"

#include "platform/Narrow.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <array>
#include <cmath>
#include <cstring>

namespace pressglint {

namespace {

constexpr std::uint32_t CEmrHeader = 1;
constexpr std::uint32_t CEmrEof = 14;
constexpr std::uint32_t CEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t CHeaderSize = 88;
constexpr std::uint32_t CEofSize = 20;
constexpr std::size_t CMaxRecordSize = std::size_t{1} << 30;
// The last record type libUEMF knows how to check.
constexpr std::uint32_t CLastKnownType = 122;

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void PutRect(std::vector<std::uint8_t>& out, std::size_t at, const TRect& r) {
    Put32(out, at, static_cast<std::uint32_t>(r.Left));
    Put32(out, at + 4, static_cast<std::uint32_t>(r.Top));
    Put32(out, at + 8, static_cast<std::uint32_t>(r.Right));
    Put32(out, at + 12, static_cast<std::uint32_t>(r.Bottom));
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t GetI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(Get32(p));
}

TRect GetRect(const std::uint8_t* p) {
    return TRect{GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)};
}

std::size_t RecordBytes(const TMetafileRecord& r) {
    return 8 + ((r.Params.size() + 3) & ~std::size_t{3});
}

[[noreturn]] void Invalid(const std::string& why) {
    throw EInvalidGraphic("Metafile is not valid: " + why);
}

// Pixels at 96 per inch for a length in 0.01 mm, and back.
int FrameToPixels(long long hundredthsMm) {
    const double px = static_cast<double>(hundredthsMm) * 96.0 / 2540.0;
    return px > 0 && px < 2147483647.0 ? static_cast<int>(std::lround(px)) : 0;
}
int PixelsToFrame(int px) {
    return static_cast<int>(std::lround(static_cast<double>(px) * 2540.0 / 96.0));
}

// The types below 123 that libUEMF does not check (reserved numbers and records it never
// implemented); it would print a warning for them.
bool IsCheckedType(std::uint32_t type) {
    switch (type) {
    case 69:
    case 96:
    case 97:
    case 102:
    case 103:
    case 105:
    case 106:
    case 107:
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
    case 117:
    case 119:
    case 120:
    case 121:
        return false;
    default:
        return true;
    }
}

bool IsCreateRecord(std::uint32_t type) {
    switch (type) {
    case U_EMR_CREATEPEN:
    case U_EMR_CREATEBRUSHINDIRECT:
    case U_EMR_CREATEPALETTE:
    case U_EMR_EXTCREATEFONTINDIRECTW:
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_EXTCREATEPEN:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_CREATECOLORSPACEW:
        return true;
    default:
        return false;
    }
}

std::vector<std::uint8_t> HeaderBytes(const TMetafileHeader& h, std::uint64_t total,
                                      std::size_t records, std::uint32_t handles) {
    std::vector<std::uint8_t> header(CHeaderSize, 0);
    Put32(header, 0, CEmrHeader);
    Put32(header, 4, CHeaderSize);
    PutRect(header, 8, h.Bounds);
    PutRect(header, 24, h.Frame);
    Put32(header, 40, CEmfSignature);
    Put32(header, 44, 0x10000);
    Put32(header, 48, narrow<std::uint32_t>(total));
    Put32(header, 52, narrow<std::uint32_t>(records));
    Put32(header, 56, handles);
    Put32(header, 72, static_cast<std::uint32_t>(h.DevicePixelsX));
    Put32(header, 76, static_cast<std::uint32_t>(h.DevicePixelsY));
    Put32(header, 80, static_cast<std::uint32_t>(h.DeviceMillimetersX));
    Put32(header, 84, static_cast<std::uint32_t>(h.DeviceMillimetersY));
    return header;
}

std::vector<std::uint8_t> EofBytes() {
    std::vector<std::uint8_t> eof(CEofSize, 0);
    Put32(eof, 0, CEmrEof);
    Put32(eof, 4, CEofSize);
    Put32(eof, 12, 16); // offPalEntries
    Put32(eof, 16, CEofSize);
    return eof;
}

// Object-table size a reader needs: one more than the largest index created (index 0 is
// reserved).
std::uint32_t HandleCount(const std::vector<TMetafileRecord>& records) {
    std::uint32_t handles = 1;
    for (const auto& r : records) {
        if (IsCreateRecord(r.Type) && r.Params.size() >= 4) {
            const std::uint32_t index = Get32(r.Params.data());
            if (index < 0xFFFF && index + 1 > handles) {
                handles = index + 1;
            }
        }
    }
    return handles;
}

} // namespace

TXForm CombineTransform(const TXForm& a, const TXForm& b) {
    TXForm r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

void TMetafile::SetWidth(int w) {
    FWidth = std::max(0, w);
    FHeader.Bounds.Left = 0;
    FHeader.Bounds.Right = FWidth > 0 ? FWidth - 1 : 0;
    FHeader.Frame.Left = 0;
    FHeader.Frame.Right = PixelsToFrame(FWidth);
}

void TMetafile::SetHeight(int h) {
    FHeight = std::max(0, h);
    FHeader.Bounds.Top = 0;
    FHeader.Bounds.Bottom = FHeight > 0 ? FHeight - 1 : 0;
    FHeader.Frame.Top = 0;
    FHeader.Frame.Bottom = PixelsToFrame(FHeight);
}

void TMetafile::AddRecord(TMetafileRecord record) {
    if (record.Type == CEmrHeader || record.Type == CEmrEof) {
        throw EInvalidGraphicOperation("EMR_HEADER and EMR_EOF are not drawing records");
    }
    if (record.Params.size() > CMaxRecordSize) {
        throw ERangeError("Metafile record too large");
    }
    FRecords.push_back(std::move(record));
}

void TMetafile::AddRecordBytes(const std::uint8_t* record, std::size_t size) {
    if (size < 8 || Get32(record + 4) != size) {
        throw EInvalidGraphicOperation("Metafile record size does not match its bytes");
    }
    AddRecord({Get32(record), std::vector<std::uint8_t>(record + 8, record + size)});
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
    FHeader = other->FHeader;
    FRecords = other->FRecords;
}

void TMetafile::SaveToStream(TStream& stream) const {
    std::uint64_t total = CHeaderSize + CEofSize;
    for (const auto& r : FRecords) {
        total = checkedAdd(total, RecordBytes(r));
    }
    const auto header = HeaderBytes(FHeader, total, FRecords.size() + 2, HandleCount(FRecords));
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
    const auto eof = EofBytes();
    stream.Write(eof.data(), eof.size());
}

void TMetafile::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < static_cast<std::int64_t>(CHeaderSize)) {
        Invalid("too short");
    }
    std::vector<std::uint8_t> bytes(narrow<std::size_t>(available));
    stream.ReadBuffer(bytes.data(), bytes.size());
    const std::uint8_t* p = bytes.data();
    const std::uint32_t headerSize = Get32(p + 4);
    if (Get32(p) != CEmrHeader || Get32(p + 40) != CEmfSignature || headerSize < CHeaderSize ||
        headerSize > bytes.size() || headerSize % 4 != 0) {
        Invalid("no EMF header");
    }
    TMetafileHeader header;
    header.Bounds = GetRect(p + 8);
    header.Frame = GetRect(p + 24);
    header.DevicePixelsX = GetI32(p + 72);
    header.DevicePixelsY = GetI32(p + 76);
    header.DeviceMillimetersX = GetI32(p + 80);
    header.DeviceMillimetersY = GetI32(p + 84);
    std::vector<TMetafileRecord> records;
    std::size_t at = headerSize;
    bool ended = false;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t type = Get32(p + at);
        const std::uint32_t size = Get32(p + at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at) {
            Invalid("record " + std::to_string(records.size() + 1) + " has a bad size");
        }
        if (type == CEmrEof) {
            ended = true;
            break;
        }
        if (type == CEmrHeader) {
            Invalid("a second header");
        }
        records.push_back({type, std::vector<std::uint8_t>(p + at + 8, p + at + size)});
        at += size;
    }
    if (!ended) {
        Invalid("no EMR_EOF record");
    }
    const long long fw = static_cast<long long>(header.Frame.Right) - header.Frame.Left;
    const long long fh = static_cast<long long>(header.Frame.Bottom) - header.Frame.Top;
    const long long bw = static_cast<long long>(header.Bounds.Right) - header.Bounds.Left + 1;
    const long long bh = static_cast<long long>(header.Bounds.Bottom) - header.Bounds.Top + 1;
    FWidth = fw > 0 ? FrameToPixels(fw) : (bw > 0 && bw <= INT32_MAX ? static_cast<int>(bw) : 0);
    FHeight = fh > 0 ? FrameToPixels(fh) : (bh > 0 && bh <= INT32_MAX ? static_cast<int>(bh) : 0);
    FHeader = header;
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

void EnumEnhMetaFile(const TMetafile& metafile,
                     const std::function<void(const std::uint8_t*, std::size_t)>& visit) {
    std::uint64_t total = CHeaderSize + CEofSize;
    for (const auto& r : metafile.Records()) {
        total += RecordBytes(r);
    }
    const auto header = HeaderBytes(metafile.Header(), std::min<std::uint64_t>(total, UINT32_MAX),
                                    metafile.RecordCount() + 2, HandleCount(metafile.Records()));
    std::vector<std::uint32_t> buffer(CHeaderSize / 4);
    std::memcpy(buffer.data(), header.data(), header.size());
    visit(reinterpret_cast<const std::uint8_t*>(buffer.data()), header.size());
    for (const auto& r : metafile.Records()) {
        const std::size_t size = RecordBytes(r);
        buffer.assign(size / 4, 0);
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
        const std::uint32_t head[2] = {r.Type, static_cast<std::uint32_t>(size)};
        std::memcpy(bytes, head, 8);
        if (!r.Params.empty()) {
            std::memcpy(bytes + 8, r.Params.data(), r.Params.size());
        }
        visit(bytes, size);
    }
    const auto eof = EofBytes();
    buffer.assign(CEofSize / 4, 0);
    std::memcpy(buffer.data(), eof.data(), eof.size());
    visit(reinterpret_cast<const std::uint8_t*>(buffer.data()), eof.size());
}

bool IsEmfRecordSafe(const std::uint8_t* record, std::size_t size) {
    if (size < 8 || size % 4 != 0 || size > CMaxRecordSize + 8 || Get32(record + 4) != size) {
        return false;
    }
    const std::uint32_t type = Get32(record);
    if (type == 0 || type > CLastKnownType || !IsCheckedType(type)) {
        return true; // not a record libUEMF checks; nobody reads its fields
    }
    return U_emf_record_safe(reinterpret_cast<const char*>(record)) != 0;
}

} // namespace pressglint
