// TMemoryStream, TFileStream (buffered, errors surface at Write/Flush/Close) and safe saving.
#include "platform/graphics/Streams.h"

#include "support/TestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace pressglint {
namespace {

std::vector<std::string> DirEntries(const test::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
    TMemoryStream s;
    s.WriteString("hello");
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.Seek(-2, TSeekOrigin::soEnd);
    s.WriteString("LLO!");
    EXPECT_EQ(std::string(s.Data().begin(), s.Data().end()), "helLLO!");
    s.SetPosition(10); // beyond the end: a write fills the gap with zeros
    s.WriteString("x");
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Data()[8], 0);
    s.SetPosition(1);
    char buf[4] = {};
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "elL");
    s.SetPosition(9);
    EXPECT_THROW(s.ReadBuffer(buf, 3), EStreamError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Read(buf, 4), 0u);
    auto taken = s.TakeData();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(s.Size(), 0);
}

TEST(Streams, AMovedMemoryStreamTakesBytesAndPositionAndLeavesTheSourceEmpty) {
    TMemoryStream source;
    source.WriteString("abcdef");
    source.SetPosition(2);
    TMemoryStream moved(std::move(source));
    EXPECT_EQ(std::string(moved.Data().begin(), moved.Data().end()), "abcdef");
    EXPECT_EQ(moved.Position(), 2);
    EXPECT_EQ(source.Size(), 0); // the moved-from stream is empty, at 0
    EXPECT_EQ(source.Position(), 0);
    source.WriteString("x"); // still usable, from the start
    EXPECT_EQ(source.Size(), 1);

    TMemoryStream target;
    target.WriteString("old bytes");
    target = std::move(moved);
    EXPECT_EQ(std::string(target.Data().begin(), target.Data().end()), "abcdef");
    EXPECT_EQ(target.Position(), 2);
    EXPECT_EQ(moved.Size(), 0);
    EXPECT_EQ(moved.Position(), 0);
}

TEST(Streams, CopyFromTakesTheRestOrAnExactCount) {
    TMemoryStream source(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
    source.SetPosition(2);
    TMemoryStream all;
    EXPECT_EQ(all.CopyFrom(source, 0), 4);
    EXPECT_EQ(all.Data(), (std::vector<std::uint8_t>{3, 4, 5, 6}));
    source.SetPosition(1);
    TMemoryStream two;
    EXPECT_EQ(two.CopyFrom(source, 2), 2);
    EXPECT_EQ(two.Data(), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_THROW(two.CopyFrom(source, 10), EStreamError);
}

TEST(Streams, FileStreamBuffersWritesAndReadsThemBack) {
    test::TempDir dir;
    const std::string path = dir.File("f.bin");
    {
        TFileStream f(path, TFileMode::fmCreate);
        f.WriteString("0123456789");
        EXPECT_EQ(f.Size(), 10); // buffered bytes count
        EXPECT_EQ(f.Position(), 10);
        std::vector<std::uint8_t> big(200000, 'b'); // larger than the buffer
        f.Write(big.data(), big.size());
        f.Seek(2, TSeekOrigin::soBeginning);
        f.WriteString("ab");
        f.SetPosition(0);
        char head[5] = {};
        f.ReadBuffer(head, 5);
        EXPECT_EQ(std::string(head, 5), "01ab4");
        EXPECT_EQ(f.Size(), 200010);
        f.Close();
        f.Close(); // a second close does nothing
        EXPECT_THROW(f.WriteString("late"), EStreamError);
    }
    EXPECT_EQ(std::filesystem::file_size(path), 200010u);
    TFileStream r(path, TFileMode::fmOpenRead);
    EXPECT_EQ(r.Size(), 200010);
    EXPECT_THROW(r.WriteString("x"), EStreamError); // read-only: refused at the flush
}

TEST(Streams, OpenFailuresNameTheFile) {
    test::TempDir dir;
    try {
        TFileStream f(dir.File("missing"), TFileMode::fmOpenRead);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.ClassName(), "EFOpenError");
        EXPECT_NE(e.Message().find("missing"), std::string::npos);
    }
    EXPECT_THROW(TFileStream(dir.File("no/dir/x"), TFileMode::fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(dir.Path().string(), TFileMode::fmOpenRead), EStreamError);
}

TEST(Streams, AFullDiskRaisesAtFlushAndClose) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    {
        TFileStream f("/dev/full", TFileMode::fmOpenReadWrite);
        f.WriteString("small"); // buffered
        EXPECT_THROW(f.Flush(), EStreamError);
    }
    {
        TFileStream f("/dev/full", TFileMode::fmOpenReadWrite);
        f.WriteString("small");
        try {
            f.Close();
            ADD_FAILURE() << "Close succeeded";
        } catch (const EStreamError& e) {
            EXPECT_NE(e.Message().find("No space left"), std::string::npos) << e.Message();
        }
    }
    TFileStream f("/dev/full", TFileMode::fmOpenReadWrite);
    std::vector<std::uint8_t> big(1 << 20, 0);
    EXPECT_THROW(f.Write(big.data(), big.size()), EStreamError);
}

// In a child with a 10000-byte file size limit: a stream that writes more must raise, at a
// write or at Close, and the bytes before the limit are on disk.
TEST(Streams, AFileSizeLimitRaisesAtWriteOrClose) {
    test::TempDir dir;
    const std::string path = dir.File("limited.bin");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 1;
        try {
            TFileStream f(path, TFileMode::fmCreate);
            std::vector<std::uint8_t> chunk(1000, 'x');
            for (int i = 0; i < 30; ++i) {
                f.Write(chunk.data(), chunk.size());
            }
            f.Close();
        } catch (const EStreamError& e) {
            code = e.Message().find("File too large") != std::string::npos ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 10000u);
}

TEST(Streams, SaveToFileSafelyReplacesOnlyWhenComplete) {
    test::TempDir dir;
    const std::string path = dir.File("out.txt");
    test::WriteFileText(path, "original");
    EXPECT_THROW(SaveToFileSafely(path,
                                  [](TFileStream& f) {
                                      f.WriteString("half");
                                      throw EStreamError("writer failed");
                                  }),
                 EStreamError);
    EXPECT_EQ(test::ReadFileText(path), "original");
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"out.txt"});
    SaveToFileSafely(path, [](TFileStream& f) { f.WriteString("new"); });
    EXPECT_EQ(test::ReadFileText(path), "new");
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{"out.txt"});
    TMemoryStream m;
    m.WriteString("memory");
    m.SaveToFile(dir.File("m.txt"));
    TMemoryStream back;
    back.LoadFromFile(dir.File("m.txt"));
    EXPECT_EQ(back.Data(), m.Data());
    EXPECT_THROW(m.SaveToFile(dir.File("no/dir/m.txt")), EStreamError);
}

} // namespace
} // namespace pressglint
