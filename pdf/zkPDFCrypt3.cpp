#include "pdf/zkPDFCrypt3.h"

#include "pdf/zkPDFUtils.h"

#include <algorithm>
#include <charconv>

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
    return BytesToString(FOwnerKey);
}

std::string TzkBasePDFCrypt::GetUserKey() const {
    return BytesToString(FUserKey);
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
                                   std::string_view creationTime) {
    MakeFileID(fileName, creationTime);
    Setup(settings);
}

TzkPDFEncryption::TzkPDFEncryption(const TzkPDFEncryptionSettings& settings,
                                   std::span<const std::uint8_t> fileID) {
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
    FOwnerPassword = settings.OwnerPassword();
    FUserPassword = settings.UserPassword();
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
    if (FLevel == TzkPDFEncryptionLevel::el128bit) {
        Rehash(digest, digest.size(), 50);
    }
    FFileKey.fill(0);
    std::copy_n(digest.begin(), KeyLength(), FFileKey.begin());
    MakeUserKey();
}

void TzkPDFEncryption::MakeOwnerKey() {
    TzkMD5::TDigest digest = TzkMD5::Digest(FOwnerPad.data(), FOwnerPad.size());
    const auto n = static_cast<std::size_t>(KeyLength());
    FOwnerKey = FUserPad;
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
        FUserKey = Padding;
        TzkRC4(key).Crypt(FUserKey);
    } else {
        TzkMD5 md5;
        md5.Update(Padding);
        md5.Update(FFileID);
        const TzkMD5::TDigest h = md5.Final();
        FUserKey.fill(0);
        std::copy(h.begin(), h.end(), FUserKey.begin());
        Rc4Twenty(std::span<std::uint8_t>(FUserKey.data(), 16), key);
    }
}

std::int32_t TzkPDFEncryption::PermissionValueOf(TzkPDFEncryptionLevel level,
                                                 TzkUserPermissions permissions) {
    const bool rev3 = level == TzkPDFEncryptionLevel::el128bit;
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

TzkRC4 TzkPDFEncryption::EncryptInit(int objNo, int genNo) const {
    if (objNo < 0 || objNo > 0xFFFFFF || genNo < 0 || genNo > 0xFFFF) {
        throw ERangeError("Object or generation number out of range for encryption");
    }
    const auto n = static_cast<std::size_t>(KeyLength());
    std::array<std::uint8_t, 21> material{};
    std::copy_n(FFileKey.begin(), n, material.begin());
    material[n] = static_cast<std::uint8_t>(objNo);
    material[n + 1] = static_cast<std::uint8_t>(objNo >> 8);
    material[n + 2] = static_cast<std::uint8_t>(objNo >> 16);
    material[n + 3] = static_cast<std::uint8_t>(genNo);
    material[n + 4] = static_cast<std::uint8_t>(genNo >> 8);
    const TzkMD5::TDigest digest = TzkMD5::Digest(material.data(), n + 5);
    return TzkRC4(std::span<const std::uint8_t>(digest.data(), std::min<std::size_t>(n + 5, 16)));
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
    TzkRC4 rc4 = EncryptInit(objNo, genNo);
    stream.SetSize(size);
    rc4.Crypt(stream.Memory(), stream.Memory(), static_cast<std::size_t>(size));
    stream.SetPosition(0);
}

std::string TzkPDFEncryption::EncryptString(std::string_view text, int objNo, int genNo) const {
    std::string out(text);
    TzkRC4 rc4 = EncryptInit(objNo, genNo);
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    rc4.Crypt(bytes, bytes, out.size());
    return out;
}

std::string TzkPDFEncryption::GetEncryptionDictionary() const {
    const bool rev3 = FLevel == TzkPDFEncryptionLevel::el128bit;
    std::array<char, 16> number{};
    const auto [end, ec] =
        std::to_chars(number.data(), number.data() + number.size(), GetPermissionValue());
    (void)ec;
    std::string text = rev3 ? "/V 2/R 3" : "/V 1/R 2";
    text += "/P ";
    text.append(number.data(), end);
    if (rev3) {
        text += "/Length 128";
    }
    text += "/Filter/Standard/O <" + GetHexOfStr(BytesToString(FOwnerKey)) + ">/U <" +
            GetHexOfStr(BytesToString(FUserKey)) + ">\r\n";
    return text;
}

} // namespace pressglint
