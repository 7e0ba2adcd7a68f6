#pragma once
/// \file
/// The standard security handler: RC4 with a 40-bit key (revision 2) or a 128-bit key
/// (revision 3), AES-128 (revision 4, crypt filter AESV2) and AES-256 (revision 6, AESV3),
/// and the MD5 and RC4 primitives the RC4 methods are built on. AES, SHA-2 and the random
/// bytes of the AES methods come from OpenSSL's libcrypto.
///
/// TzkPDFEncryptionSettings is what a caller sets on the engine; TzkPDFEncryption is made
/// once per document from a copy of those settings and holds the file identifier, the /O and
/// /U entries, the file key and the permission value. Key material is never part of an
/// error message.

#include "engine/zkUtils3.h"
#include "platform/Exception.h"
#include "platform/graphics/Streams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

// ---------------------------------------------------------------------------------------------
// MD5 and RC4

/// MD5 message digest (RFC 1321).
class TzkMD5 {
public:
    using TDigest = std::array<std::uint8_t, 16>;

    TzkMD5() { Reset(); }
    /// Starts a new message.
    void Reset();
    /// Adds `size` bytes to the message.
    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    void Update(std::span<const std::uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
    /// Finishes the message and returns its digest; the context starts a new message.
    TDigest Final();

    /// The digest of one buffer.
    static TDigest Digest(const void* data, std::size_t size);
    static TDigest Digest(std::string_view bytes) { return Digest(bytes.data(), bytes.size()); }

private:
    void Transform(const std::uint8_t* block);

    std::array<std::uint32_t, 4> FState{};
    std::uint64_t FCount = 0; ///< message length in bytes
    std::array<std::uint8_t, 64> FBuffer{};
};

/// RC4 stream cipher. Keeps the initial permutation so that Reset() restarts the key stream.
class TzkRC4 {
public:
    /// Schedules `key` (1 to 256 bytes; anything else raises ERangeError).
    explicit TzkRC4(std::span<const std::uint8_t> key);
    /// XORs `size` bytes of key stream into `source` and stores them at `dest` (may equal
    /// `source`).
    void Crypt(const std::uint8_t* source, std::uint8_t* dest, std::size_t size);
    void Crypt(std::span<std::uint8_t> inPlace) {
        Crypt(inPlace.data(), inPlace.data(), inPlace.size());
    }
    /// Restarts the key stream from its first byte.
    void Reset();

private:
    std::array<std::uint8_t, 256> FState{};
    std::array<std::uint8_t, 256> FInitial{};
    std::uint8_t FI = 0;
    std::uint8_t FJ = 0;
};

// ---------------------------------------------------------------------------------------------
// Settings

/// The encryption method: RC4 with a 5-byte key (revision 2) or a 16-byte key (revision 3),
/// AES-128 (revision 4) or AES-256 (revision 6).
enum class TzkPDFEncryptionLevel : std::uint8_t { el40bit, el128bit, elAES128, elAES256 };

/// True for the AES methods.
constexpr bool IsAESLevel(TzkPDFEncryptionLevel level) {
    return level == TzkPDFEncryptionLevel::elAES128 || level == TzkPDFEncryptionLevel::elAES256;
}

/// The security handler cannot do what is asked (the random source failed, an RC4 call on an
/// AES method).
PRESSGLINT_DECLARE_ERROR(EPDFEncryptionError, Exception);
/// A password the method cannot take: not UTF-8, prohibited by SASLprep, or longer than 127
/// bytes after it (AES-256). The message never shows the password.
PRESSGLINT_DECLARE_ERROR(EPDFPasswordError, EPDFEncryptionError);

/// The most bytes of a password that AES-256 (revision 6) takes, after SASLprep.
inline constexpr std::size_t CMaxAES256PasswordBytes = 127;

/// The bytes of `password` that `level` hashes. For AES-256 the password is UTF-8 and
/// becomes its SASLprep form (RFC 4013, unassigned code points refused); a password that is
/// not UTF-8, that SASLprep prohibits or whose prepared form is longer than 127 bytes raises
/// EPDFPasswordError. The other methods take the bytes as they are (Latin-1, only the first
/// 32 count).
std::string PreparePassword(std::string_view password, TzkPDFEncryptionLevel level);

/// What a user who opens the file with the user password may do (bit 0 to bit 7 of the set).
enum class TzkUserPermissionsType : std::uint8_t {
    AllowCopy,
    AllowModify,
    AllowPrint,
    AllowAnnotation,
    AllowFormFill,
    AllowAccessibility,
    AllowDocAssembly,
    AllowHighResPrint
};
using TzkUserPermissions = TzkSet<TzkUserPermissionsType>;

/// All eight permissions, the default.
inline constexpr TzkUserPermissions AllUserPermissions{
    TzkUserPermissionsType::AllowCopy,        TzkUserPermissionsType::AllowModify,
    TzkUserPermissionsType::AllowPrint,       TzkUserPermissionsType::AllowAnnotation,
    TzkUserPermissionsType::AllowFormFill,    TzkUserPermissionsType::AllowAccessibility,
    TzkUserPermissionsType::AllowDocAssembly, TzkUserPermissionsType::AllowHighResPrint};

/// The names of the methods as the pressglint command and the examples take them.
struct TzkEncryptionMethodName {
    std::string_view Name;
    TzkPDFEncryptionLevel Level;
};
inline constexpr std::array<TzkEncryptionMethodName, 4> EncryptionMethodNames{{
    {"40", TzkPDFEncryptionLevel::el40bit},
    {"128", TzkPDFEncryptionLevel::el128bit},
    {"aes128", TzkPDFEncryptionLevel::elAES128},
    {"aes256", TzkPDFEncryptionLevel::elAES256},
}};

/// The names of the permissions as the pressglint command's --allow takes them, in the
/// order of the set.
struct TzkUserPermissionName {
    std::string_view Name;
    TzkUserPermissionsType Permission;
};
inline constexpr std::array<TzkUserPermissionName, 8> UserPermissionNames{{
    {"copy", TzkUserPermissionsType::AllowCopy},
    {"modify", TzkUserPermissionsType::AllowModify},
    {"print", TzkUserPermissionsType::AllowPrint},
    {"annotation", TzkUserPermissionsType::AllowAnnotation},
    {"form-fill", TzkUserPermissionsType::AllowFormFill},
    {"accessibility", TzkUserPermissionsType::AllowAccessibility},
    {"doc-assembly", TzkUserPermissionsType::AllowDocAssembly},
    {"high-res-print", TzkUserPermissionsType::AllowHighResPrint},
}};

/// File key length in bytes, indexed by level: 5 for el40bit, 16 for el128bit and elAES128,
/// 32 for elAES256.
inline constexpr std::array<int, 4> EncryptLength{5, 16, 16, 32};

/// Fills a buffer with random bytes; the handler's default is the system's random source.
using TzkRandomBytes = std::function<void(std::span<std::uint8_t>)>;
/// The system's random source (getrandom); EPDFEncryptionError when it fails.
void SystemRandomBytes(std::span<std::uint8_t> dest);

/// The encryption settings a caller sets on the PDF engine. They are read once when a
/// document starts; changing them later affects only the next document.
class TzkPDFEncryptionSettings {
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { FEnabled = v; }
    TzkPDFEncryptionLevel Level() const { return FLevel; }
    void SetLevel(TzkPDFEncryptionLevel v) { FLevel = v; }
    /// Single-byte text, only the first 32 bytes counting; UTF-8 of at most 127 bytes after
    /// SASLprep for elAES256 (PreparePassword).
    const std::string& OwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(std::string v) { FOwnerPassword = std::move(v); }
    /// As OwnerPassword.
    const std::string& UserPassword() const { return FUserPassword; }
    void SetUserPassword(std::string v) { FUserPassword = std::move(v); }
    TzkUserPermissions UserPermissions() const { return FUserPermissions; }
    void SetUserPermissions(TzkUserPermissions v) { FUserPermissions = v; }

