#pragma once
/// \file
/// The byte-level PDF object writer: object numbers, indirect-object framing, the
/// cross-reference section, Flate compression of streams and the encryption hooks through
/// which every string and stream passes. The PDF engine inherits it; it is usable alone on
/// any TStream.

#include "platform/Exception.h"
#include "platform/graphics/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pressglint {

/// The compressor failed (no memory for its state).
PRESSGLINT_DECLARE_ERROR(ECompressionError, Exception);
/// The file grew beyond what a cross-reference entry can address (ten decimal digits).
PRESSGLINT_DECLARE_ERROR(EPDFFileTooLarge, ERangeError);
/// The writer was used out of order (no output open, an object number never handed out).
PRESSGLINT_DECLARE_ERROR(EPDFWriterError, Exception);

/// Compression levels: clFastest writes stored deflate blocks (level 0), clNormal level 1,
/// clMaxCompress level 6 (zlib's default level).
enum class TzkCompressionLevel : std::uint8_t { clFastest, clNormal, clMaxCompress };

/// Stream compression settings.
class TzkCompression {
public:
    void Assign(const TzkCompression& source) { *this = source; }
    /// Streams are Flate-compressed and carry /Filter /FlateDecode (default true).
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    /// Default clMaxCompress.
    TzkCompressionLevel Level() const { return FLevel; }
    void SetLevel(TzkCompressionLevel v) { FLevel = v; }

private:
    bool FEnabled = true;
    TzkCompressionLevel FLevel = TzkCompressionLevel::clMaxCompress;
};

/// Appends the bytes of `input` to `output`: copied unchanged when `compressed` is false,
/// otherwise as one zlib stream (RFC 1950: header, deflate data with a 32 KiB window, Adler-32)
/// at `level`, made by libdeflate from the whole buffer (faster than zlib, and no larger at
/// the same level). Returns the number of bytes appended. ECompressionError when the
/// compressor cannot be set up.
std::int64_t CompressStream(const TMemoryStream& input, TStream& output, bool compressed,
                            TzkCompressionLevel level);

/// Writes numbered indirect objects strictly front to back to an output stream and records
/// where each begins. Offsets count from the first byte written after BeginObjects.
class TzkPDFObjectWriter {
public:
    TzkPDFObjectWriter();
    virtual ~TzkPDFObjectWriter();
    TzkPDFObjectWriter(const TzkPDFObjectWriter&) = delete;
    TzkPDFObjectWriter& operator=(const TzkPDFObjectWriter&) = delete;

    /// The compression settings (owned). SetCompression replaces them by `c`, which the
    /// writer then owns; nullptr restores the defaults.
    TzkCompression& Compression() { return *FCompression; }
    const TzkCompression& Compression() const { return *FCompression; }
    void SetCompression(std::unique_ptr<TzkCompression> c);

    // --- one document ------------------------------------------------------------------------

    /// Starts a document on `output` (not owned): numbers restart after the five reserved
    /// ones (the first handed out is 6), the offset counter and the cross-reference records
    /// are reset.
    void BeginObjects(TStream& output);
    /// Forgets the output stream and the records (the stream itself is left alone).
    void EndObjects() noexcept;
    bool HasOutput() const { return FOutput != nullptr; }
    /// Bytes written since BeginObjects: the offset of the next byte.
    std::int64_t OutputOffset() const { return FOffset; }

    /// Hands out the next object number.
    int GetNewObjNo();
    /// The highest number handed out so far (5 right after BeginObjects).
    int LastObjNo() const { return FLastObjNo; }
    /// "n 0 obj".
    static std::string MakeObjHead(int objNo);
    /// "n 0 R".
    static std::string MakeObjRef(int objNo);
    /// One cross-reference entry without line end: "%.10d %.5d %c". EPDFFileTooLarge when
    /// the offset does not fit ten digits.
    static std::string MakeXRef(std::int64_t offset, int genNum, char type);

    /// Frames and writes object `objNo`: a body containing CR LF is wrapped in "<<\r\n" and
    /// ">>"; then "n 0 obj\r\n" + body + "\r\n", and "endobj\r\n" when `complete`.
    void WriteObj(std::string_view body, int objNo, bool complete);
    /// Records that object `objNo` begins at offset `pos` (the first record of a number
    /// counts). EPDFFileTooLarge beyond ten digits; EPDFWriterError for a number never
    /// handed out.
    void AppendXRef(std::int64_t pos, int objNo);
    /// Whether object `objNo` has been recorded.
    bool IsObjWritten(int objNo) const;

    /// Writes raw bytes to the output.
    void WriteOutput(std::string_view bytes);
    void WriteOutput(const TMemoryStream& data);

    /// Writes stream object `objNo`: dictionary `entries` + "/Length L 0 R" (+ "/Filter
    /// /FlateDecode" when compression is on) + CR LF, the data of `source` compressed as
    /// Compression() says and passed through WritePDFStream, then the length as object L
    /// (`lengthObjNo`, or a new number when 0). Returns the data length.
    std::int64_t WriteStreamObj(int objNo, std::string_view entries, const TMemoryStream& source,
                                int lengthObjNo = 0);
    /// Writes "stream\r\n", `data` after WritePDFStream for `objNo`, and
    /// "\r\nendstream\r\nendobj\r\n": the rest of a stream object whose dictionary was
    /// written with WriteObj(..., false).
    void WriteStreamData(TMemoryStream& data, int objNo);

    /// Writes a null object for every handed-out number that was never written, so that
    /// no cross-reference entry is missing.
    void WriteUnusedObjects();
    /// Writes the cross-reference section for objects 0 .. LastObjNo; returns its offset
    /// (for startxref). EPDFWriterError when a number has no object.
    std::int64_t WriteXRefSection();
    /// Writes "trailer\r\n<<\r\n" + entries + "\r\n>>\r\nstartxref\r\n" + offset + "\r\n%%EOF".
    void WriteTrailer(std::string_view entries, std::int64_t startXRef);

    // --- encryption hooks ----------------------------------------------------------------------

    /// Every string value that stands in object `objNo` passes here; returns the bytes to
    /// write (as many for RC4, more for AES). Passes them through unchanged unless a descendant
    /// encrypts.
    virtual std::string WritePDFString(std::string input, int objNo, int genNo);
    /// Every stream's data passes here before it is written; may replace the first `size`
    /// bytes by their cipher text, StreamLength(size) bytes. Does nothing unless a
    /// descendant encrypts.
    virtual void WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo, int genNo);
    /// The /Length of a stream of `size` bytes once WritePDFStream has been at it: `size`,
    /// unless a descendant's cipher adds to it (AES: its IV and padding).
    virtual std::int64_t StreamLength(std::int64_t size) const;

    /// Hex digits of a Unicode text string for object `objNo`: FE FF + UTF-16BE of `text`,
    /// through WritePDFString, as GetHexOfStr ("FEFF00410042" for "AB").
    std::string ToUnicodeHex(std::u16string_view text, int objNo, int genNo);

private:
    void RequireOutput() const;

    std::unique_ptr<TzkCompression> FCompression;
    TStream* FOutput = nullptr;
    std::int64_t FOffset = 0;
    int FLastObjNo = 5;
    /// (offset, object number), one a record, in the order written.
    std::vector<std::pair<std::int64_t, int>> FXRefTable;
    /// First recorded offset of each number (-1: none), indexed by object number.
    std::vector<std::int64_t> FFirstOffset;
};

} // namespace pressglint
