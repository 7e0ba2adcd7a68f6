/*
 * Moves bytes between callers, a memory buffer and POSIX file descriptors, turning each short
 * read, failed write or bad seek into an exception. The shared helpers at the top loop over the
 * virtual Read and Write, so they work for both stream kinds. The file stream gathers small writes
 * in FBuffer and flushes them before it reads, moves, resizes or closes, which keeps the
 * descriptor and the logical position in step. SaveToFileSafely builds on that: it writes a
 * temporary file, closes it so that errors surface, and then puts it in place of the target.
 */
#include "platform/graphics/Streams.h"

#include "platform/Narrow.h"
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pressglint {

namespace {

// Serves both as the chunk size of CopyFrom and as the most that a file stream holds back before
// it writes.
constexpr std::size_t CFileBufferSize = 64 * 1024;

std::string SystemText(int err) {
    return std::strerror(err);
}

[[noreturn]] void RaiseIo(const char* what, const std::string& path, int err) {
    throw EStreamError(std::string(what) + " \"" + path + "\": " + SystemText(err));
}

} // namespace

// ---- TStream ---------------------------------------------------------------------------------

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Read may return fewer bytes than asked, so the loop continues at out + done; only 0, the
        // end of the stream, counts as failure.
        std::size_t n = Read(out + done, count - done);
        if (n == 0) {
            throw EStreamError("Stream read error");
        }
        done += n;
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count < 0) {
        throw EStreamError("Stream read error");
    }
    // A count of 0 selects "until the source ends", so a caller with a computed length of 0 copies
    // the rest of the source, not nothing.
    const bool all = count == 0;
    std::vector<std::uint8_t> chunk(CFileBufferSize);
    std::int64_t copied = 0;
    while (all || copied < count) {
        std::size_t want = chunk.size();
        if (!all) {
            // The last chunk is cut to what is left, so the source is never read past count. For
            // 100000 bytes the first request is 65536 and, if that is filled, the second 34464.
            want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(want), count - copied));
        }
        std::size_t n = source.Read(chunk.data(), want);
        if (n == 0) {
            if (!all) {
                throw EStreamError("Stream read error");
            }
            break;
        }
        Write(chunk.data(), n);
        copied += static_cast<std::int64_t>(n);
    }
    return copied;
}

// ---- TMemoryStream -------------------------------------------------------------------------

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // The position may lie beyond the end after a Seek; returning here also keeps the subtraction
    // below from wrapping around.
    if (FPos >= FData.size() || count == 0) {
        return 0;
    }
    std::size_t n = std::min(count, FData.size() - FPos);
    std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    std::size_t end = narrow<std::size_t>(checkedAdd(FPos, count));
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (FPos == FData.size()) {
        // Appending (the common case): the bytes go in once, without clearing room first.
        FData.insert(FData.end(), bytes, bytes + count);
    } else {
        // Overwriting can run past the end: with 10 bytes and position 8, writing 5 grows the data
        // to 13. If the position is 12, the resize fills bytes 10 and 11 with zeros before the
        // copy.
        if (end > FData.size()) {
            FData.resize(end);
        }
        std::memcpy(FData.data() + FPos, bytes, count);
    }
    FPos = end;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        base = 0;
        break;
    case TSeekOrigin::soCurrent:
        base = static_cast<std::int64_t>(FPos);
        break;
    case TSeekOrigin::soEnd:
        base = static_cast<std::int64_t>(FData.size());
        break;
    }
    std::int64_t pos = 0;
    // Positions before the start are refused, and FPos is untouched then. Positions past the end
    // are accepted without growing the data; a later Write does that.
    if (__builtin_add_overflow(base, offset, &pos) || pos < 0) {
        throw EStreamError("Stream seek error");
    }
    FPos = narrow<std::size_t>(pos);
    return pos;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) {
        throw EStreamError("Stream size error");
    }
    FData.resize(narrow<std::size_t>(size));
    // Growing adds zero bytes and leaves the position alone; shrinking below the position pulls it
    // back to the new end.
    FPos = std::min(FPos, FData.size());
}