    void Assign(const TzkPDFEncryptionSettings& source) { *this = source; }

private:
    bool FEnabled = false;
    TzkPDFEncryptionLevel FLevel = TzkPDFEncryptionLevel::el128bit;
    std::string FOwnerPassword;
    std::string FUserPassword;
    TzkUserPermissions FUserPermissions = AllUserPermissions;
};

// ---------------------------------------------------------------------------------------------
// Crypt objects

/// The values every security handler of this writer has: level, file identifier, /O, /U,
/// file key and permissions, and for AES-256 /OE, /UE and /Perms.
class TzkBasePDFCrypt {
public:
    /// The password padding string of the standard security handler.
    static constexpr std::array<std::uint8_t, 32> Padding{
        0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

    virtual ~TzkBasePDFCrypt();
    TzkBasePDFCrypt() = default;
    TzkBasePDFCrypt(const TzkBasePDFCrypt&) = delete;
    TzkBasePDFCrypt& operator=(const TzkBasePDFCrypt&) = delete;

    /// The 16-byte file identifier as a byte string (empty until made).
    std::string GetFileID() const;
    /// The /O value: 32 bytes, 48 for AES-256.
    std::string GetOwnerKey() const;
    /// The /U value: 32 bytes, 48 for AES-256.
    std::string GetUserKey() const;
    /// The 32-byte /OE, /UE and 16-byte /Perms values of AES-256 (empty for the others).
    std::string GetOwnerEncryptedKey() const;
    std::string GetUserEncryptedKey() const;
    std::string GetPermsEntry() const;
    /// The file key, KeyLength() bytes. Key material: never log or show it.
    std::string GetFileKey() const;
    TzkPDFEncryptionLevel Level() const { return FLevel; }
    TzkUserPermissions UserPermissions() const { return FUserPermissions; }
    /// Key length in bytes for the level (5, 16 or 32).
    int KeyLength() const { return EncryptLength[static_cast<std::size_t>(FLevel)]; }

    /// The first min(length, 32) bytes of `password`, filled up to 32 bytes from Padding.
    static void PasswordPadding(std::string_view password, std::array<std::uint8_t, 32>& dest);

protected:
    TzkPDFEncryptionLevel FLevel = TzkPDFEncryptionLevel::el128bit;
    std::vector<std::uint8_t> FFileID;
    /// Waits for entries still being worked out (AES-256); every getter of /O, /U, /OE, /UE
    /// and /Perms calls it first, which is why those five are mutable.
    virtual void AwaitEntries() const {}

    mutable std::vector<std::uint8_t> FOwnerKey;
    mutable std::vector<std::uint8_t> FUserKey;
    mutable std::vector<std::uint8_t> FOwnerEncryptedKey; ///< /OE (AES-256)
    mutable std::vector<std::uint8_t> FUserEncryptedKey;  ///< /UE (AES-256)
    mutable std::vector<std::uint8_t> FPerms;             ///< /Perms (AES-256)
    std::array<std::uint8_t, 32> FFileKey{}; ///< the first KeyLength() bytes are the key
    TzkUserPermissions FUserPermissions = AllUserPermissions;
};

/// The entries of AES-256 that the revision 6 hash makes.
struct TzkAES256Entries {
    std::vector<std::uint8_t> UserKey, UserEncryptedKey, OwnerKey, OwnerEncryptedKey, Perms;
};

/// The standard security handler of one document: computes the file identifier and all keys
/// when constructed and encrypts the document's strings and streams object by object.
class TzkPDFEncryption : public TzkBasePDFCrypt {
public:
    /// Makes the file identifier from `fileName` and `creationTime` (both single-byte text),
    /// then the owner entry, the file key and the user entry from `settings`. The AES methods
    /// draw their file key (AES-256), salts and initialisation vectors from `random`. A
    /// password the method cannot take raises EPDFPasswordError.
    TzkPDFEncryption(std::string_view fileName, const TzkPDFEncryptionSettings& settings,
                     std::string_view creationTime, TzkRandomBytes random = SystemRandomBytes);
    /// The same with a file identifier made elsewhere (16 bytes; anything else raises
    /// ERangeError).
    TzkPDFEncryption(const TzkPDFEncryptionSettings& settings, std::span<const std::uint8_t> fileID,
                     TzkRandomBytes random = SystemRandomBytes);
    ~TzkPDFEncryption() override;

