#pragma once
/// \file
/// Byte streams: the abstract TStream, an in-memory TMemoryStream and a TFileStream.
/// Every failed read, write or seek raises EStreamError; nothing fails silently.

#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pressglint {

/// A file cannot be created (TFileStream with fmCreate).
PRESSGLINT_DECLARE_ERROR(EFCreateError, EStreamError);
/// An existing file cannot be opened.
PRESSGLINT_DECLARE_ERROR(EFOpenError, EStreamError);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    /// Reads up to `count` bytes; returns how many were read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    /// Writes all `count` bytes or raises EStreamError.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    /// Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    /// Reads exactly `count` bytes or raises EStreamError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    void WriteString(std::string_view s) { Write(s.data(), s.size()); }
    /// Copies `count` bytes (all remaining bytes when 0) from `source`'s position.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

/// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> data) : FData(std::move(data)) {}
    /// Moving takes the bytes and the position over and leaves the source empty, at 0.
    TMemoryStream(TMemoryStream&& other) noexcept
        : FData(std::exchange(other.FData, {})), FPos(std::exchange(other.FPos, 0)) {}
    TMemoryStream& operator=(TMemoryStream&& other) noexcept {
        FData = std::exchange(other.FData, {});
        FPos = std::exchange(other.FPos, 0);
        return *this;
    }

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
    void SetSize(std::int64_t size) override;

    void Clear();
    const std::uint8_t* Memory() const { return FData.data(); }
    std::uint8_t* Memory() { return FData.data(); }
    const std::vector<std::uint8_t>& Data() const { return FData; }
    /// Hands the bytes over and leaves the stream empty.
    std::vector<std::uint8_t> TakeData();
    /// Takes `data` over as the stream's bytes, positioned at 0.
    void SetData(std::vector<std::uint8_t> data) {
        FData = std::move(data);
        FPos = 0;
    }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    void LoadFromStream(TStream& source);

private:
    std::vector<std::uint8_t> FData;
    std::size_t FPos = 0;
};

enum class TFileMode { fmCreate, fmOpenRead, fmOpenReadWrite };

/// A file on disk, buffered. fmCreate creates or truncates. Write errors (a full disk)
/// raise EStreamError at the write or at Flush/Close, never later.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;

    /// Writes buffered bytes to the file; raises EStreamError when the system refuses them.
    void Flush();
    /// Flushes, syncs and closes; raises EStreamError on failure. The destructor closes
    /// without raising.
    void Close();
    const std::string& FileName() const { return FFileName; }

private:
    void FlushBuffer();
    std::string FFileName;
    int FFd = -1;
    bool FReadOnly = false;
    std::int64_t FFilePos = 0;         ///< position of the descriptor (start of FBuffer)
    std::vector<std::uint8_t> FBuffer; ///< pending writes at FFilePos
};

/// Writes a new file at `path` through a sibling temporary file that is renamed over `path`
/// only once `write` returned and the data reached the file system. On any error the
/// temporary file is removed, an existing `path` is left untouched and the error propagates.
void SaveToFileSafely(const std::string& path, const std::function<void(TFileStream&)>& write);

} // namespace pressglint
