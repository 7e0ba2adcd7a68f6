// The AES methods of the security handler: the revision 6 hash, the /U /UE /O /OE /Perms
// entries of AES-256, the AES-128 object keys and the cipher text of strings and streams,
// each against bytes worked out separately from the format's algorithms (Python's hashlib
// and an AES of its own library) with fixed salts, keys and IVs; SASLprep of AES-256
// passwords and its refusals.
#include "pdf/zkPDFCrypt3.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pressglint {
namespace {

using P = TzkUserPermissionsType;
using L = TzkPDFEncryptionLevel;

using test::Hex;

std::vector<std::uint8_t> Counting(int first, int count) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(first + i));
    }
    return out;
}

/// A random source that hands out 00, 01, 02, ... across its calls, so that the file key,
/// the salts and the IVs are known: for AES-256 the file key is 00..1F, the user validation
/// and key salts 20..27 and 28..2F, the owner ones 30..37 and 38..3F, the random bytes of
/// /Perms 40..43, and the first IV 44..53.
TzkRandomBytes CountingRandom() {
    auto next = std::make_shared<int>(0);
    return [next](std::span<std::uint8_t> dest) {
        for (std::uint8_t& b : dest) {
            b = static_cast<std::uint8_t>((*next)++);
        }
    };
}

TzkPDFEncryptionSettings Settings(L level, std::string user, std::string owner,
                                  TzkUserPermissions permissions) {
    TzkPDFEncryptionSettings s;
    s.SetEnabled(true);
    s.SetLevel(level);
    s.SetUserPassword(std::move(user));
    s.SetOwnerPassword(std::move(owner));
    s.SetUserPermissions(permissions);
    return s;
}

TEST(PDFEncryptionAES, RevisionSixHashMatchesTheAlgorithm) {
    struct Case {
        std::string Password;
        std::vector<std::uint8_t> UserKey;
        std::string Hash;
    };
    std::string long127;
    for (int i = 0; i < 127; ++i) {
        long127 += static_cast<char>('A' + i % 26);
    }
    const std::vector<Case> cases{
        {"", {}, "8d1efb4f1bdbb651341704c2139de4f6be05d6d4609af56916b21646ed74825c"},
        {"Us3r-Secret", {}, "9ad91559a0840aa294fd9ce7a0e70af056bfad209bb9122b8709c81dbb022106"},
        // The owner's hash takes the 48-byte /U as well.
        {"0wner-Secret", Counting(100, 48),
         "abbf26b69354bf6517da8c48ac0cdecbd8c893d6729c68109da23a7c25bb115b"},
        {long127, {}, "f986647bfd580ea2e83e35529303d7db6b9e306069f0bc870104ea8f631b7dcf"},
    };
    const std::vector<std::uint8_t> salt = Counting(1, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Password.substr(0, 16));
        EXPECT_EQ(Hex(TzkPDFEncryption::HashR6(c.Password, salt, c.UserKey)), c.Hash);
    }
}

