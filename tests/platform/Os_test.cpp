// Local time with its UTC offset, the injectable clock, opening documents, file helpers.
#include "platform/os/Files.h"
#include "platform/os/LocalTime.h"
#include "platform/os/Shell.h"

#include "platform/graphics/Streams.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pressglint {
namespace {

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
            FHad = true;
        }
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~ScopedEnv() {
        if (FHad) {
            setenv(FName, FOld.c_str(), 1);
        } else {
            unsetenv(FName);
        }
        tzset();
    }

private:
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

TEST(LocalTime, OffsetFollowsTheZoneAndDaylightSaving) {
    // POSIX rules, so the result does not depend on the installed zone database.
    constexpr std::time_t CJanuary = 1705320000; // 2024-01-15 12:00:00 UTC
    constexpr std::time_t CJuly = 1721044800;    // 2024-07-15 12:00:00 UTC
    struct Case {
        const char* Tz;
        std::time_t When;
        int Offset, Hour, Minute;
    };
    const Case cases[] = {
        {"UTC0", CJanuary, 0, 12, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", CJanuary, 60, 13, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", CJuly, 120, 14, 0},
        {"EST5EDT,M3.2.0,M11.1.0", CJanuary, -300, 7, 0},
        {"EST5EDT,M3.2.0,M11.1.0", CJuly, -240, 8, 0},
        {"IST-5:30", CJuly, 330, 17, 30},
        {"NPT-5:45", CJanuary, 345, 17, 45},
        {"NST3:30NDT,M3.2.0,M11.1.0", CJuly, -150, 9, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tz);
        ScopedEnv tz("TZ", c.Tz);
        const TLocalDateTime t = LocalDateTimeOf(c.When);
        EXPECT_EQ(t.UtcOffsetMinutes, c.Offset);
        EXPECT_EQ(t.Year, 2024);
        EXPECT_EQ(t.Hour, c.Hour);
        EXPECT_EQ(t.Minute, c.Minute);
        EXPECT_EQ(t.Second, 0);
    }
}

TEST(LocalTime, TheClockIsInjectable) {
    ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    SetClock([] { return std::time_t{1721044805}; });
    TLocalDateTime t = Now();
    EXPECT_EQ(t.Year, 2024);
    EXPECT_EQ(t.Month, 7);
    EXPECT_EQ(t.Day, 15);
    EXPECT_EQ(t.Hour, 14);
    EXPECT_EQ(t.Second, 5);
    EXPECT_EQ(t.Millisecond, 0);
    EXPECT_EQ(t.UtcOffsetMinutes, 120);
    SetClock({});
    EXPECT_GE(Now().Year, 2024);
}

// Children of this process that are zombies.
int Zombies() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        count += ppid == self && state == "Z";
    }
    return count;
}

bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 500; ++i) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

TEST(Shell, RunsXdgOpenWithTheFileAsOneArgumentAndLeavesNoZombie) {
    test::TempDir dir;
    const std::string log = dir.File("log.txt");
    const std::string script = dir.File("xdg-open");
    test::WriteFileText(script,
                        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \"" + log +
                            "\"\n");
    chmod(script.c_str(), 0755);
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");

    const std::string tricky = dir.File("it's a $(touch pwned) `x`; name.pdf");
    ShellExecuteOpen(tricky, "print"); // not a verb this opener knows: nothing runs
    ShellExecuteOpen(tricky, "Open");
    auto logged = [&] {
        return std::filesystem::exists(log) && !test::ReadFileText(log).empty() &&
               test::ReadFileText(log).back() == '\n';
    };
    ASSERT_TRUE(WaitFor(logged));
    EXPECT_EQ(test::ReadFileText(log), "[" + tricky + "]\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
    EXPECT_TRUE(WaitFor([] { return Zombies() == 0; }));

    // A relative name that looks like an option arrives as an absolute path.
    std::filesystem::remove(log);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ShellExecuteOpen("--help.pdf");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(WaitFor(logged));
    EXPECT_EQ(test::ReadFileText(log), "[" + dir.File("--help.pdf") + "]\n");
    EXPECT_TRUE(WaitFor([] { return Zombies() == 0; }));
}

TEST(Shell, AMissingOpenerFailsSilently) {
    test::TempDir empty;
    ScopedEnv path("PATH", empty.Path().string());
    EXPECT_NO_THROW(ShellExecuteOpen("/tmp/x.pdf"));
    EXPECT_NO_THROW(ShellExecuteOpen(""));
}

TEST(Shell, TheDocumentOpenerIsInjectable) {
    ASSERT_TRUE(static_cast<bool>(DocumentOpener()));
    std::vector<std::string> calls;
    SetDocumentOpener(
        [&](const std::string& p, const std::string& v) { calls.push_back(v + " " + p); });
    DocumentOpener()("/tmp/a.pdf", "Open");
    EXPECT_EQ(calls, std::vector<std::string>{"Open /tmp/a.pdf"});
    SetDocumentOpener(nullptr); // back to the shell
    EXPECT_TRUE(static_cast<bool>(DocumentOpener()));
}

TEST(Files, ExistDeleteTemporaryAndReplace) {
    test::TempDir dir;
    const std::string target = dir.File("report.pdf");
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(dir.Path().string())); // a directory is not a file
    EXPECT_TRUE(DeleteFile(target));               // nothing to delete is fine

    const mode_t oldMask = umask(022);
    const std::string a = CreateSiblingTempFile(target);
    const std::string b = CreateSiblingTempFile(target);
    umask(oldMask);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).parent_path(), dir.Path());
    EXPECT_TRUE(FileExists(a));
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    test::WriteFileText(target, "old");
    test::WriteFileText(a, "new");
    ReplaceFile(a, target);
    EXPECT_EQ(test::ReadFileText(target), "new");
    EXPECT_FALSE(FileExists(a));
    EXPECT_TRUE(DeleteFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_THROW(ReplaceFile(a, target), EStreamError);
    EXPECT_THROW(CreateSiblingTempFile(dir.File("missing/x.pdf")), EStreamError);
    // A name with no directory part lies in the current directory.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const std::string here = CreateSiblingTempFile("x.pdf");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(here.find('/'), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / here));
}

} // namespace
} // namespace pressglint
