#include "pdf/zkPDFObjWriter.h"

#include "pdf/zkPDFUtils.h"
#include "platform/Narrow.h"

#include <libdeflate.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace pressglint {

namespace {

/// Largest offset a cross-reference entry can hold.
constexpr std::int64_t CMaxXRefOffset = 9999999999;
/// Largest compressed stream kept in a per-thread buffer between calls; larger ones get a
/// buffer of their own, returned at once.
constexpr std::size_t CKeptBuffer = std::size_t{4} << 20;

int DeflateLevel(TzkCompressionLevel level) {
    switch (level) {
    case TzkCompressionLevel::clFastest:
        return 0; // stored blocks
    case TzkCompressionLevel::clNormal:
        return 1;
    case TzkCompressionLevel::clMaxCompress:
        break;
    }
    return 6; // zlib's default level
}

struct TCompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

/// The compressor of `level`, one per thread and level: setting one up allocates and clears
/// more memory than compressing a page of text takes.
libdeflate_compressor& ThreadCompressor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, TCompressorFree>, 7> kept;
    auto& c = kept.at(static_cast<std::size_t>(level));
    if (!c) {
        c.reset(libdeflate_alloc_compressor(level));
        if (!c) {
            throw ECompressionError("insufficient memory");
        }
    }
    return *c;
}

std::string PadNumber(std::int64_t value, std::size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) {
        s.insert(0, width - s.size(), '0');
    }
    return s;
}

} // namespace

std::int64_t CompressStream(const TMemoryStream& input, TStream& output, bool compressed,
                            TzkCompressionLevel level) {
    const auto size = static_cast<std::size_t>(input.Size());
    if (!compressed) {
        output.Write(input.Memory(), size);
        return input.Size();
    }
    // The whole buffer in one call: the input is in memory already.
    libdeflate_compressor& c = ThreadCompressor(DeflateLevel(level));
    const std::size_t bound = libdeflate_zlib_compress_bound(&c, size);
    thread_local std::vector<std::uint8_t> kept;
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* out = nullptr;
    if (bound <= CKeptBuffer) {
        if (kept.size() < bound) {
            kept.resize(bound);
        }
        out = kept.data();
    } else {
        own.reset(new std::uint8_t[bound]); // not cleared: only what is written is touched
        out = own.get();
    }
    const std::size_t produced = libdeflate_zlib_compress(&c, input.Memory(), size, out, bound);
    if (produced == 0) {
        throw ECompressionError("buffer error"); // cannot happen with the bound's room
    }
    output.Write(out, produced);
    return static_cast<std::int64_t>(produced);
}

TzkPDFObjectWriter::TzkPDFObjectWriter()
    : FCompression(std::make_unique<TzkCompression>()), FFirstOffset(6, -1) {}

TzkPDFObjectWriter::~TzkPDFObjectWriter() = default;

void TzkPDFObjectWriter::SetCompression(std::unique_ptr<TzkCompression> c) {
    FCompression = c ? std::move(c) : std::make_unique<TzkCompression>();
}

void TzkPDFObjectWriter::BeginObjects(TStream& output) {
    FOutput = &output;
    FOffset = 0;
    FLastObjNo = 5;
    FXRefTable.clear();
    FFirstOffset.assign(6, -1);
}

void TzkPDFObjectWriter::EndObjects() noexcept {
    FOutput = nullptr;
    FXRefTable.clear();
    FXRefTable.shrink_to_fit();
    FFirstOffset.assign(6, -1);
    FFirstOffset.shrink_to_fit();
    FLastObjNo = 5;
}

void TzkPDFObjectWriter::RequireOutput() const {
    if (!FOutput) {
        throw EPDFWriterError("No PDF output is open");
    }
}

int TzkPDFObjectWriter::GetNewObjNo() {
    if (FLastObjNo == std::numeric_limits<int>::max()) {
        throw EPDFFileTooLarge("The PDF file has too many objects");
    }
    ++FLastObjNo;
    FFirstOffset.resize(static_cast<std::size_t>(FLastObjNo) + 1, -1);
    return FLastObjNo;
}

std::string TzkPDFObjectWriter::MakeObjHead(int objNo) {
    return std::to_string(objNo) + " 0 obj";
}

std::string TzkPDFObjectWriter::MakeObjRef(int objNo) {
    return std::to_string(objNo) + " 0 R";
}

std::string TzkPDFObjectWriter::MakeXRef(std::int64_t offset, int genNum, char type) {
    if (offset < 0 || offset > CMaxXRefOffset) {
        throw EPDFFileTooLarge("The PDF file is too large: byte offset " + std::to_string(offset) +
                               " does not fit a cross-reference entry (at most 9999999999)");
    }
    std::string entry = PadNumber(offset, 10);
    entry += ' ';
    entry += PadNumber(genNum, 5);
    entry += ' ';
    entry += type;
    return entry;
}

