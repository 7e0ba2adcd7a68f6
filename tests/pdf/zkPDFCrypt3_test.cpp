// The security handler's primitives and key derivation: MD5 and RC4 against their published
// test vectors, the permission value table, and /O, /U and the file key against qpdf's own
// implementation of the standard security handler.
#include "pdf/zkPDFCrypt3.h"

#include "HexBytes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace pressglint {
namespace {

using P = TzkUserPermissionsType;
using L = TzkPDFEncryptionLevel;

using test::Hex;

std::vector<std::uint8_t> Unhex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// MD5

TEST(MD5, Rfc1321TestSuite) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890"
         "123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto& [message, digest] : cases) {
        EXPECT_EQ(Hex(TzkMD5::Digest(message)), digest) << '"' << message << '"';
    }
}

TEST(MD5, PiecewiseUpdatesEqualOneBuffer) {
    // Lengths around the 56- and 64-byte boundaries of padding and blocks.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
        std::string message;
        for (std::size_t i = 0; i < length; ++i) {
            message += static_cast<char>(i * 37 + 11);
        }
        const auto whole = TzkMD5::Digest(message);
        for (std::size_t step : {1u, 3u, 17u, 63u}) {
            TzkMD5 md5;
            for (std::size_t at = 0; at < length; at += step) {
                md5.Update(std::string_view(message).substr(at, step));
            }
            EXPECT_EQ(md5.Final(), whole) << "length " << length << " step " << step;
        }
    }
    TzkMD5 md5;
    md5.Update(std::string_view("abc"));
    md5.Final();
    EXPECT_EQ(Hex(md5.Final()), "d41d8cd98f00b204e9800998ecf8427e") << "Final starts anew";
}

// ---------------------------------------------------------------------------------------------
// RC4

struct Rc4Vector {
    std::string KeyHex;
    std::size_t Offset;
    std::string StreamHex; ///< 16 key-stream bytes at Offset
};

