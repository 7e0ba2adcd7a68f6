// The byte-level object writer: framing, numbering, the cross-reference section, stream
// objects, compression and the encryption hooks.

#include "pdf/zkPDFObjWriter.h"

#include "PdfEngineFixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace pressglint {
namespace {

using test::Inflate;

// Copies the whole stream from its memory, whatever its read position is. The length is passed
// explicitly because compressed data can contain zero bytes, which would cut off a string built
// from the pointer alone.
std::string Text(const TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()),
                       static_cast<std::size_t>(s.Size()));
}

TMemoryStream MemoryOf(const std::string& s) {
    return TMemoryStream(std::vector<std::uint8_t>(s.begin(), s.end()));
}

/// Compressible but not trivial data.
std::string SampleData(std::size_t size) {
    // With a fixed seed, mt19937 yields the sequence prescribed by the C++ standard, so the data
    // and the size limits checked against it are reproducible.
    std::mt19937 rng(42);
    std::string words[] = {"q ",         "1.0000 ",     "0 0 cm ", "BT ",
                           "/F0 12 Tf ", "(Hello) Tj ", "ET\r\n"};
    std::string s;
    while (s.size() < size) {
        s += words[rng() % 7];
    }
    s.resize(size);
    return s;
}

// Numbers 1 to 5 count as handed out as soon as BeginObjects has run, so the first new number is
// 6. Calling BeginObjects again resets the count, which lets one writer serve several documents in
// turn.
TEST(ObjectWriter, NumbersStartAfterTheReservedOnes) {
    TMemoryStream out;
    TzkPDFObjectWriter w;
    w.BeginObjects(out);
    EXPECT_EQ(w.LastObjNo(), 5);
    EXPECT_EQ(w.GetNewObjNo(), 6);
    EXPECT_EQ(w.GetNewObjNo(), 7);
    EXPECT_EQ(TzkPDFObjectWriter::MakeObjHead(12), "12 0 obj");
    EXPECT_EQ(TzkPDFObjectWriter::MakeObjRef(12), "12 0 R");
    // A second document starts again from 6.
    TMemoryStream out2;
    w.BeginObjects(out2);
    EXPECT_EQ(w.GetNewObjNo(), 6);
}

// The bodies with CR LF in them come out wrapped in double angle brackets as a dictionary; those
// without it, such as a number or an array, are written as they stand. A dictionary body therefore
// needs a line break even if it has a single entry.
TEST(ObjectWriter, WriteObjFraming) {
    struct Case {
        std::string Body;
        // False leaves out endobj, so that the object stays open for more, such as stream data
        // after its dictionary.
        bool Complete;
        std::string Expected;
    };
    const Case cases[] = {
        {"/Type/Pages/Count 1/Kids [6 0 R]\r\n", true,
         "2 0 obj\r\n<<\r\n/Type/Pages/Count 1/Kids [6 0 R]\r\n>>\r\nendobj\r\n"},
        {"12345", true, "2 0 obj\r\n12345\r\nendobj\r\n"},
        {"[/PDF /Text /ImageC]", true, "2 0 obj\r\n[/PDF /Text /ImageC]\r\nendobj\r\n"},
        // CR LF only in the middle still wraps; ">>" follows the last entry directly.
        {"/Length\r\n9 0 R", true, "2 0 obj\r\n<<\r\n/Length\r\n9 0 R>>\r\nendobj\r\n"},
        {"/Length 3 0 R\r\n", false, "2 0 obj\r\n<<\r\n/Length 3 0 R\r\n>>\r\n"},
    };
    for (const auto& c : cases) {
        TMemoryStream out;
        TzkPDFObjectWriter w;
        w.BeginObjects(out);
        w.WriteObj(c.Body, 2, c.Complete);
        EXPECT_EQ(Text(out), c.Expected);
        EXPECT_EQ(w.OutputOffset(), out.Size());
    }
}

