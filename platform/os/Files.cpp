#include "platform/os/Files.h"

#include "platform/graphics/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace pressglint {

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string CreateSiblingTempFile(const std::string& target) {
    std::string dir;
    std::string base = target;
    if (auto slash = target.find_last_of('/'); slash != std::string::npos) {
        dir = target.substr(0, slash + 1);
        base = target.substr(slash + 1);
    }
    if (base.empty()) {
        throw EStreamError("Cannot create a temporary file for \"" + target +
                           "\": not a file name");
    }
    // Keep the name within NAME_MAX: "." + base + "." + 8 hex digits + ".tmp".
    constexpr std::size_t CMaxBase = 255 - 1 - 1 - 8 - 4;
    if (base.size() > CMaxBase) {
        base.resize(CMaxBase);
    }
    std::random_device rd;
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        std::string candidate = dir + "." + base + "." + suffix + ".tmp";
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        err = errno;
        if (err != EEXIST && err != EINTR) {
            break;
        }
    }
    throw EStreamError("Cannot create a temporary file beside \"" + target +
                       "\": " + std::strerror(err));
}

void ReplaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        throw EStreamError("Cannot replace \"" + to + "\": " + std::strerror(err));
    }
}

} // namespace pressglint