TEST(RC4, Rfc6229KeyStreams) {
    const std::vector<Rc4Vector> cases{
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"}};
    for (const auto& c : cases) {
        const auto key = Unhex(c.KeyHex);
        TzkRC4 rc4(key);
        std::vector<std::uint8_t> data(c.Offset + 16, 0);
        rc4.Crypt(data);
        EXPECT_EQ(Hex(std::span(data).subspan(c.Offset)), c.StreamHex)
            << c.KeyHex << " @" << c.Offset;
    }
}

TEST(RC4, PlaintextVectorsResetAndInPlace) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"}};
    for (const auto& [key, plain, cipher] : cases) {
        TzkRC4 rc4(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
        std::string out(plain.size(), '\0');
        rc4.Crypt(reinterpret_cast<const std::uint8_t*>(plain.data()),
                  reinterpret_cast<std::uint8_t*>(out.data()), plain.size());
        EXPECT_EQ(Hex(out), cipher);
        // The same state, restarted, decrypts in place.
        rc4.Reset();
        rc4.Crypt(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
        EXPECT_EQ(out, plain);
    }
}

TEST(RC4, RejectsKeysOfNoOrTooManyBytes) {
    EXPECT_THROW(TzkRC4(std::span<const std::uint8_t>{}), ERangeError);
    const std::vector<std::uint8_t> tooLong(257, 1);
    EXPECT_THROW(TzkRC4{tooLong}, ERangeError);
}

// ---------------------------------------------------------------------------------------------
// Permission values

TEST(PDFEncryption, PermissionValueTable) {
    struct Case {
        L Level;
        TzkUserPermissions Permissions;
        std::int32_t Value;
    };
    const std::vector<Case> cases{
        {L::el40bit, AllUserPermissions, -4},
        {L::el128bit, AllUserPermissions, -4},
        {L::el40bit, {}, -64},
        {L::el128bit, {}, -3904},
        {L::el40bit, {P::AllowPrint}, -60},
        {L::el40bit, {P::AllowModify}, -56},
        {L::el40bit, {P::AllowCopy}, -48},
        {L::el40bit, {P::AllowAnnotation}, -32},
        // The revision-3 bits add nothing at 40 bits.
        {L::el40bit,
         {P::AllowFormFill, P::AllowAccessibility, P::AllowDocAssembly, P::AllowHighResPrint},
         -64},
        {L::el128bit, {P::AllowPrint}, -3900},
        {L::el128bit, {P::AllowFormFill}, -3648},
        {L::el128bit, {P::AllowAccessibility}, -3392},
        {L::el128bit, {P::AllowDocAssembly}, -2880},
        // High-resolution printing counts only together with printing.
        {L::el128bit, {P::AllowHighResPrint}, -3904},
        {L::el128bit, {P::AllowPrint, P::AllowHighResPrint}, -1852},
        {L::el128bit, {P::AllowPrint, P::AllowCopy, P::AllowAccessibility}, -3372},
    };
    for (const auto& c : cases) {
        const std::int32_t value = TzkPDFEncryption::PermissionValueOf(c.Level, c.Permissions);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(value & 3, 0) << "bits 1 and 2 stay clear";
        EXPECT_EQ(value & 0xC0, 0xC0) << "bits 7 and 8 stay set";
    }
}

// ---------------------------------------------------------------------------------------------
// Padding, file identifier, object keys

TEST(PDFEncryption, PasswordPaddingCutsAndFills) {
    std::array<std::uint8_t, 32> pad{};
    TzkBasePDFCrypt::PasswordPadding("", pad);
    EXPECT_EQ(pad, TzkBasePDFCrypt::Padding);

    TzkBasePDFCrypt::PasswordPadding("abc", pad);
    EXPECT_EQ(Hex(std::span(pad).first(3)), "616263");
    EXPECT_TRUE(std::equal(pad.begin() + 3, pad.end(), TzkBasePDFCrypt::Padding.begin()));

    const std::string longer(40, 'x');
    TzkBasePDFCrypt::PasswordPadding(longer, pad);
    EXPECT_EQ(std::string(pad.begin(), pad.end()), std::string(32, 'x'));
}

TEST(PDFEncryption, LongPasswordsActLikeTheirFirst32Bytes) {
    const std::string base = "0123456789abcdefghijklmnopqrstuv"; // 32 bytes
    TzkPDFEncryptionSettings a, b;
    a.SetOwnerPassword(base);
    a.SetUserPassword(base);
    b.SetOwnerPassword(base + "-more");
    b.SetUserPassword(base + "-and-more");
    for (L level : {L::el40bit, L::el128bit}) {
        a.SetLevel(level);
        b.SetLevel(level);
        const TzkPDFEncryption ea("doc.pdf", a, "D:20240115143000+01'00'");
        const TzkPDFEncryption eb("doc.pdf", b, "D:20240115143000+01'00'");
        EXPECT_EQ(ea.GetOwnerKey(), eb.GetOwnerKey());
        EXPECT_EQ(ea.GetUserKey(), eb.GetUserKey());
        EXPECT_EQ(ea.EncryptString("text", 7, 0), eb.EncryptString("text", 7, 0));
    }
}

TEST(PDFEncryption, FileIDIsMD5OfNameAndTime) {
    const TzkPDFEncryptionSettings settings;
    const TzkPDFEncryption e("/tmp/outpdf", settings, "D:20240115143000+01'00'");
    EXPECT_EQ(e.GetFileID(), [] {
        const auto d = TzkMD5::Digest("/tmp/outpdfD:20240115143000+01'00'");
        return std::string(d.begin(), d.end());
    }());
    // An empty name contributes nothing; a different second gives another identifier.
    const TzkPDFEncryption noName("", settings, "D:20240115143000+01'00'");
    EXPECT_EQ(Hex(noName.GetFileID()), Hex(TzkMD5::Digest("D:20240115143000+01'00'")));
    const TzkPDFEncryption later("/tmp/outpdf", settings, "D:20240115143001+01'00'");
    EXPECT_NE(later.GetFileID(), e.GetFileID());
}

TEST(PDFEncryption, ObjectKeysFollowAlgorithmOne) {
    for (L level : {L::el40bit, L::el128bit}) {
        TzkPDFEncryptionSettings settings;
        settings.SetLevel(level);
        settings.SetUserPassword("user");
        const TzkPDFEncryption e("name", settings, "D:20240101000000+00'00'");
        const std::size_t n = level == L::el40bit ? 5 : 16;
        const std::string fileKey = e.GetFileKey();
        ASSERT_EQ(fileKey.size(), n);
        // Object 0x030201, generation 0x0504, low-order bytes first.
        const std::string material = fileKey + std::string("\x01\x02\x03\x04\x05", 5);
        const auto digest = TzkMD5::Digest(material);
        TzkRC4 expected(
            std::span<const std::uint8_t>(digest.data(), std::min<std::size_t>(n + 5, 16)));
        std::vector<std::uint8_t> want(40, 0xA5), got(40, 0);
        expected.Crypt(want);
        const std::vector<std::uint8_t> plain(40, 0xA5);
        e.EncryptBuffer(plain.data(), got.data(), got.size(), 0x030201, 0x0504);
        EXPECT_EQ(got, want);
        // Each object has its own key; the upper byte of a 4-byte number is not part of it,
        // so such numbers are refused instead of sharing a key.
        EXPECT_NE(e.EncryptString("same", 6, 0), e.EncryptString("same", 7, 0));
        EXPECT_THROW(e.EncryptInit(0x1000000, 0), ERangeError);
        EXPECT_THROW(e.EncryptInit(-1, 0), ERangeError);
        EXPECT_THROW(e.EncryptInit(6, 0x10000), ERangeError);
    }
}

TEST(PDFEncryption, EncryptStreamReplacesContentAndChecksSize) {
    TzkPDFEncryptionSettings settings;
    const TzkPDFEncryption e("f", settings, "D:20240101000000+00'00'");
    TMemoryStream stream;
    stream.WriteString("BT /F0 12 Tf (Hello) Tj ET");
    const std::string plain(reinterpret_cast<const char*>(stream.Memory()),
                            static_cast<std::size_t>(stream.Size()));
    e.EncryptStream(stream, stream.Size(), 9, 0);
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(plain.size()));
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), plain.size()),
              e.EncryptString(plain, 9, 0));

    TMemoryStream empty;
    EXPECT_NO_THROW(e.EncryptStream(empty, 0, 10, 0));
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_THROW(e.EncryptStream(stream, stream.Size() + 1, 9, 0), ERangeError);
    EXPECT_THROW(e.EncryptStream(stream, -1, 9, 0), ERangeError);
}

