#include "pdf/zkPDFObjWriter.h"

#include "pdf/zkPDFUtils.h"
#include "platform/Narrow.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

namespace pressglint {

namespace {

/// Largest offset a cross-reference entry can hold.
constexpr std::int64_t CMaxXRefOffset = 9999999999;
/// Output chunk of the compressor.
constexpr std::size_t CCompressChunk = 131072;

int ZlibLevel(TzkCompressionLevel level) {
    switch (level) {
    case TzkCompressionLevel::clFastest:
        return 0;
    case TzkCompressionLevel::clNormal:
        return 1;
    case TzkCompressionLevel::clMaxCompress:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

[[noreturn]] void ThrowZlib(int code) {
    throw ECompressionError(zError(code));
}

/// A deflate state kept per thread and reset between streams: setting one up allocates and
/// clears some 270 KiB, more work than compressing a page of text. Reset, it compresses to
/// the same bytes as a new one.
class TDeflater {
public:
    TDeflater() = default;
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    ~TDeflater() {
        if (FReady) {
            deflateEnd(&FStream);
        }
    }
    z_stream& For(int level) {
        if (FReady && FLevel == level && deflateReset(&FStream) == Z_OK) {
            return FStream;
        }
        if (FReady) {
            deflateEnd(&FStream);
            FReady = false;
        }
        FStream = z_stream{};
        const int rc = deflateInit2(&FStream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            ThrowZlib(rc);
        }
        FReady = true;
        FLevel = level;
        return FStream;
    }

private:
    z_stream FStream{};
    int FLevel = 0;
    bool FReady = false;
};

TDeflater& ThreadDeflater() {
    thread_local TDeflater deflater;
    return deflater;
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
    if (!compressed) {
        output.Write(input.Memory(), static_cast<std::size_t>(input.Size()));
        return input.Size();
    }
    z_stream& zs = ThreadDeflater().For(ZlibLevel(level));
    int rc = Z_OK;
    thread_local std::vector<std::uint8_t> chunk(CCompressChunk);
    const std::uint8_t* next = input.Memory();
    std::size_t left = static_cast<std::size_t>(input.Size());
    std::int64_t produced = 0;
    // zlib counts in uInt; feed very large inputs in pieces.
    constexpr std::size_t CMaxFeed = std::numeric_limits<uInt>::max() / 2;
    do {
        std::size_t feed = std::min(left, CMaxFeed);
        zs.next_in = const_cast<Bytef*>(next);
        zs.avail_in = static_cast<uInt>(feed);
        next += feed;
        left -= feed;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            rc = deflate(&zs, flush);
            if (rc < 0 && rc != Z_BUF_ERROR) {
                ThrowZlib(rc);
            }
            std::size_t have = chunk.size() - zs.avail_out;
            if (have > 0) {
                output.Write(chunk.data(), have);
                produced += static_cast<std::int64_t>(have);
            }
        } while (zs.avail_out == 0);
    } while (left > 0);
    if (rc != Z_STREAM_END) {
        ThrowZlib(Z_STREAM_ERROR);
    }
    return produced;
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
    WriteObj(std::to_string(length), lengthNo, true);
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

std::string TzkPDFObjectWriter::ToUnicodeHex(std::u16string_view text, int objNo, int genNo) {
    return GetHexOfStr(WritePDFString(ToUnicodeBytes(text), objNo, genNo));
}

} // namespace pressglint
