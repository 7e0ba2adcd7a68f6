// The AES methods of the standard security handler: AES-128 (revision 4, crypt filter AESV2)
// and AES-256 (revision 6, AESV3) with its SHA-2 password hash, the SASLprep of AES-256
// passwords and the random bytes of keys, salts and initialisation vectors. The ciphers,
// hashes and random bytes are libcrypto's (EVP); nothing here implements one itself.

#include "pdf/zkPDFCrypt3.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

/// The SHA-2 digest of `data` with `bits` 256, 384 or 512.
std::vector<std::uint8_t> Sha2(int bits, std::span<const std::uint8_t> data) {
    const EVP_MD* md = bits == 256 ? EVP_sha256() : bits == 384 ? EVP_sha384() : EVP_sha512();
    std::vector<std::uint8_t> digest(static_cast<std::size_t>(bits / 8));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, md, nullptr) != 1) {
        throw EPDFEncryptionError("libcrypto could not hash");
    }
    return digest;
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
    if (dest.empty()) {
        return;
    }
    if (RAND_bytes(dest.data(), static_cast<int>(dest.size())) != 1) {
        throw EPDFEncryptionError("The system's random source gave no bytes");
    }
}

std::string PreparePassword(std::string_view password, TzkPDFEncryptionLevel level) {
    if (level != TzkPDFEncryptionLevel::elAES256) {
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
    std::vector<std::uint8_t> k;
    Append(k, pw);
    Append(k, salt);
    Append(k, userKey);
    k = Sha2(256, k);

    std::vector<std::uint8_t> k1;
    std::vector<std::uint8_t> e;
    for (int round = 1;; ++round) {
        // K1: 64 copies of password, K and the user key; E: K1 under AES-128-CBC with the
        // first 16 bytes of K as key and the next 16 as IV, no padding (K1 is whole blocks).
        k1.clear();
        for (int i = 0; i < 64; ++i) {
            Append(k1, pw);
            Append(k1, k);
            Append(k1, userKey);
        }
        e.resize(k1.size());
        Encrypt(EVP_aes_128_cbc(), k.data(), k.data() + 16, k1.data(), k1.size(), e.data(), false);
        // The first 16 bytes of E as a number modulo 3: 256 is 1 modulo 3, so the sum of
        // the bytes has the same remainder.
        int sum = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            sum += e[i];
        }
        k = Sha2(256 + 128 * (sum % 3), e);
        if (round >= 64 && e.back() <= round - 32) {
            break;
        }
    }
    std::array<std::uint8_t, 32> result{};
    std::copy_n(k.begin(), 32, result.begin());
    return result;
}

void TzkPDFEncryption::MakeAES256Keys() {
    // The file key and the four 8-byte salts (user validation, user key, owner validation,
    // owner key) are random, as are the last four bytes of /Perms.
    std::array<std::uint8_t, 32 + 4 * 8 + 4> random{};
    FRandom(random);
    std::copy_n(random.begin(), 32, FFileKey.begin());
    const std::span<const std::uint8_t> salts(random.data() + 32, 32);
    const std::array<std::uint8_t, 16> zeroIV{};

    const std::string& owner = FOwnerPassword.empty() ? FUserPassword : FOwnerPassword;
    const auto makeEntry =
        [&](std::string_view password, std::span<const std::uint8_t> vSalt,
            std::span<const std::uint8_t> kSalt, std::span<const std::uint8_t> userKey,
            std::vector<std::uint8_t>& entry, std::vector<std::uint8_t>& encryptedKey) {
            const std::array<std::uint8_t, 32> hash = HashR6(password, vSalt, userKey);
            entry.assign(hash.begin(), hash.end());
            Append(entry, vSalt);
            Append(entry, kSalt);
            const std::array<std::uint8_t, 32> key = HashR6(password, kSalt, userKey);
            encryptedKey.assign(32, 0);
            Encrypt(EVP_aes_256_cbc(), key.data(), zeroIV.data(), FFileKey.data(), 32,
                    encryptedKey.data(), false);
        };
    makeEntry(FUserPassword, salts.subspan(0, 8), salts.subspan(8, 8), {}, FUserKey,
              FUserEncryptedKey);
    makeEntry(owner, salts.subspan(16, 8), salts.subspan(24, 8), FUserKey, FOwnerKey,
              FOwnerEncryptedKey);

    // /Perms: P low byte first, four bytes FF, 'T' (metadata is encrypted), "adb", four
    // random bytes; AES-256 in ECB mode with the file key.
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
    FPerms.assign(16, 0);
    Encrypt(EVP_aes_256_ecb(), FFileKey.data(), nullptr, perms.data(), perms.size(), FPerms.data(),
            false);
}

std::vector<std::uint8_t> TzkPDFEncryption::ObjectKey(int objNo, int genNo) const {
    if (FLevel == TzkPDFEncryptionLevel::elAES256) {
        return {FFileKey.begin(), FFileKey.end()};
    }
    const TzkMD5::TDigest digest = ObjectDigest(objNo, genNo);
    return {digest.begin(), digest.begin() + 16};
}

void TzkPDFEncryption::AESEncrypt(std::uint8_t* buffer, std::size_t size, int objNo,
                                  int genNo) const {
    const std::vector<std::uint8_t> key = ObjectKey(objNo, genNo);
    FRandom(std::span<std::uint8_t>(buffer, 16));
    const EVP_CIPHER* cipher =
        FLevel == TzkPDFEncryptionLevel::elAES256 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    Encrypt(cipher, key.data(), buffer, buffer + 16, size, buffer + 16, true);
}

} // namespace pressglint