TEST(PDFEncryption, EncryptionDictionaryText) {
    TzkPDFEncryptionSettings settings;
    settings.SetUserPassword("u");
    const TzkPDFEncryption e128("f", settings, "D:20240101000000+00'00'");
    const std::string hexO = [&] {
        std::string h = Hex(e128.GetOwnerKey());
        std::transform(h.begin(), h.end(), h.begin(), ::toupper);
        return h;
    }();
    const std::string d128 = e128.GetEncryptionDictionary();
    EXPECT_EQ(d128.rfind("/V 2/R 3/P -4/Length 128/Filter/Standard/O <" + hexO + ">/U <", 0), 0u)
        << d128;
    EXPECT_EQ(d128.size(), std::string("/V 2/R 3/P -4/Length 128/Filter/Standard").size() +
                               2 * (4 + 64 + 1) + 2);
    EXPECT_TRUE(d128.ends_with(">\r\n"));

    settings.SetLevel(L::el40bit);
    settings.SetUserPermissions({P::AllowPrint});
    const TzkPDFEncryption e40("f", settings, "D:20240101000000+00'00'");
    const std::string d40 = e40.GetEncryptionDictionary();
    EXPECT_EQ(d40.rfind("/V 1/R 2/P -60/Filter/Standard/O <", 0), 0u) << d40;
    EXPECT_EQ(d40.find("/Length"), std::string::npos);
}

TEST(PDFEncryption, EmptyOwnerPasswordUsesTheUserPassword) {
    TzkPDFEncryptionSettings onlyUser, both;
    onlyUser.SetUserPassword("secret");
    both.SetUserPassword("secret");
    both.SetOwnerPassword("secret");
    const TzkPDFEncryption a("f", onlyUser, "D:1");
    const TzkPDFEncryption b("g", both, "D:2");
    EXPECT_EQ(a.GetOwnerKey(), b.GetOwnerKey()) << "/O depends on the passwords alone";
    EXPECT_NE(a.GetUserKey(), b.GetUserKey()) << "/U depends on the file identifier";
}

