// The AES methods of the standard security handler: AES-128 (revision 4, crypt filter AESV2)
// and AES-256 (revision 6, AESV3) with its SHA-2 password hash, the SASLprep of AES-256
// passwords and the random bytes of keys, salts and initialisation vectors. The ciphers,
// hashes and random bytes are libcrypto's (EVP); nothing here implements one itself.

#include "pdf/zkPDFCrypt3.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

namespace pressglint {

namespace {

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipherContext NewCipherContext() {
    TCipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw EPDFEncryptionError("libcrypto cannot make a cipher context");
    }
    return ctx;
}

/// Encrypts `size` bytes from `source` to `dest` (which may equal `source`) with `cipher`,
/// PKCS#7-padded when `pad`, else `size` must be whole blocks. Returns the bytes written.
std::size_t Encrypt(const EVP_CIPHER* cipher, const std::uint8_t* key, const std::uint8_t* iv,
                    const std::uint8_t* source, std::size_t size, std::uint8_t* dest, bool pad) {
    const TCipherContext ctx = NewCipherContext();
    int written = 0;
    int last = 0;
    // EVP takes int sizes: long data goes in pieces of whole blocks.
    constexpr std::size_t CPiece = std::size_t{1} << 30;
    bool ok = EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) == 1;
    std::size_t done = 0;
    std::size_t out = 0;
    while (ok && done < size) {
        const std::size_t piece = std::min(size - done, CPiece);
        ok = EVP_EncryptUpdate(ctx.get(), dest + out, &written, source + done,
                               static_cast<int>(piece)) == 1;
        done += piece;
        out += static_cast<std::size_t>(written);
    }
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), dest + out, &last) == 1;
    if (!ok) {
        throw EPDFEncryptionError("libcrypto could not encrypt");
    }
    return out + static_cast<std::size_t>(last);
}

void Append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The SASLprep form (RFC 4013 as a stored string) of the UTF-8 `password`, in UTF-8.
std::string SaslPrep(std::string_view password) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string wide(password.size() + 1, u'\0');
    int32_t wideLength = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                  &wideLength, password.data(), static_cast<int32_t>(password.size()), &status);
    if (U_FAILURE(status)) {
        throw EPDFPasswordError("The password is not UTF-8 text");
    }
    const std::unique_ptr<UStringPrepProfile, decltype(&usprep_close)> profile(
        usprep_openByType(USPREP_RFC4013_SASLPREP, &status), &usprep_close);
    if (U_FAILURE(status)) {
        throw EPDFEncryptionError("ICU has no SASLprep profile");
    }
    // Normalisation can make a code unit several; a second call gets the room it asks for.
    std::u16string prepared(static_cast<std::size_t>(wideLength) * 2 + 1, u'\0');
    UParseError where{};
    const auto prepare = [&] {
        return usprep_prepare(profile.get(), reinterpret_cast<const UChar*>(wide.data()),
                              wideLength, reinterpret_cast<UChar*>(prepared.data()),
                              static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, &where,
                              &status);
    };
    int32_t preparedLength = prepare();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        prepared.assign(static_cast<std::size_t>(preparedLength) + 1, u'\0');
        preparedLength = prepare();
    }
    if (U_FAILURE(status)) {
        throw EPDFPasswordError(
            "The password has a character that SASLprep prohibits or does not know (character " +
            std::to_string(where.offset + 1) + ")");
    }
    std::string utf8(static_cast<std::size_t>(preparedLength) * 3 + 1, '\0');
    int32_t utf8Length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8Length,
                reinterpret_cast<const UChar*>(prepared.data()), preparedLength, &status);
    if (U_FAILURE(status)) {
        throw EPDFPasswordError("The password is not UTF-8 text");
    }
    utf8.resize(static_cast<std::size_t>(utf8Length));
    return utf8;
}

} // namespace

void SystemRandomBytes(std::span<std::uint8_t> dest) {
    // The kernel's source itself: no generator of libcrypto's to set up first, which would
    // cost the first document a millisecond before its first page.
    std::size_t done = 0;
    while (done < dest.size()) {
        const ssize_t got = ::getrandom(dest.data() + done, dest.size() - done, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw EPDFEncryptionError("The system's random source gave no bytes");
        }
        done += static_cast<std::size_t>(got);
    }
}