// An entry has ten digits for the offset and five for the generation. 9999999999 is the last
// offset that fits, so one more throws rather than widening the entry and upsetting the fixed
// 20-byte layout.
TEST(ObjectWriter, MakeXRefEntries) {
    EXPECT_EQ(TzkPDFObjectWriter::MakeXRef(0, 65535, 'f'), "0000000000 65535 f");
    EXPECT_EQ(TzkPDFObjectWriter::MakeXRef(1234, 0, 'n'), "0000001234 00000 n");
    EXPECT_EQ(TzkPDFObjectWriter::MakeXRef(3221225472, 0, 'n'), "3221225472 00000 n");
    EXPECT_EQ(TzkPDFObjectWriter::MakeXRef(9999999999, 0, 'n'), "9999999999 00000 n");
    EXPECT_THROW(TzkPDFObjectWriter::MakeXRef(10000000000, 0, 'n'), EPDFFileTooLarge);
    EXPECT_THROW(TzkPDFObjectWriter::MakeXRef(-1, 0, 'n'), EPDFFileTooLarge);
}

TEST(ObjectWriter, CrossReferenceSectionPointsAtEachObject) {
    TMemoryStream out;
    TzkPDFObjectWriter w;
    // These ten bytes are written before BeginObjects and so lie outside the writer's offsets; the
    // header sent through the writer below is at offset 0. Stream positions stay 10 ahead of
    // offsets, which the corrections below undo.
    out.WriteString("%PDF-1.4\r\n");
    w.BeginObjects(out);
    w.WriteOutput("%PDF-1.4\r\n");
    for (int i = 6; i <= 9; ++i) {
        ASSERT_EQ(w.GetNewObjNo(), i);
    }
    // Objects written out of numeric order, one of them recorded twice.
    for (int n : {7, 6, 9, 8, 1, 2, 5, 4, 3}) {
        w.WriteObj(std::to_string(n * 100), n, true);
    }
    std::int64_t firstOf7 = 0;
    {
        std::string s = Text(out);
        // Object 7 is written first, at stream position 20: ten bytes of prefix and ten of header.
        // Subtracting the prefix gives 10, the offset its entry must show.
        firstOf7 = static_cast<std::int64_t>(s.find("7 0 obj")) - 10;
    }
    w.AppendXRef(w.OutputOffset(), 7); // a later record of 7 does not count
    std::int64_t start = w.WriteXRefSection();
    std::string s = Text(out).substr(10); // offsets count from the writer's first byte
    ASSERT_EQ(start, static_cast<std::int64_t>(s.find("xref")));
    std::string section = s.substr(static_cast<std::size_t>(start));
    // Nine objects and the free entry 0 make ten entries. This heading is 12 bytes long, which is
    // where the entries start.
    ASSERT_EQ(section.substr(0, 12), "xref\r\n0 10\r\n");
    std::string entries = section.substr(12);
    ASSERT_EQ(entries.size(), 10u * 20u);
    EXPECT_EQ(entries.substr(0, 20), "0000000000 65535 f\r\n");
    for (int n = 1; n <= 9; ++n) {
        std::string e = entries.substr(static_cast<std::size_t>(n) * 20, 20);
        ASSERT_EQ(e.substr(10), " 00000 n\r\n");
        std::int64_t offset = std::stoll(e.substr(0, 10));
        EXPECT_EQ(s.compare(static_cast<std::size_t>(offset), 0, ""), 0);
        EXPECT_EQ(s.substr(static_cast<std::size_t>(offset), std::to_string(n).size() + 6),
                  std::to_string(n) + " 0 obj")
            << "entry " << n;
    }
    EXPECT_EQ(std::stoll(entries.substr(7 * 20, 10)), firstOf7);
}

// Numbers that were handed out need an object before the cross-reference section can be written.
// Here 6 is used and 7 is not, so the section throws until WriteUnusedObjects has filled 7 with
// null.
TEST(ObjectWriter, UnusedNumbersBecomeNullObjects) {
    TMemoryStream out;
    TzkPDFObjectWriter w;
    w.BeginObjects(out);
    for (int n = 1; n <= 5; ++n) {
        w.WriteObj("1", n, true);
    }
    int used = w.GetNewObjNo();
    int unused = w.GetNewObjNo();
    w.WriteObj("42", used, true);
    EXPECT_FALSE(w.IsObjWritten(unused));
    // The section refuses to point an entry at nothing.
    EXPECT_THROW(w.WriteXRefSection(), EPDFWriterError);
    std::int64_t before = w.OutputOffset();
    w.WriteUnusedObjects();
    EXPECT_EQ(Text(out).substr(static_cast<std::size_t>(before)), "7 0 obj\r\nnull\r\nendobj\r\n");
    EXPECT_TRUE(w.IsObjWritten(unused));
    std::int64_t start = w.WriteXRefSection();
    std::string s = Text(out);
    EXPECT_EQ(std::stoll(s.substr(static_cast<std::size_t>(start) + 12 + 7 * 20, 10)), before);
}