    /// The RC4 state keyed for object `objNo`, generation `genNo` (RC4 methods; the AES
    /// methods raise EPDFEncryptionError). Object numbers above 0xFFFFFF and generations above
    /// 0xFFFF do not have keys of their own and raise ERangeError, as do negative numbers.
    TzkRC4 EncryptInit(int objNo, int genNo) const;
    /// RC4 of `size` bytes from `source` to `dest` with the object's key (RC4 methods only,
    /// as EncryptInit).
    void EncryptBuffer(const std::uint8_t* source, std::uint8_t* dest, std::size_t size, int objNo,
                       int genNo) const;
    /// Encrypts the first `size` bytes of `stream` and makes them its whole content,
    /// positioned at 0: EncryptedSize(size) bytes. A size beyond the stream raises
    /// ERangeError.
    void EncryptStream(TMemoryStream& stream, std::int64_t size, int objNo, int genNo) const;
    /// The bytes of `text` encrypted with the object's key (EncryptedSize bytes).
    std::string EncryptString(std::string_view text, int objNo, int genNo) const;
    /// The size of `size` bytes once encrypted: the same for RC4; for AES a 16-byte
    /// initialisation vector and the data padded (PKCS#7) to a whole number of 16-byte
    /// blocks, 1 to 16 bytes more.
    std::int64_t EncryptedSize(std::int64_t size) const;
    /// The 16-byte AES key of object `objNo`, generation `genNo`: for AES-128 the MD5 of the
    /// file key, the numbers and "sAlT"; for AES-256 the file key itself (its first 16 bytes
    /// are not enough there, so AES-256 returns all 32). Key material: never log or show it.
    std::vector<std::uint8_t> ObjectKey(int objNo, int genNo) const;