std::string PreparePassword(std::string_view password, TzkPDFEncryptionLevel level) {
    if (level != TzkPDFEncryptionLevel::elAES256) {
        return std::string(password);
    }
    // Printable ASCII is its own SASLprep form: nothing to map, prohibit or normalise.
    if (std::all_of(password.begin(), password.end(),
                    [](char c) { return c >= 0x20 && c < 0x7F; })) {
        if (password.size() > CMaxAES256PasswordBytes) {
            throw EPDFPasswordError("An AES-256 password has at most " +
                                    std::to_string(CMaxAES256PasswordBytes) + " bytes");
        }
        return std::string(password);
    }
    // Longer input is refused before ICU sees it; the prepared form is measured again.
    if (password.size() > 4 * CMaxAES256PasswordBytes) {
        throw EPDFPasswordError("An AES-256 password has at most " +
                                std::to_string(CMaxAES256PasswordBytes) + " bytes");
    }
    std::string prepared = SaslPrep(password);
    if (prepared.size() > CMaxAES256PasswordBytes) {
        throw EPDFPasswordError(
            "An AES-256 password has at most " + std::to_string(CMaxAES256PasswordBytes) +
            " bytes of UTF-8 after SASLprep, this one " + std::to_string(prepared.size()));
    }
    return prepared;
}

std::array<std::uint8_t, 32> TzkPDFEncryption::HashR6(std::string_view password,
                                                      std::span<const std::uint8_t> salt,
                                                      std::span<const std::uint8_t> userKey) {
    const std::span<const std::uint8_t> pw = Bytes(password.substr(0, CMaxAES256PasswordBytes));
    // One cipher and one digest context for all rounds, and K in a buffer of its largest
    // size (SHA-512): the rounds allocate nothing but K1 and E, once.
    const TCipherContext cipher = NewCipherContext();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    if (!md) {
        throw EPDFEncryptionError("libcrypto cannot make a digest context");
    }
    std::array<std::uint8_t, 64> k{};
    unsigned int kLength = 0;
    const auto digest = [&](const EVP_MD* type, std::span<const std::uint8_t> a,
                            std::span<const std::uint8_t> b, std::span<const std::uint8_t> c) {
        if (EVP_DigestInit_ex(md.get(), type, nullptr) != 1 ||
            EVP_DigestUpdate(md.get(), a.data(), a.size()) != 1 ||
            EVP_DigestUpdate(md.get(), b.data(), b.size()) != 1 ||
            EVP_DigestUpdate(md.get(), c.data(), c.size()) != 1 ||
            EVP_DigestFinal_ex(md.get(), k.data(), &kLength) != 1) {
            throw EPDFEncryptionError("libcrypto could not hash");
        }
    };
    digest(EVP_sha256(), pw, salt, userKey);

    const EVP_MD* const CSha2[3] = {EVP_sha256(), EVP_sha384(), EVP_sha512()};
    std::vector<std::uint8_t> k1;
    std::vector<std::uint8_t> e;
    for (int round = 1;; ++round) {
        // K1: 64 copies of password, K and the user key; E: K1 under AES-128-CBC with the
        // first 16 bytes of K as key and the next 16 as IV, no padding (K1 is whole blocks).
        const std::span<const std::uint8_t> kBytes(k.data(), kLength);
        k1.clear();
        for (int i = 0; i < 64; ++i) {
            Append(k1, pw);
            Append(k1, kBytes);
            Append(k1, userKey);
        }
        e.resize(k1.size());
        int written = 0;
        if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr, k.data(), k.data() + 16) !=
                1 ||
            EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1 ||
            EVP_EncryptUpdate(cipher.get(), e.data(), &written, k1.data(),
                              static_cast<int>(k1.size())) != 1) {
            throw EPDFEncryptionError("libcrypto could not encrypt");
        }
        // The first 16 bytes of E as a number modulo 3: 256 is 1 modulo 3, so the sum of
        // the bytes has the same remainder.
        int sum = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            sum += e[i];
        }
        digest(CSha2[sum % 3], e, {}, {});
        if (round >= 64 && e.back() <= round - 32) {
            break;
        }
    }
    std::array<std::uint8_t, 32> result{};
    std::copy_n(k.begin(), 32, result.begin());
    return result;
}

