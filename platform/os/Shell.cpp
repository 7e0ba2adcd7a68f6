#include "platform/os/Shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

extern char** environ;

namespace pressglint {

namespace {

// An absolute path, so that a file name starting with "-" can never read as an option.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::vector<char> cwd(PATH_MAX);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        return "./" + path;
    }
    std::string dir = cwd.data();
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir + path;
}

std::mutex gOpenerMutex;

TDocumentOpener DefaultOpener() {
    return [](const std::string& path, const std::string& verb) { ShellExecuteOpen(path, verb); };
}

} // namespace

void ShellExecuteOpen(const std::string& path, const std::string& verb) {
    if (path.empty() || (!verb.empty() && ::strcasecmp(verb.c_str(), "open") != 0)) {
        return;
    }
    const std::string target = AbsolutePath(path);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    // Silent and detached: no terminal input or output, a session of its own, default signal
    // handling and an empty signal mask whatever this process uses.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0 || pid <= 0) {
        return;
    }
    // Reap the opener whenever it ends, so no zombie is left behind.
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to be had: reap it now instead of leaving a zombie.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

TDocumentOpener& DocumentOpener() {
    static TDocumentOpener opener = DefaultOpener();
    return opener;
}

void SetDocumentOpener(TDocumentOpener opener) {
    std::lock_guard lock(gOpenerMutex);
    DocumentOpener() = opener ? std::move(opener) : DefaultOpener();
}

} // namespace pressglint