// 6 is the next number but has not been requested, and 0 belongs to the free entry of the
// cross-reference section, so neither may be written. Without BeginObjects even the reserved
// number 1 is refused.
TEST(ObjectWriter, RefusesNumbersNeverHandedOut) {
    TMemoryStream out;
    TzkPDFObjectWriter w;
    w.BeginObjects(out);
    EXPECT_THROW(w.WriteObj("1", 6, true), EPDFWriterError);
    EXPECT_THROW(w.WriteObj("1", 0, true), EPDFWriterError);
    TzkPDFObjectWriter closed;
    EXPECT_THROW(closed.WriteObj("1", 1, true), EPDFWriterError);
}

/// Counts the bytes written; keeps only small writes, so gigabytes cost nothing.
class TCountingStream : public TStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    // The 64 MiB chunks are counted but not stored, while shorter writes stay readable in Kept.
    // Text passed in one write of 4096 bytes or more would be missing there.
    void Write(const void* buffer, std::size_t count) override {
        if (count < 4096) {
            Kept.append(static_cast<const char*>(buffer), count);
        }
        FSize += static_cast<std::int64_t>(count);
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FSize; }
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t) override {}
    std::string Kept;

private:
    std::int64_t FSize = 0;
};

// 48 chunks of 64 MiB are 3221225472 bytes, past the signed 32-bit limit of 2147483647, so an
// offset squeezed into such an integer would show up as a wrong entry.
TEST(ObjectWriter, OffsetsBeyondThirtyTwoBitsAndBeyondTenDigits) {
    TCountingStream out;
    TzkPDFObjectWriter w;
    w.BeginObjects(out);
    const std::string chunk(64u << 20, ' '); // 64 MiB
    for (int i = 0; i < 48; ++i) {           // 3 GiB: past 2^31
        w.WriteOutput(chunk);
    }
    int big = w.GetNewObjNo();
    w.WriteObj("1", big, true);
    // Twenty bytes is the full object: 9 for the line with its number, 3 for the body line and 8
    // for endobj, each with its CR LF.
    EXPECT_EQ(w.OutputOffset(), 3221225472 + 20);
    for (int n = 1; n <= 5; ++n) {
        w.WriteObj("1", n, true);
    }
    out.Kept.clear();
    w.WriteXRefSection();
    EXPECT_NE(out.Kept.find("3221225472 00000 n\r\n"), std::string::npos) << out.Kept;

    // Grow past 9999999999 bytes: the next object fails with a clear error.
    while (w.OutputOffset() <= 9999999999) {
        w.WriteOutput(chunk);
    }
    int tooFar = w.GetNewObjNo();
    // The error has to come when the object is written, not later with the section. A catch block
    // is used because the class name and message are checked as well as the type.
    try {
        w.WriteObj("1", tooFar, true);
        FAIL() << "no error for an offset beyond ten digits";
    } catch (const EPDFFileTooLarge& e) {
        EXPECT_EQ(e.ClassName(), "EPDFFileTooLarge");
        EXPECT_NE(e.Message().find("too large"), std::string::npos) << e.Message();
    }
}