TEST(PDFEncryptionAES, SaslPrepMapsAndRefusesPasswords) {
    struct Case {
        std::string Input;
        std::string Prepared; ///< empty: refused
    };
    const std::vector<Case> cases{
        {"plain ASCII", "plain ASCII"},
        {"I\xC2\xADX", "IX"},   // soft hyphen maps to nothing
        {"\xE2\x85\xA8", "IX"}, // ROMAN NUMERAL NINE, NFKC
        {"a\xC2\xA0"
         "b",
         "a b"},                                               // no-break space becomes a space
        {"P\xC3\xA4sswo\xCC\x88rd", "P\xC3\xA4ssw\xC3\xB6rd"}, // combining diaeresis composed
        {"bell\x07", ""},                                      // a control character
        {"\xD8\xA7"
         "1",
         ""},             // RandAL first, L-less end: bidi rule
        {"\xC3\x28", ""}, // not UTF-8
        {std::string(127, 'x'), std::string(127, 'x')},
        {std::string(128, 'x'), ""},
        {std::string(126, 'x') + "\xC3\xA4", ""}, // 128 bytes of UTF-8
        {std::string(200, 'x') + "\xC2\xAD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.Input.substr(0, 12)) + " (" + std::to_string(c.Input.size()) + ")");
        if (c.Prepared.empty()) {
            EXPECT_THROW(PreparePassword(c.Input, L::elAES256), EPDFPasswordError);
            // Nothing of the handler is made with it.
            EXPECT_THROW(TzkPDFEncryption("f", Settings(L::elAES256, c.Input, "", {}), "D:x"),
                         EPDFPasswordError);
            EXPECT_THROW(TzkPDFEncryption("f", Settings(L::elAES256, "", c.Input, {}), "D:x"),
                         EPDFPasswordError);
        } else {
            EXPECT_EQ(PreparePassword(c.Input, L::elAES256), c.Prepared);
        }
        // The older methods take the bytes as they are.
        for (L level : {L::el40bit, L::el128bit, L::elAES128}) {
            EXPECT_EQ(PreparePassword(c.Input, level), c.Input);
        }
    }
    // A refused password's message does not show it.
    try {
        PreparePassword("secret\x07", L::elAES256);
        FAIL();
    } catch (const EPDFPasswordError& e) {
        EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
    }
    // The hash is of the prepared form: "Pässwörd" whether the umlaut is composed or not.
    const std::vector<std::uint8_t> salt = Counting(1, 8);
    EXPECT_EQ(Hex(TzkPDFEncryption::HashR6(PreparePassword("P\xC3\xA4sswo\xCC\x88rd", L::elAES256),
                                           salt, {})),
              "801a9ac1bd058905a8b55f2e521af09530871a5c171f40799fdabd5b2a244b8c");
}

TEST(PDFEncryptionAES, Aes256EntriesFollowAlgorithmsEightToTen) {
    struct Case {
        std::string User, Owner;
        TzkUserPermissions Permissions;
        std::string U, UE, O, OE, Perms;
    };
    const std::vector<Case> cases{
        {"user",
         "owner",
         {P::AllowPrint, P::AllowCopy},
         "0883bdd9f6387104b4382dc453dea14d56ec345fc7e06b5dc5e22d4cdb744d7f"
         "202122232425262728292a2b2c2d2e2f",
         "0aced4b8d236ce53b71feba657b9267d9a27e4ccc510f93c30e3a198b59a9b25",
         "641957c838a6af724badd497b43e3b232414ff58c797fd80cb5b3aa706837b6a"
         "303132333435363738393a3b3c3d3e3f",
         "e324f0d67ebebc2337de7cce144767b118f16fd0e9f5f64a7a6b5cf657a41a41",
         "cdae32ebde1ee1fb76a73591c0773035"},
        {"", "owner", AllUserPermissions,
         "56af12f56d50526f2e99953dd63ca826ec81f539b71da705740e096d967fbef6"
         "202122232425262728292a2b2c2d2e2f",
         "9c8f59dc44b500985d3d882fc2f63c913476e210dd15edbed43845779e8aab8b",
         "85921f2519e3f014d5f83fe82330510cd570cab8f92f23632cd7daf39079e812"
         "303132333435363738393a3b3c3d3e3f",
         "4d5676c62085973508792386a8f1fcdc9c51f293d58cbaf9417c21215211ec45",
         "54f203d0d762eae496de957fb2819587"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("user '" + c.User + "'");
        const TzkPDFEncryption e(Settings(L::elAES256, c.User, c.Owner, c.Permissions),
                                 Counting(0xA0, 16), CountingRandom());
        EXPECT_EQ(Hex(e.GetFileKey()), Hex(Counting(0, 32)));
        EXPECT_EQ(Hex(e.GetUserKey()), c.U);
        EXPECT_EQ(Hex(e.GetUserEncryptedKey()), c.UE);
        EXPECT_EQ(Hex(e.GetOwnerKey()), c.O);
        EXPECT_EQ(Hex(e.GetOwnerEncryptedKey()), c.OE);
        EXPECT_EQ(Hex(e.GetPermsEntry()), c.Perms);
        // The first IV is 44..53; AES-256-CBC of the PKCS#7-padded text with the file key.
        EXPECT_EQ(Hex(e.EncryptString("Hello, world", 7, 0)),
                  "4445464748494a4b4c4d4e4f50515253517f70f1fe6814eecc7754dd9b2ce050");
    }
}

TEST(PDFEncryptionAES, Aes128KeysAndStringsFollowRevisionFour) {
    const TzkPDFEncryption e(Settings(L::elAES128, "user", "owner", {P::AllowPrint, P::AllowCopy}),
                             Counting(0xA0, 16), CountingRandom());
    EXPECT_EQ(Hex(e.GetOwnerKey()),
              "0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671");
    EXPECT_EQ(Hex(e.GetUserKey()),
              "621e5d7cc43dd4bd2c85729a6bb01da700000000000000000000000000000000");
    EXPECT_EQ(Hex(e.GetFileKey()), "f8facac05310764d0f197d5d3af5b4e8");
    EXPECT_EQ(Hex(e.ObjectKey(7, 0)), "b6bd463c05268f5136eb3b8fa6a918c4");
    EXPECT_EQ(e.GetPermissionValue(), -3884);
    // The first IV is 00..0F.
    EXPECT_EQ(Hex(e.EncryptString("Hello, world", 7, 0)),
              "000102030405060708090a0b0c0d0e0fc6d856ba8d4381fffaa86d9d8a3861cc");
    EXPECT_THROW(e.EncryptInit(7, 0), EPDFEncryptionError);
    EXPECT_THROW(e.ObjectKey(0x1000000, 0), ERangeError);
}

TEST(PDFEncryptionAES, EveryStringAndStreamGetsAFreshIVAndWholeBlocks) {
    for (L level : {L::elAES128, L::elAES256}) {
        SCOPED_TRACE(static_cast<int>(level));
        const TzkPDFEncryption e("f", Settings(level, "u", "o", AllUserPermissions), "D:x");
        for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
            const std::string plain(size, 'p');
            const std::string a = e.EncryptString(plain, 9, 0);
            const std::string b = e.EncryptString(plain, 9, 0);
            EXPECT_EQ(std::ssize(a), e.EncryptedSize(std::ssize(plain)));
            EXPECT_EQ(a.size(), 16 + (size / 16 + 1) * 16);
            EXPECT_NE(a.substr(0, 16), b.substr(0, 16)) << "the IV is drawn each time";

            TMemoryStream stream;
            stream.WriteString(plain);
            e.EncryptStream(stream, stream.Size(), 9, 0);
            EXPECT_EQ(stream.Size(), e.EncryptedSize(std::ssize(plain)));
            EXPECT_EQ(stream.Position(), 0);
        }
    }
    // RC4 keeps the size.
    const TzkPDFEncryption rc4("f", Settings(L::el128bit, "u", "o", AllUserPermissions), "D:x");
    EXPECT_EQ(rc4.EncryptedSize(33), 33);
}

TEST(PDFEncryptionAES, EncryptionDictionaries) {
    struct Case {
        L Level;
        std::string Start;
        std::vector<std::string> Has;
    };
    const std::vector<Case> cases{
        {L::elAES128,
         "/V 4/R 4/P -4/Length 128/CF <</StdCF <</AuthEvent/DocOpen/CFM/AESV2/Length 16>>>>"
         "/StmF/StdCF/StrF/StdCF/Filter/Standard/O <",
         {"/U <"}},
        {L::elAES256,
         "/V 5/R 6/P -4/Length 256/CF <</StdCF <</AuthEvent/DocOpen/CFM/AESV3/Length 32>>>>"
         "/StmF/StdCF/StrF/StdCF/Filter/Standard/O <",
         {"/U <", "/OE <", "/UE <", "/Perms <"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start.substr(0, 8));
        const TzkPDFEncryption e("f", Settings(c.Level, "u", "", AllUserPermissions), "D:x");
        const std::string d = e.GetEncryptionDictionary();
        EXPECT_EQ(d.rfind(c.Start, 0), 0u) << d;
        for (const std::string& entry : c.Has) {
            EXPECT_NE(d.find(entry), std::string::npos) << entry;
        }
        EXPECT_TRUE(d.ends_with(">\r\n"));
    }
}

} // namespace
} // namespace pressglint