void TMemoryStream::Clear() {
    FData.clear();
    FPos = 0;
}

std::vector<std::uint8_t> TMemoryStream::TakeData() {
    std::vector<std::uint8_t> out = std::move(FData);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    FData.clear();
    FPos = 0;
    return out;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    SaveToFileSafely(path, [this](TFileStream& file) { file.Write(FData.data(), FData.size()); });
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // The source is rewound, so all of it is loaded wherever it stood, and its position changes.
    // Bytes go into a local vector first, so a failed read leaves this stream's data and position
    // as they were.
    source.SetPosition(0);
    std::int64_t size = source.Size();
    std::vector<std::uint8_t> data(narrow<std::size_t>(size));
    source.ReadBuffer(data.data(), data.size());
    FData = std::move(data);
    FPos = 0;
}

// ---- TFileStream ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& path, TFileMode mode) : FFileName(path) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case TFileMode::fmOpenRead:
        flags |= O_RDONLY;
        FReadOnly = true;
        break;
    case TFileMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    }
    do {
        FFd = ::open(path.c_str(), flags, 0666);
    } while (FFd < 0 && errno == EINTR);
    if (FFd < 0) {
        int err = errno;
        std::string text = "\"" + path + "\": " + SystemText(err);
        if (mode == TFileMode::fmCreate) {
            throw EFCreateError("Cannot create file " + text);
        }
        throw EFOpenError("Cannot open file " + text);
    }
    // Opening a directory for reading succeeds on POSIX systems, so it is caught here. The
    // descriptor must be closed by hand, because the destructor does not run when a constructor
    // throws.
    struct stat st {};
    if (::fstat(FFd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        throw EFOpenError("Cannot open file \"" + path + "\": " + SystemText(EISDIR));
    }
}

TFileStream::~TFileStream() {
    if (FFd >= 0) {
        try {
            FlushBuffer();
        } catch (...) {
            // The destructor never raises; callers that care call Close().
        }
        ::close(FFd);
    }
}

// Writes the pending bytes at FFilePos, which then advances by what the system accepted. A partial
// write simply continues with the remainder. On return the buffer is empty and the descriptor
// stands at the logical position, which Read, Seek and SetSize rely on.
void TFileStream::FlushBuffer() {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        ssize_t n = ::write(FFd, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            // The bytes that cannot be written are dropped: the error is raised now, and a
            // later Flush or Close must not report them a second time.
            FFilePos += static_cast<std::int64_t>(done);
            FBuffer.clear();
            RaiseIo("Stream write error", FFileName, err);
        }
        // Treated as an error, since retrying without progress could loop forever.
        if (n == 0) {
            FFilePos += static_cast<std::int64_t>(done);
            FBuffer.clear();
            RaiseIo("Stream write error", FFileName, EIO);
        }
        done += static_cast<std::size_t>(n);
    }
    FFilePos += static_cast<std::int64_t>(done);
    FBuffer.clear();
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    if (FFd < 0) {
        throw EStreamError("Stream read error: \"" + FFileName + "\" is closed");
    }
    // Pending writes belong before the bytes to be read, and the descriptor reaches the logical
    // position only once they are out.
    FlushBuffer();
    while (true) {
        ssize_t n = ::read(FFd, buffer, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseIo("Stream read error", FFileName, errno);
        }
        FFilePos += n;
        return static_cast<std::size_t>(n);
    }
}