void TzkPDFObjectWriter::AppendXRef(std::int64_t pos, int objNo) {
    if (objNo < 1 || objNo > FLastObjNo) {
        throw EPDFWriterError("Object number " + std::to_string(objNo) + " was never handed out");
    }
    if (pos < 0 || pos > CMaxXRefOffset) {
        throw EPDFFileTooLarge("The PDF file is too large: object " + std::to_string(objNo) +
                               " would begin at byte " + std::to_string(pos) +
                               ", beyond what a cross-reference entry holds (9999999999)");
    }
    FXRefTable.emplace_back(pos, objNo);
    auto& first = FFirstOffset[static_cast<std::size_t>(objNo)];
    if (first < 0) {
        first = pos;
    }
}

bool TzkPDFObjectWriter::IsObjWritten(int objNo) const {
    return objNo >= 1 && objNo <= FLastObjNo && FFirstOffset[static_cast<std::size_t>(objNo)] >= 0;
}

void TzkPDFObjectWriter::WriteOutput(std::string_view bytes) {
    RequireOutput();
    if (bytes.empty()) {
        return;
    }
    FOutput->Write(bytes.data(), bytes.size());
    FOffset = narrow<std::int64_t>(checkedAdd(narrow<std::uint64_t>(FOffset), bytes.size()));
}

void TzkPDFObjectWriter::WriteOutput(const TMemoryStream& data) {
    WriteOutput(std::string_view(reinterpret_cast<const char*>(data.Memory()),
                                 static_cast<std::size_t>(data.Size())));
}

void TzkPDFObjectWriter::WriteObj(std::string_view body, int objNo, bool complete) {
    RequireOutput();
    std::string text = MakeObjHead(objNo);
    text += "\r\n";
    if (body.find("\r\n") != std::string_view::npos) {
        text += "<<\r\n";
        text += body;
        text += ">>";
    } else {
        text += body;
    }
    text += "\r\n";
    if (complete) {
        text += "endobj\r\n";
    }
    AppendXRef(FOffset, objNo);
    WriteOutput(text);
}

std::int64_t TzkPDFObjectWriter::WriteStreamObj(int objNo, std::string_view entries,
                                                const TMemoryStream& source, int lengthObjNo) {
    int lengthNo = lengthObjNo != 0 ? lengthObjNo : GetNewObjNo();
    std::string dict(entries);
    dict += "/Length " + MakeObjRef(lengthNo);
    if (Compression().Enabled()) {
        dict += "/Filter /FlateDecode";
    }
    dict += "\r\n";
    WriteObj(dict, objNo, false);
    TMemoryStream data;
    std::int64_t length =
        CompressStream(source, data, Compression().Enabled(), Compression().Level());
    WriteStreamData(data, objNo);
    WriteObj(std::to_string(StreamLength(length)), lengthNo, true);
    return length;
}

void TzkPDFObjectWriter::WriteStreamData(TMemoryStream& data, int objNo) {
    WriteOutput("stream\r\n");
    WritePDFStream(data, data.Size(), objNo, 0);
    WriteOutput(data);
    WriteOutput("\r\nendstream\r\nendobj\r\n");
}

void TzkPDFObjectWriter::WriteUnusedObjects() {
    for (int n = 1; n <= FLastObjNo; ++n) {
        if (!IsObjWritten(n)) {
            WriteObj("null", n, true);
        }
    }
}

std::int64_t TzkPDFObjectWriter::WriteXRefSection() {
    RequireOutput();
    std::int64_t start = FOffset;
    std::string text = "xref\r\n0 " + std::to_string(static_cast<std::int64_t>(FLastObjNo) + 1) +
                       "\r\n" + MakeXRef(0, 65535, 'f') + "\r\n";
    text.reserve(text.size() + static_cast<std::size_t>(FLastObjNo) * 20);
    for (int n = 1; n <= FLastObjNo; ++n) {
        std::int64_t offset = FFirstOffset[static_cast<std::size_t>(n)];
        if (offset < 0) {
            throw EPDFWriterError("Object " + std::to_string(n) +
                                  " was handed out but never written");
        }
        text += MakeXRef(offset, 0, 'n');
        text += "\r\n";
    }
    WriteOutput(text);
    return start;
}

void TzkPDFObjectWriter::WriteTrailer(std::string_view entries, std::int64_t startXRef) {
    std::string text = "trailer\r\n<<\r\n";
    text += entries;
    text += "\r\n>>\r\nstartxref\r\n";
    text += std::to_string(startXRef);
    text += "\r\n%%EOF";
    WriteOutput(text);
}

std::string TzkPDFObjectWriter::WritePDFString(std::string input, int /*objNo*/, int /*genNo*/) {
    return input;
}

void TzkPDFObjectWriter::WritePDFStream(TMemoryStream& /*stream*/, std::int64_t /*size*/,
                                        int /*objNo*/, int /*genNo*/) {}

std::int64_t TzkPDFObjectWriter::StreamLength(std::int64_t size) const {
    return size;
}

std::string TzkPDFObjectWriter::ToUnicodeHex(std::u16string_view text, int objNo, int genNo) {
    return GetHexOfStr(WritePDFString(ToUnicodeBytes(text), objNo, genNo));
}

} // namespace pressglint