namespace {

/// /U, /UE, /O and /OE of AES-256 (algorithms 8 and 9) from the prepared passwords, the four
/// salts (user validation, user key, owner validation, owner key) and the file key, and
/// /Perms (algorithm 10): `perms` in ECB mode with the file key.
TzkAES256Entries MakeAES256Entries(const std::string& user, const std::string& owner,
                                   const std::array<std::uint8_t, 32>& salts,
                                   const std::array<std::uint8_t, 32>& fileKey,
                                   const std::array<std::uint8_t, 16>& perms) {
    // The first use of libcrypto sets it up (about a millisecond) and the first of each
    // algorithm finds it: done here first for the cipher of the document's strings and
    // streams, so that the first page does not wait for it.
    std::array<std::uint8_t, 32> first{};
    Encrypt(EVP_aes_256_cbc(), fileKey.data(), perms.data(), first.data(), 16, first.data(), true);
    const std::array<std::uint8_t, 16> zeroIV{};
    const std::span<const std::uint8_t> salt(salts);
    const auto makeEntry = [&](std::string_view password, std::span<const std::uint8_t> vSalt,
                               std::span<const std::uint8_t> kSalt,
                               std::span<const std::uint8_t> userKey,
                               std::vector<std::uint8_t>& entry,
                               std::vector<std::uint8_t>& encryptedKey) {
        const std::array<std::uint8_t, 32> hash =
            TzkPDFEncryption::HashR6(password, vSalt, userKey);
        entry.assign(hash.begin(), hash.end());
        Append(entry, vSalt);
        Append(entry, kSalt);
        const std::array<std::uint8_t, 32> key = TzkPDFEncryption::HashR6(password, kSalt, userKey);
        encryptedKey.assign(32, 0);
        Encrypt(EVP_aes_256_cbc(), key.data(), zeroIV.data(), fileKey.data(), 32,
                encryptedKey.data(), false);
    };
    TzkAES256Entries e;
    makeEntry(user, salt.subspan(0, 8), salt.subspan(8, 8), {}, e.UserKey, e.UserEncryptedKey);
    makeEntry(owner, salt.subspan(16, 8), salt.subspan(24, 8), e.UserKey, e.OwnerKey,
              e.OwnerEncryptedKey);
    e.Perms.assign(16, 0);
    Encrypt(EVP_aes_256_ecb(), fileKey.data(), nullptr, perms.data(), perms.size(), e.Perms.data(),
            false);
    return e;
}

} // namespace

void TzkPDFEncryption::MakeAES256Keys() {
    // The file key and the four 8-byte salts (user validation, user key, owner validation,
    // owner key) are random, as are the last four bytes of /Perms.
    std::array<std::uint8_t, 32 + 4 * 8 + 4> random{};
    FRandom(random);
    std::copy_n(random.begin(), 32, FFileKey.begin());
    std::array<std::uint8_t, 32> salts{};
    std::copy_n(random.begin() + 32, 32, salts.begin());

    // /Perms: P low byte first, four bytes FF, 'T' (metadata is encrypted), "adb", four
    // random bytes; encrypted with the others below.
    const auto p = static_cast<std::uint32_t>(GetPermissionValue());
    const std::array<std::uint8_t, 16> perms{static_cast<std::uint8_t>(p),
                                             static_cast<std::uint8_t>(p >> 8),
                                             static_cast<std::uint8_t>(p >> 16),
                                             static_cast<std::uint8_t>(p >> 24),
                                             0xFF,
                                             0xFF,
                                             0xFF,
                                             0xFF,
                                             'T',
                                             'a',
                                             'd',
                                             'b',
                                             random[64],
                                             random[65],
                                             random[66],
                                             random[67]};

    // The four revision 6 hashes take milliseconds, and strings and streams need only the
    // file key: the entries are worked out beside the document and awaited when one is
    // asked for (the encryption dictionary at the end). Without a thread to spare, they are
    // worked out then. The first use of libcrypto (about a millisecond to set it up) happens
    // there too.
    const std::array<std::uint8_t, 32> fileKey = FFileKey;
    auto work = [user = FUserPassword,
                 owner = FOwnerPassword.empty() ? FUserPassword : FOwnerPassword, salts, fileKey,
                 perms] { return MakeAES256Entries(user, owner, salts, fileKey, perms); };
    try {
        FPendingEntries = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        FPendingEntries = std::async(std::launch::deferred, work);
    }
}

void TzkPDFEncryption::AwaitEntries() const {
    if (FPendingEntries.valid()) {
        TzkAES256Entries e = FPendingEntries.get();
        FUserKey = std::move(e.UserKey);
        FUserEncryptedKey = std::move(e.UserEncryptedKey);
        FOwnerKey = std::move(e.OwnerKey);
        FOwnerEncryptedKey = std::move(e.OwnerEncryptedKey);
        FPerms = std::move(e.Perms);
    }
}

std::vector<std::uint8_t> TzkPDFEncryption::ObjectKey(int objNo, int genNo) const {
    if (FLevel == TzkPDFEncryptionLevel::elAES256) {
        return {FFileKey.begin(), FFileKey.end()};
    }
    const TzkMD5::TDigest digest = ObjectDigest(objNo, genNo);
    return {digest.begin(), digest.begin() + 16};
}

void TzkPDFEncryption::AESEncrypt(const std::uint8_t* plain, std::size_t size, std::uint8_t* dest,
                                  int objNo, int genNo) const {
    const std::vector<std::uint8_t> key = ObjectKey(objNo, genNo);
    FRandom(std::span<std::uint8_t>(dest, 16));
    const EVP_CIPHER* cipher =
        FLevel == TzkPDFEncryptionLevel::elAES256 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    Encrypt(cipher, key.data(), dest, plain, size, dest + 16, true);
}

} // namespace pressglint