// ---------------------------------------------------------------------------------------------
// Cross-check with qpdf: it writes an empty document under a fixed file identifier with the
// same passwords and permissions; our /O, /U (its first 16 bytes at revision 3, the rest is
// arbitrary), /P and file key must be what qpdf computed.

struct QpdfCase {
    std::string Owner, User;
    L Level;
    std::vector<std::string> QpdfPermissions;
    TzkUserPermissions Ours;
};

std::string Capture(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
        return {};
    }
    return m[1];
}

TEST(PDFEncryption, KeysMatchQpdf) {
    if (!test::HaveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const std::vector<QpdfCase> cases{
        {"owner", "user", L::el128bit, {}, AllUserPermissions},
        {"",
         "user",
         L::el128bit,
         {"--print=low", "--modify=none", "--accessibility=y"},
         {P::AllowPrint, P::AllowCopy, P::AllowAccessibility}},
        {"",
         "",
         L::el128bit,
         {"--extract=n", "--assemble=n"},
         {P::AllowPrint, P::AllowHighResPrint, P::AllowModify, P::AllowAnnotation, P::AllowFormFill,
          P::AllowAccessibility}},
        {"owner", "user", L::el40bit, {}, AllUserPermissions},
        {"owner", "", L::el40bit, {"--print=n", "--annotate=n"}, {P::AllowModify, P::AllowCopy}},
        {"", "", L::el40bit, {"--extract=n"}, {P::AllowPrint, P::AllowModify, P::AllowAnnotation}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Level == L::el40bit ? "40" : "128") + " owner '" + c.Owner +
                     "' user '" + c.User + "'");
        const std::string file = dir.File("q.pdf");
        std::vector<std::string> argv{
            "qpdf",      "--empty", "--static-id", "--allow-weak-crypto",
            "--encrypt", c.User,    c.Owner,       c.Level == L::el40bit ? "40" : "128"};
        if (c.Level == L::el128bit) {
            argv.push_back("--use-aes=n");
        }
        argv.insert(argv.end(), c.QpdfPermissions.begin(), c.QpdfPermissions.end());
        argv.insert(argv.end(), {"--", file});
        const auto made = test::Run(argv);
        ASSERT_EQ(made.ExitCode, 0) << made.Errors;
        const std::string password = "--password=" + c.User;
        const auto json = test::Run({"qpdf", "--json=2", "--json-key=qpdf", password, file});
        ASSERT_EQ(json.ExitCode, 0) << json.Errors;
        const auto shown =
            test::Run({"qpdf", "--show-encryption", "--show-encryption-key", password, file});
        ASSERT_EQ(shown.ExitCode, 0) << shown.Errors;

        const std::string id = Capture(json.Output, R"re("/ID": \[\s*"b:([0-9a-f]{32})")re");
        const std::string o = Capture(json.Output, R"re("/O": "b:([0-9a-f]{64})")re");
        const std::string u = Capture(json.Output, R"re("/U": "b:([0-9a-f]{64})")re");
        const std::string p = Capture(json.Output, R"re("/P": (-?[0-9]+))re");
        const std::string key = Capture(shown.Output, R"re(Encryption key = ([0-9a-f]+))re");
        ASSERT_FALSE(id.empty() || o.empty() || u.empty() || p.empty() || key.empty())
            << json.Output << shown.Output;

        TzkPDFEncryptionSettings settings;
        settings.SetEnabled(true);
        settings.SetLevel(c.Level);
        settings.SetOwnerPassword(c.Owner);
        settings.SetUserPassword(c.User);
        settings.SetUserPermissions(c.Ours);
        const TzkPDFEncryption ours(settings, Unhex(id));
        EXPECT_EQ(ours.GetPermissionValue(), std::stoi(p));
        EXPECT_EQ(Hex(ours.GetOwnerKey()), o);
        const std::size_t userBytes = c.Level == L::el40bit ? 32 : 16;
        EXPECT_EQ(Hex(ours.GetUserKey()).substr(0, userBytes * 2), u.substr(0, userBytes * 2));
        EXPECT_EQ(Hex(ours.GetFileKey()), key);
    }
}

} // namespace
} // namespace pressglint