void TFileStream::Write(const void* buffer, std::size_t count) {
    if (FFd < 0) {
        throw EStreamError("Stream write error: \"" + FFileName + "\" is closed");
    }
    // Checked up front, so the error comes at this call and not at a later flush.
    if (FReadOnly) {
        throw EStreamError("Stream write error: \"" + FFileName + "\" is open for reading only");
    }
    if (count == 0) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // Flushing first keeps the bytes in order, also for a large block that bypasses the buffer.
    // With 60000 bytes pending, a write of 10000 would exceed 65536, so the 60000 go out and the
    // 10000 are buffered.
    if (FBuffer.size() + count > CFileBufferSize) {
        FlushBuffer();
    }
    if (count >= CFileBufferSize) {
        // Large blocks go straight to the file.
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(FFd, in + done, count - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                int err = errno;
                FFilePos += static_cast<std::int64_t>(done);
                RaiseIo("Stream write error", FFileName, err);
            }
            if (n == 0) {
                RaiseIo("Stream write error", FFileName, EIO);
            }
            done += static_cast<std::size_t>(n);
        }
        FFilePos += static_cast<std::int64_t>(done);
        return;
    }
    if (FBuffer.capacity() < CFileBufferSize) {
        FBuffer.reserve(CFileBufferSize);
    }
    FBuffer.insert(FBuffer.end(), in, in + count);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (FFd < 0) {
        throw EStreamError("Stream seek error: \"" + FFileName + "\" is closed");
    }
    // Position() arrives here and is answered without a flush: FFilePos 4096 with 10 pending bytes
    // gives 4106.
    if (origin == TSeekOrigin::soCurrent && offset == 0) {
        return FFilePos + static_cast<std::int64_t>(FBuffer.size());
    }
    FlushBuffer();
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t pos = ::lseek(FFd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        RaiseIo("Stream seek error", FFileName, errno);
    }
    FFilePos = pos;
    return pos;
}

std::int64_t TFileStream::Size() const {
    if (FFd < 0) {
        return 0;
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0) {
        RaiseIo("Stream size error", FFileName, errno);
    }
    // Bytes still in the buffer are not yet in the file's size on disk, so the end of the pending
    // data counts too.
    return std::max<std::int64_t>(st.st_size, FFilePos + static_cast<std::int64_t>(FBuffer.size()));
}

void TFileStream::SetSize(std::int64_t size) {
    if (FFd < 0 || size < 0) {
        throw EStreamError("Stream size error: \"" + FFileName + "\"");
    }
    FlushBuffer();
    if (::ftruncate(FFd, static_cast<off_t>(size)) != 0) {
        RaiseIo("Stream size error", FFileName, errno);
    }
    // ftruncate does not move the descriptor, so a position beyond the new end is brought back to
    // it.
    if (FFilePos > size) {
        Seek(size, TSeekOrigin::soBeginning);
    }
}

void TFileStream::Flush() {
    if (FFd >= 0) {
        FlushBuffer();
    }
}

void TFileStream::Close() {
    if (FFd < 0) {
        return;
    }
    int fd = FFd;
    try {
        FlushBuffer();
    } catch (...) {
        // FFd is cleared before rethrowing, so neither a second Close nor the destructor touches
        // the closed descriptor.
        FFd = -1;
        ::close(fd);
        throw;
    }
    FFd = -1;
    int syncErr = 0;
    // EINVAL and EROFS are tolerated, as fsync gives them for descriptors that do not support
    // syncing.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        syncErr = errno;
    }
    // The descriptor is closed even after a failed sync, and the first error is the one reported.
    if (::close(fd) != 0 && errno != EINTR && syncErr == 0) {
        syncErr = errno;
    }
    if (syncErr != 0) {
        RaiseIo("Stream write error", FFileName, syncErr);
    }
}

void SaveToFileSafely(const std::string& path, const std::function<void(TFileStream&)>& write) {
    std::string temp = CreateSiblingTempFile(path);
    try {
        TFileStream file(temp, TFileMode::fmOpenReadWrite);
        write(file);
        // Must come before the rename: Close raises on flush and sync errors, whereas the
        // destructor would swallow them and an incomplete file could replace the target.
        file.Close();
        ReplaceFile(temp, path);
    } catch (...) {
        // Deleting the temporary file can overwrite errno, so it is saved and restored around that
        // call.
        const int err = errno; // the caller may want the failing call's errno
        DeleteFile(temp);
        errno = err;
        throw;
    }
}

} // namespace pressglint