    /// The /P value for this document's level and permissions.
    std::int32_t GetPermissionValue() const { return PermissionValueOf(FLevel, FUserPermissions); }
    std::int32_t PermissionValue() const { return GetPermissionValue(); }
    /// The /P value for a level and a permission set.
    static std::int32_t PermissionValueOf(TzkPDFEncryptionLevel level,
                                          TzkUserPermissions permissions);

    /// The entries of the encryption dictionary, ending in CR LF, without "<<" and ">>":
    /// /V, /R, /P, /Length (not at 40 bits), the crypt filter entries (AES), /Filter, /O and
    /// /U, and /OE, /UE and /Perms for AES-256.
    std::string GetEncryptionDictionary() const;

    /// The hash of revision 6 (SHA-256, then rounds of AES-128 and SHA-256/384/512 until the
    /// stop rule holds) of `password` (prepared, at most 127 bytes), an 8-byte `salt` and
    /// `userKey` (empty, or the 48-byte /U when the owner entries are made).
    static std::array<std::uint8_t, 32> HashR6(std::string_view password,
                                               std::span<const std::uint8_t> salt,
                                               std::span<const std::uint8_t> userKey);

private:
    void MakeAES256Keys();
    void AwaitEntries() const override;
    /// MD5 of the file key, the object's numbers and, for AES-128, "sAlT" (Algorithm 1).
    TzkMD5::TDigest ObjectDigest(int objNo, int genNo) const;
    /// AES-CBC with a fresh random IV of `size` bytes at `plain` into `dest`, which has room
    /// for EncryptedSize(size) bytes: the IV first, the padded cipher text after it. `plain`
    /// may be `dest` + 16 (in place).
    void AESEncrypt(const std::uint8_t* plain, std::size_t size, std::uint8_t* dest, int objNo,
                    int genNo) const;
    void Setup(const TzkPDFEncryptionSettings& settings);
    void MakeFileID(std::string_view fileName, std::string_view creationTime);
    void MakeFileKey();
    void MakeOwnerKey();
    void MakeUserKey();

    std::string FOwnerPassword;
    std::string FUserPassword;
    std::array<std::uint8_t, 32> FOwnerPad{};
    std::array<std::uint8_t, 32> FUserPad{};
    TzkRandomBytes FRandom;
    /// /U, /UE, /O, /OE and /Perms of AES-256 while they are worked out on a thread of their
    /// own.
    mutable std::future<TzkAES256Entries> FPendingEntries;
};

} // namespace pressglint
