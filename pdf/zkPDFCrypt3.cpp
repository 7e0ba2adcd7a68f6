#include "pdf/zkPDFCrypt3.h"

#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace pressglint {

namespace {

using TPermission = TzkUserPermissionsType;

std::string BytesToString(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Repeats digest = MD5(first `length` bytes of digest) `times` times.
void Rehash(TzkMD5::TDigest& digest, std::size_t length, int times) {
    for (int i = 0; i < times; ++i) {
        digest = TzkMD5::Digest(digest.data(), length);
    }
}

// Encrypts `data` in place 20 times, with `key` XOR 0, 1, ..., 19 (revision 3).
void Rc4Twenty(std::span<std::uint8_t> data, std::span<const std::uint8_t> key) {
    std::array<std::uint8_t, 16> round{};
    for (int i = 0; i < 20; ++i) {
        for (std::size_t k = 0; k < key.size(); ++k) {
            round[k] = static_cast<std::uint8_t>(key[k] ^ i);
        }
        TzkRC4(std::span<const std::uint8_t>(round.data(), key.size())).Crypt(data);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TzkBasePDFCrypt

TzkBasePDFCrypt::~TzkBasePDFCrypt() = default;

std::string TzkBasePDFCrypt::GetFileID() const {
    return BytesToString(FFileID);
}

std::string TzkBasePDFCrypt::GetOwnerKey() const {
    AwaitEntries();
    return BytesToString(FOwnerKey);
}

std::string TzkBasePDFCrypt::GetUserKey() const {
    AwaitEntries();
    return BytesToString(FUserKey);
}

std::string TzkBasePDFCrypt::GetOwnerEncryptedKey() const {
    AwaitEntries();
    return BytesToString(FOwnerEncryptedKey);
}

std::string TzkBasePDFCrypt::GetUserEncryptedKey() const {
    AwaitEntries();
    return BytesToString(FUserEncryptedKey);
}

std::string TzkBasePDFCrypt::GetPermsEntry() const {
    AwaitEntries();
    return BytesToString(FPerms);
}

std::string TzkBasePDFCrypt::GetFileKey() const {
    return BytesToString(std::span(FFileKey).first(static_cast<std::size_t>(KeyLength())));
}

void TzkBasePDFCrypt::PasswordPadding(std::string_view password,
                                      std::array<std::uint8_t, 32>& dest) {
    const std::size_t used = std::min<std::size_t>(password.size(), 32);
    std::copy_n(password.begin(), used, dest.begin());
    std::copy_n(Padding.begin(), 32 - used, dest.begin() + static_cast<std::ptrdiff_t>(used));
}

// ---------------------------------------------------------------------------------------------
// TzkPDFEncryption

TzkPDFEncryption::TzkPDFEncryption(std::string_view fileName,
                                   const TzkPDFEncryptionSettings& settings,
                                   std::string_view creationTime, TzkRandomBytes random)
    : FRandom(std::move(random)) {
    MakeFileID(fileName, creationTime);
    Setup(settings);
}

TzkPDFEncryption::TzkPDFEncryption(const TzkPDFEncryptionSettings& settings,
                                   std::span<const std::uint8_t> fileID, TzkRandomBytes random)
    : FRandom(std::move(random)) {
    if (fileID.size() != 16) {
        throw ERangeError("A file identifier has 16 bytes");
    }
    FFileID.assign(fileID.begin(), fileID.end());
    Setup(settings);
}

TzkPDFEncryption::~TzkPDFEncryption() = default;

void TzkPDFEncryption::Setup(const TzkPDFEncryptionSettings& settings) {
    FLevel = settings.Level();
    FUserPermissions = settings.UserPermissions();
    // Both are checked before any key is made, so a bad one never leaves a half-made handler.
    FOwnerPassword = PreparePassword(settings.OwnerPassword(), FLevel);
    FUserPassword = PreparePassword(settings.UserPassword(), FLevel);
    if (FLevel == TzkPDFEncryptionLevel::elAES256) {
        MakeAES256Keys();
        return;
    }
    MakeFileKey();
}

void TzkPDFEncryption::MakeFileID(std::string_view fileName, std::string_view creationTime) {
    TzkMD5 md5;
    md5.Update(fileName);
    md5.Update(creationTime);
    const TzkMD5::TDigest digest = md5.Final();
    FFileID.assign(digest.begin(), digest.end());
}

void TzkPDFEncryption::MakeFileKey() {
    PasswordPadding(FOwnerPassword.empty() ? FUserPassword : FOwnerPassword, FOwnerPad);
    PasswordPadding(FUserPassword, FUserPad);
    MakeOwnerKey();

    const auto p = static_cast<std::uint32_t>(GetPermissionValue());
    const std::array<std::uint8_t, 4> pBytes{
        static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
        static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
    TzkMD5 md5;
    md5.Update(FUserPad);
    md5.Update(FOwnerKey);
    md5.Update(pBytes);
    md5.Update(FFileID);
    TzkMD5::TDigest digest = md5.Final();
    if (FLevel != TzkPDFEncryptionLevel::el40bit) {
        Rehash(digest, digest.size(), 50);
    }
    FFileKey.fill(0);
    std::copy_n(digest.begin(), KeyLength(), FFileKey.begin());
    MakeUserKey();
}

void TzkPDFEncryption::MakeOwnerKey() {
    TzkMD5::TDigest digest = TzkMD5::Digest(FOwnerPad.data(), FOwnerPad.size());
    const auto n = static_cast<std::size_t>(KeyLength());
    FOwnerKey.assign(FUserPad.begin(), FUserPad.end());
    if (FLevel == TzkPDFEncryptionLevel::el40bit) {
        TzkRC4(std::span<const std::uint8_t>(digest.data(), n)).Crypt(FOwnerKey);
    } else {
        Rehash(digest, digest.size(), 50);
        Rc4Twenty(FOwnerKey, std::span<const std::uint8_t>(digest.data(), n));
    }
}

void TzkPDFEncryption::MakeUserKey() {
    const std::span<const std::uint8_t> key(FFileKey.data(), static_cast<std::size_t>(KeyLength()));
    if (FLevel == TzkPDFEncryptionLevel::el40bit) {
        FUserKey.assign(Padding.begin(), Padding.end());
        TzkRC4(key).Crypt(FUserKey);
    } else {
        TzkMD5 md5;
        md5.Update(Padding);
        md5.Update(FFileID);
        const TzkMD5::TDigest h = md5.Final();
        FUserKey.assign(32, 0);
        std::copy(h.begin(), h.end(), FUserKey.begin());
        Rc4Twenty(std::span<std::uint8_t>(FUserKey.data(), 16), key);
    }
}

std::int32_t TzkPDFEncryption::PermissionValueOf(TzkPDFEncryptionLevel level,
                                                 TzkUserPermissions permissions) {
    // Revisions 3, 4 and 6 share the 32-bit value; revision 2 knows the first four bits.
    const bool rev3 = level != TzkPDFEncryptionLevel::el40bit;
    std::int32_t p = rev3 ? -3904 : -64;
    const auto add = [&](TPermission which, std::int32_t bit) {
        if (permissions.Contains(which)) {
            p |= bit;
        }
    };
    add(TPermission::AllowPrint, 4);
    add(TPermission::AllowModify, 8);
    add(TPermission::AllowCopy, 16);
    add(TPermission::AllowAnnotation, 32);
    if (rev3) {
        add(TPermission::AllowFormFill, 256);
        add(TPermission::AllowAccessibility, 512);
        add(TPermission::AllowDocAssembly, 1024);
        if (permissions.Contains(TPermission::AllowPrint)) {
            add(TPermission::AllowHighResPrint, 2048);
        }
    }
    return p;
}

TzkMD5::TDigest TzkPDFEncryption::ObjectDigest(int objNo, int genNo) const {
    if (objNo < 0 || objNo > 0xFFFFFF || genNo < 0 || genNo > 0xFFFF) {
        throw ERangeError("Object or generation number out of range for encryption");
    }
    const auto n = static_cast<std::size_t>(KeyLength());
    TzkMD5 md5;
    md5.Update(FFileKey.data(), n);
    const std::array<std::uint8_t, 5> numbers{
        static_cast<std::uint8_t>(objNo), static_cast<std::uint8_t>(objNo >> 8),
        static_cast<std::uint8_t>(objNo >> 16), static_cast<std::uint8_t>(genNo),
        static_cast<std::uint8_t>(genNo >> 8)};
    md5.Update(numbers);
    if (FLevel == TzkPDFEncryptionLevel::elAES128) {
        md5.Update(std::string_view("sAlT"));
    }
    return md5.Final();
}

TzkRC4 TzkPDFEncryption::EncryptInit(int objNo, int genNo) const {
    if (IsAESLevel(FLevel)) {
        throw EPDFEncryptionError("An AES method has no RC4 key");
    }
    const TzkMD5::TDigest digest = ObjectDigest(objNo, genNo);
    const auto n = static_cast<std::size_t>(KeyLength());
    return TzkRC4(std::span<const std::uint8_t>(digest.data(), std::min<std::size_t>(n + 5, 16)));
}

std::int64_t TzkPDFEncryption::EncryptedSize(std::int64_t size) const {
    return IsAESLevel(FLevel) ? 16 + (size / 16 + 1) * 16 : size;
}

void TzkPDFEncryption::EncryptBuffer(const std::uint8_t* source, std::uint8_t* dest,
                                     std::size_t size, int objNo, int genNo) const {
    TzkRC4 rc4 = EncryptInit(objNo, genNo);
    rc4.Crypt(source, dest, size);
}

void TzkPDFEncryption::EncryptStream(TMemoryStream& stream, std::int64_t size, int objNo,
                                     int genNo) const {
    if (size < 0 || size > stream.Size()) {
        throw ERangeError("Stream size out of range for encryption");
    }
    if (IsAESLevel(FLevel)) {
        // In place, moved up by the IV's 16 bytes: faster than a buffer of its own, whose
        // pages would all be new to the process.
        const auto plain = static_cast<std::size_t>(size);
        stream.SetSize(EncryptedSize(size));
        std::memmove(stream.Memory() + 16, stream.Memory(), plain);
        AESEncrypt(stream.Memory() + 16, plain, stream.Memory(), objNo, genNo);
        stream.SetPosition(0);
        return;
    }
    TzkRC4 rc4 = EncryptInit(objNo, genNo);
    stream.SetSize(size);
    rc4.Crypt(stream.Memory(), stream.Memory(), static_cast<std::size_t>(size));
    stream.SetPosition(0);
}

std::string TzkPDFEncryption::EncryptString(std::string_view text, int objNo, int genNo) const {
    if (IsAESLevel(FLevel)) {
        std::string out(static_cast<std::size_t>(EncryptedSize(std::ssize(text))), '\0');
        AESEncrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                   reinterpret_cast<std::uint8_t*>(out.data()), objNo, genNo);
        return out;
    }
    std::string out(text);
    TzkRC4 rc4 = EncryptInit(objNo, genNo);
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    rc4.Crypt(bytes, bytes, out.size());
    return out;
}

std::string TzkPDFEncryption::GetEncryptionDictionary() const {
    AwaitEntries();
    std::array<char, 16> number{};
    const auto [end, ec] =
        std::to_chars(number.data(), number.data() + number.size(), GetPermissionValue());
    (void)ec;
    const auto hex = [](std::span<const std::uint8_t> bytes) {
        return "<" + GetHexOfStr(BytesToString(bytes)) + ">";
    };
    // One crypt filter for strings and streams alike; /Length there counts bytes.
    const auto cryptFilter = [](std::string_view method, int bytes) {
        return "/CF <</StdCF <</AuthEvent/DocOpen/CFM/" + std::string(method) + "/Length " +
               std::to_string(bytes) + ">>>>/StmF/StdCF/StrF/StdCF";
    };
    std::string text;
    switch (FLevel) {
    case TzkPDFEncryptionLevel::el40bit:
        text = "/V 1/R 2";
        break;
    case TzkPDFEncryptionLevel::el128bit:
        text = "/V 2/R 3";
        break;
    case TzkPDFEncryptionLevel::elAES128:
        text = "/V 4/R 4";
        break;
    case TzkPDFEncryptionLevel::elAES256:
        text = "/V 5/R 6";
        break;
    }
    text += "/P ";
    text.append(number.data(), end);
    if (FLevel != TzkPDFEncryptionLevel::el40bit) {
        text += "/Length " + std::to_string(KeyLength() * 8);
    }
    if (FLevel == TzkPDFEncryptionLevel::elAES128) {
        text += cryptFilter("AESV2", 16);
    } else if (FLevel == TzkPDFEncryptionLevel::elAES256) {
        text += cryptFilter("AESV3", 32);
    }
    text += "/Filter/Standard/O " + hex(FOwnerKey) + "/U " + hex(FUserKey);
    if (FLevel == TzkPDFEncryptionLevel::elAES256) {
        text += "/OE " + hex(FOwnerEncryptedKey) + "/UE " + hex(FUserEncryptedKey) + "/Perms " +
                hex(FPerms);
    }
    return text + "\r\n";
}

} // namespace pressglint