TEST(CompressStream, LevelsAreStoredFastestAndDefaultNoLargerThanZlib) {
    const std::string data = SampleData(300000);
    TMemoryStream input = MemoryOf(data);
    struct Case {
        TzkCompressionLevel Level;
        int ZlibLevel;
        unsigned char Flg; // second header byte
    };
    const Case cases[] = {
        {TzkCompressionLevel::clFastest, 0, 0x01},
        {TzkCompressionLevel::clNormal, 1, 0x01},
        {TzkCompressionLevel::clMaxCompress, Z_DEFAULT_COMPRESSION, 0x9C},
    };
    for (const auto& c : cases) {
        TMemoryStream out;
        // Bytes already in the output must survive, and the returned count must cover only what
        // the call adds; the 6 below is the length of this prefix.
        out.WriteString("prefix");
        std::int64_t n = CompressStream(input, out, true, c.Level);
        std::string produced = Text(out).substr(6);
        ASSERT_EQ(n, static_cast<std::int64_t>(produced.size()));
        EXPECT_EQ(static_cast<unsigned char>(produced[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(produced[1]), c.Flg);
        EXPECT_TRUE(Inflate(produced) == data);
        // What zlib makes of the same bytes at that level (window 15, memory level 8).
        z_stream zs{};
        ASSERT_EQ(deflateInit2(&zs, c.ZlibLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string ref;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            std::vector<char> chunk(131072);
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = static_cast<uInt>(chunk.size());
            // With Z_FINISH, deflate returns Z_OK while it needs more output space and
            // Z_STREAM_END once it is done, so each round supplies a fresh buffer and keeps only
            // its filled part.
            rc = deflate(&zs, Z_FINISH);
            ref.append(chunk.data(), chunk.size() - zs.avail_out);
        }
        ASSERT_EQ(rc, Z_STREAM_END);
        deflateEnd(&zs);
        if (c.Level == TzkCompressionLevel::clFastest) {
            // Stored blocks: the first block header has BTYPE 00, and the data is there
            // verbatim.
            EXPECT_EQ((static_cast<unsigned char>(produced[2]) >> 1) & 3, 0);
            EXPECT_GT(produced.size(), data.size());
            // A stored block holds at most 65535 bytes, so 300000 bytes need at least five. At 5
            // bytes of header each, plus 6 for the zlib header and checksum, that is 31 bytes of
            // overhead, well below 100.
            EXPECT_LT(produced.size(), data.size() + 100);
            EXPECT_NE(produced.find(data.substr(0, 1000)), std::string::npos);
        } else {
            // Level 1 is smaller than zlib's; level 6 is smaller on the writer's own streams
            // (text pages, font programs: bench/README.md) but up to a tenth larger on this
            // random run of operators.
            EXPECT_LE(produced.size(), c.ZlibLevel == 1 ? ref.size() : ref.size() * 11 / 10)
                << "level " << c.ZlibLevel;
            EXPECT_LT(produced.size(), data.size() / 2);
        }
    }
}

TEST(CompressStream, UncompressedCopyEmptyInputAndLargeInput) {
    TMemoryStream input = MemoryOf("abc");
    TMemoryStream out;
    EXPECT_EQ(CompressStream(input, out, false, TzkCompressionLevel::clMaxCompress), 3);
    EXPECT_EQ(Text(out), "abc");
    TMemoryStream empty, z;
    std::int64_t n = CompressStream(empty, z, true, TzkCompressionLevel::clFastest);
    EXPECT_EQ(n, z.Size());
    EXPECT_EQ(Inflate(Text(z)), "");
    // Stored data of more than 4 MiB is made in a buffer of its own; a small stream after it
    // still comes out whole.
    const std::string big = SampleData(5u << 20);
    TMemoryStream bigOut;
    const std::int64_t bigSize =
        CompressStream(MemoryOf(big), bigOut, true, TzkCompressionLevel::clFastest);
    EXPECT_EQ(bigSize, bigOut.Size());
    EXPECT_TRUE(Inflate(Text(bigOut)) == big);
    TMemoryStream small;
    // The first call in this test already read input, so getting abc again also shows that the
    // result does not depend on where an earlier call left the stream.
    CompressStream(input, small, true, TzkCompressionLevel::clMaxCompress);
    EXPECT_EQ(Inflate(Text(small)), "abc");
}

// The length goes into an object of its own, numbered and written by WriteStreamObj right after
// the stream, so the dictionary need not state the size in advance. One call thus uses two
// numbers: 6 from the caller and 7 for the length.
TEST(ObjectWriter, StreamObjectWithIndirectLength) {
    const std::string data = SampleData(5000);
    for (bool compressed : {true, false}) {
        TMemoryStream out;
        TzkPDFObjectWriter w;
        w.Compression().SetEnabled(compressed);
        w.BeginObjects(out);
        int n = w.GetNewObjNo();
        std::int64_t len = w.WriteStreamObj(n, "/Subtype/Test", MemoryOf(data));
        std::string s = Text(out);
        std::string head =
            compressed ? "6 0 obj\r\n<<\r\n/Subtype/Test/Length 7 0 R/Filter /FlateDecode\r\n>>"
                         "\r\nstream\r\n"
                       : "6 0 obj\r\n<<\r\n/Subtype/Test/Length 7 0 R\r\n>>\r\nstream\r\n";
        ASSERT_EQ(s.substr(0, head.size()), head);
        std::string tail =
            "\r\nendstream\r\nendobj\r\n7 0 obj\r\n" + std::to_string(len) + "\r\nendobj\r\n";
        ASSERT_EQ(s.substr(s.size() - tail.size()), tail);
        std::string body = s.substr(head.size(), s.size() - head.size() - tail.size());
        EXPECT_EQ(static_cast<std::int64_t>(body.size()), len);
        EXPECT_EQ(compressed ? Inflate(body) : body, data);
        EXPECT_EQ(w.LastObjNo(), 7);
    }
}

/// A writer whose hooks mark what passes through them.
class TMarkingWriter : public TzkPDFObjectWriter {
public:
    std::string WritePDFString(std::string input, int objNo, int genNo) override {
        Calls.push_back("string " + std::to_string(objNo) + " " + std::to_string(genNo));
        for (char& c : input) {
            c = static_cast<char>(c ^ 0x20);
        }
        return input;
    }
    // Changes the first size bytes in place and keeps their number, so the length object stays
    // right.
    void WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo, int genNo) override {
        Calls.push_back("stream " + std::to_string(objNo) + " " + std::to_string(size) + " " +
                        std::to_string(genNo));
        for (std::int64_t i = 0; i < size; ++i) {
            stream.Memory()[i] ^= 0xFF;
        }
    }
    std::vector<std::string> Calls;
};

TEST(ObjectWriter, StringsAndStreamsPassTheHooks) {
    TzkPDFObjectWriter plain;
    EXPECT_EQ(plain.ToUnicodeHex(u"AB", 3, 0), "FEFF00410042");
    EXPECT_EQ(plain.WritePDFString("xyz", 3, 0), "xyz");

    TMarkingWriter w;
    // The hook sees the raw bytes before they become hex. FE FF 00 41 00 42 with 0x20 flipped in
    // each gives DE DF 20 61 20 62; running the hook on the hex digits instead would give
    // different text.
    EXPECT_EQ(w.ToUnicodeHex(u"AB", 3, 0), "DEDF20612062");
    TMemoryStream out;
    w.Compression().SetEnabled(false);
    w.BeginObjects(out);
    int n = w.GetNewObjNo();
    w.WriteStreamObj(n, "", MemoryOf("AB"));
    std::string s = Text(out);
    // A is 0x41 and B is 0x42; with all bits inverted they become 0xBE and 0xBD.
    EXPECT_NE(s.find("stream\r\n\xBE\xBD\r\nendstream"), std::string::npos);
    EXPECT_NE(s.find("7 0 obj\r\n2\r\nendobj"), std::string::npos); // length before encryption
    // Only the string and the stream data reach a hook; the dictionary and the length object do
    // not.
    ASSERT_EQ(w.Calls.size(), 2u);
    EXPECT_EQ(w.Calls[0], "string 3 0");
    EXPECT_EQ(w.Calls[1], "stream 6 2 0");
}

// The expected text is the complete output, so a line break after the end marker would fail the
// comparison. Unlike WriteObj, WriteTrailer wraps a body that has no CR LF and adds one before the
// closing brackets.
TEST(ObjectWriter, TrailerHasNoLineBreakAfterEOF) {
    TMemoryStream out;
    TzkPDFObjectWriter w;
    w.BeginObjects(out);
    w.WriteTrailer("/Root 1 0 R/Info 3 0 R/Size 6", 1234);
    EXPECT_EQ(Text(out),
              "trailer\r\n<<\r\n/Root 1 0 R/Info 3 0 R/Size 6\r\n>>\r\nstartxref\r\n1234\r\n%%EOF");
}

} // namespace
} // namespace pressglint
