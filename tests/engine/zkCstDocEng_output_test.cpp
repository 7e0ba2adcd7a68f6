// The page filter, the output target, the abort path and errors raised while a document is
// being produced.
#include "RecordingEngine.h"

namespace pressglint::test {
namespace {

using Log = std::vector<std::string>;

// --- page filter -----------------------------------------------------------------------------

TEST(PageFilter, CasesForAFourteenPageDocument) {
    struct Case {
        const char* filter;
        // One character per page 1..14: '1' output, '0' filtered out, 'E' conversion error.
        const char* pages;
    };
    // The rows show entries being tried from left to right with the first match ending the search,
    // so a bad entry raises just for pages that no earlier entry took. With "1,,3" page 1 passes,
    // but page 3 raises because the empty entry stands before the 3. A reversed range such as 12-5
    // matches nothing, and words such as a or 2.5 are skipped without an error. A space separates
    // entries as a comma does, and quotes around a number are ignored.
    const Case cases[] = {
        {"", "11111111111111"},
        {"1,3,5-12", "10101111111100"},
        {"12-5", "00000000000000"},
        {"1, 2", "11000000000000"},
        {"1 2 ,  4", "11010000000000"},
        {"1,,3", "1EEEEEEEEEEEEE"},
        {"1,", "1EEEEEEEEEEEEE"},
        {",1", "EEEEEEEEEEEEEE"},
        {"a,3,x-y,2.5", "00100000000000"},
        {"3-", "EEEEEEEEEEEEEE"},
        {"-3", "EEEEEEEEEEEEEE"},
        {"2,5-7-9", "E1EEEEEEEEEEEE"},
        {"\"4\",14", "00010000000001"},
        {"99999999999", "EEEEEEEEEEEEEE"},
        {"13-14,1", "10000000000011"},
    };
    for (const Case& c : cases) {
        TzkCustomDocumentEngine engine;
        engine.SetPagesToRender(c.filter);
        std::string got;
        // The try block sits inside the loop, so a page that raises adds one E and the following
        // pages are still asked. The result therefore has one character for each of the 14 pages.
        for (int page = 1; page <= 14; ++page) {
            try {
                got += engine.IsPageInRange(page) ? '1' : '0';
            } catch (const EConvertError&) {
                got += 'E';
            }
        }
        EXPECT_EQ(got, c.pages) << "filter \"" << c.filter << "\"";
    }
}

// --- output target ---------------------------------------------------------------------------

TEST_F(EngineTest, UncreatableOutputFileLeavesNothingBehind) {
    // A directory that does not exist, a name taken by a directory, a path through a file.
    std::filesystem::create_directory(Dir.Path() / "taken.txt");
    // An ordinary file, so a path that uses it as a directory cannot be opened.
    WriteFileText(Dir.File("plain"), "");
    // The names carry no extension. The engine adds .txt, which is how "taken" runs into the
    // directory taken.txt.
    const std::string names[] = {Dir.File("missing/out"), Dir.File("taken"), Dir.File("plain/out")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RecordingEngine e;
        e.SetFileName(name);
        try {
            e.BeginDoc();
            // ADD_FAILURE records the failure and goes on, so the state checks after the catch
            // still run.
            ADD_FAILURE() << "BeginDoc succeeded";
        } catch (const EFileCreateError& x) {
            EXPECT_EQ(x.ClassName(), "EFileCreateError");
            EXPECT_EQ(x.Message(), "File could not be created!\r\n\r\nPossible cause: It could "
                                   "be in use by some other application");
        }
        EXPECT_FALSE(e.IsDocumentStarted());
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
        // The output was cancelled after the start hook and Finish never ran. The extra
        // parentheses keep the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(e.Log, (Log{"Start", "CancelOutput"}));
        EXPECT_EQ(FilesIn(Dir), (Log{"plain", "taken.txt"}));
        // std::filesystem::remove also deletes an empty directory, so a cleanup aimed at the
        // target name instead of the engine's own file would show up here.
        EXPECT_TRUE(std::filesystem::is_directory(Dir.Path() / "taken.txt"));

        // The engine is usable again.
        e.Log.clear();
        e.SetFileName(Dir.File("good"));
        e.BeginDoc();
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esStarted);
        // While the document is being written the engine already reports the final name, not that
        // of the private file.
        EXPECT_EQ(e.EngineFileNames(), Log{Dir.File("good.txt")});
        e.EndDoc();
        EXPECT_EQ(FilesIn(Dir), (Log{"good.txt", "plain", "taken.txt"}));
        // The next round expects to find just plain and taken.txt in the directory, so this
        // round's document has to go.
        std::filesystem::remove(Dir.File("good.txt"));
    }
    // One opening for the good document of each of the three rounds, and none for the failed
    // attempts.
    EXPECT_EQ(Opened.size(), 3u);
}

TEST_F(EngineTest, OutputReplacesAnExistingFileOnlyWhenFinished) {
    namespace fs = std::filesystem;
    WriteFileText(Dir.File("doc.txt"), "previous");
    // Owner read and write alone is narrower than the usual mode of a new file, so the check after
    // EndDoc can tell whether the replacement took over the old file's permissions.
    fs::permissions(Dir.File("doc.txt"), fs::perms::owner_read | fs::perms::owner_write);
    RecordingEngine e;
    e.SetFileName(Dir.File("doc.txt")); // the extension is stripped
    EXPECT_EQ(e.FileName(), Dir.File("doc"));
    e.BeginDoc();
    e.Tag("x");
    e.NewPage();
    // Even after a page has been completed, the target still holds its old text. New output goes
    // to a private file until EndDoc.
    EXPECT_EQ(ReadFileText(Dir.File("doc.txt")), "previous");
    e.SetFileName(Dir.File("other")); // ignored while started
    EXPECT_EQ(e.FileName(), Dir.File("doc"));
    e.EndDoc();
    EXPECT_EQ(ReadFileText(Dir.File("doc.txt")).substr(0, 6), "start\n");
    EXPECT_EQ(fs::status(Dir.File("doc.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The private file is gone as well, so nothing but the target remains.
    EXPECT_EQ(FilesIn(Dir), Log{"doc.txt"});
}

TEST_F(EngineTest, OpenAfterCreateUsesTheOpenerOnce) {
    RecordingEngine e;
    e.SetFileName(Dir.File("shown"));
    e.BeginDoc();
    e.EndDoc();
    EXPECT_EQ(Opened, Log{"Open " + Dir.File("shown.txt")});
    // The file name is kept between documents, so the second run writes shown.txt again and
    // differs from the first in this preference alone.
    e.Preferences().SetOpenAfterCreate(false);
    e.BeginDoc();
    e.EndDoc();
    EXPECT_EQ(Opened.size(), 1u);

    // A failing opener is not reported.
    SetDocumentOpener(
        [](const std::string&, const std::string&) { throw EStreamError("no viewer"); });
    // The preference was switched off above. Without turning it on again the throwing opener would
    // not be called and the test would prove nothing.
    e.Preferences().SetOpenAfterCreate(true);
    e.BeginDoc();
    EXPECT_NO_THROW(e.EndDoc());
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
}

// --- abort path ------------------------------------------------------------------------------

class Abort : public EngineTest, public ::testing::WithParamInterface<bool> {};

// The parameter picks the call that notices the request: true for EndDoc, false for NewPage. Both
// must lead to the same end state, so the checks after the branch are shared.
TEST_P(Abort, NewPageOrEndDocAbandonsTheDocument) {
    const bool atEndDoc = GetParam();
    WriteFileText(Dir.File("kept.txt"), "previous");
    RecordingEngine e;
    e.SetFileName(Dir.File("kept"));
    e.BeginDoc();
    e.Tag("x");
    e.NewPage();
    e.SetAbortCreation(true);
    e.Tag("y"); // still recorded: the document ends at the next NewPage or EndDoc
    if (atEndDoc) {
        e.EndDoc();
    } else {
        e.NewPage();
        // NewPage has already dropped the document, so this Tag and the EndDoc after it must pass
        // quietly and leave the cancelled status as it is.
        e.Tag("after"); // no document any more
        e.EndDoc();
    }
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esCancelled);
    EXPECT_FALSE(e.AbortCreation()); // does not reach the next document
    EXPECT_TRUE(Opened.empty());
    EXPECT_EQ(e.Log, (Log{"Start", "CancelOutput"}));
    EXPECT_EQ(ReadFileText(Dir.File("kept.txt")), "previous");
    EXPECT_EQ(FilesIn(Dir), Log{"kept.txt"});
    // A cancelled document is not opened, yet the user's preference must survive, or the next
    // document would not be opened either.
    EXPECT_TRUE(e.Preferences().OpenAfterCreate());

    // The next document is produced and opened as usual.
    e.Log.clear();
    e.BeginDoc();
    e.Tag("z");
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_EQ(Opened, Log{"Open " + Dir.File("kept.txt")});
    EXPECT_NE(ReadFileText(Dir.File("kept.txt")).find("Item:z"), std::string::npos);
}

// BeginDoc clears a request left from earlier. The parameter decides whether a NewPage comes
// before EndDoc, so both places that act on the flag are passed with it cleared.
TEST_P(Abort, RequestFromBeforeTheDocumentIsDropped) {
    RecordingEngine e;
    e.SetFileName(Dir.File("early"));
    e.SetAbortCreation(true);
    e.BeginDoc();
    EXPECT_TRUE(e.IsDocumentStarted());
    EXPECT_FALSE(e.AbortCreation());
    if (GetParam()) {
        e.NewPage();
    }
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_EQ(FilesIn(Dir), Log{"early.txt"});
}

// Here the parameter picks the event that asks for the abort. Both happen inside EndDoc, on either
// side of Finish, and in both cases no file may stay and nothing may be opened.
TEST_P(Abort, RequestedByAnEventDuringEndDoc) {
    RecordingEngine e;
    e.SetFileName(Dir.File("late"));
    auto abort = [](TzkCustomDocumentEngine& sender) { sender.SetAbortCreation(true); };
    if (GetParam()) {
        e.OnAfterEndPage = abort; // before Finish: the document is not finished at all
    } else {
        e.OnAfterEndDoc = abort; // after Finish: the finished file is deleted
    }
    e.BeginDoc();
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esCancelled);
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_FALSE(e.AbortCreation());
    // Finish is logged once when the request comes after it and not at all when it comes before.
    EXPECT_EQ(std::count(e.Log.begin(), e.Log.end(), "Finish"), GetParam() ? 0 : 1);
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(FilesIn(Dir).empty());
}

// Bool() supplies false and true, so each test of the suite runs twice. What the value means is
// decided by each test for itself.
INSTANTIATE_TEST_SUITE_P(Where, Abort, ::testing::Bool());

// --- errors while producing ------------------------------------------------------------------

struct FailureCase {
    // Also becomes the last part of the test name, so it must be unique and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // Value for ProcessAfterEachPage. It moves the point at which page errors come out: true
    // raises them in NewPage, false holds them back until EndDoc.
    bool eachPage;
    const char* filter;
    const char* failIn;   // hook that raises, or ""
    const char* raisedBy; // "NewPage" or "EndDoc"
};
// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Failure : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

// Builds a three-page document with a header band and lets one step fail. Wherever the error
// arises, the caller must see the exception, the engine must be back in an idle state, and the
// earlier doc.txt must be untouched.
TEST_P(Failure, EngineIsFinalisedAndItsFilesDeleted) {
    const FailureCase& c = GetParam();
    WriteFileText(Dir.File("doc.txt"), "previous");
    RecordingEngine e;
    e.SetFileName(Dir.File("doc"));
    e.Preferences().SetProcessAfterEachPage(c.eachPage);
    e.SetPagesToRender(c.filter);
    e.FailIn = c.failIn;
    e.BeginDoc();
    // Holds the name of the call group being run. An exception skips the later assignments, so the
    // text left here tells where it came from. "nothing" is reached just when no call raised, and
    // then matches no case.
    std::string stage;
    try {
        e.BeginHeader();
        e.Tag("H");
        e.EndHeader();
        e.Tag("A");
        stage = "NewPage";
        e.NewPage();
        e.Tag("B");
        e.NewPage();
        e.Tag("C");
        stage = "EndDoc";
        e.EndDoc();
        stage = "nothing";
    } catch (const Exception& x) {
        EXPECT_TRUE(x.ClassName() == "EStreamError" || x.ClassName() == "EConvertError")
            << x.ClassName();
    }
    EXPECT_EQ(stage, c.raisedBy);
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
    EXPECT_EQ(e.PageCount(), 0);
    // ASSERT, not EXPECT, because back() on an empty vector is undefined.
    ASSERT_FALSE(e.Log.empty());
    EXPECT_EQ(e.Log.back(), "CancelOutput");
    EXPECT_EQ(e.Out, nullptr);
    EXPECT_EQ(ReadFileText(Dir.File("doc.txt")), "previous");
    EXPECT_EQ(FilesIn(Dir), Log{"doc.txt"});
    EXPECT_TRUE(Opened.empty());

    // Not wedged: the next document works.
    e.FailIn.clear();
    e.SetPagesToRender("");
    e.BeginDoc();
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_NE(ReadFileText(Dir.File("doc.txt")), "previous");
}

// The expected stage follows from eachPage. Item:B lies on page 2, so it raises in NewPage when
// pages are processed one by one and in EndDoc otherwise. Finish belongs to EndDoc, so that case
// raises there even with eachPage on. For "1,,3" page 1 passes and page 2 meets the empty entry.
INSTANTIATE_TEST_SUITE_P(
    WhileProducing, Failure,
    ::testing::Values(FailureCase{"BadFilterEachPage", true, "1,,3", "", "NewPage"},
                      FailureCase{"BadFilterAtEnd", false, "1,,3", "", "EndDoc"},
                      FailureCase{"EncoderEachPage", true, "", "Item:B", "NewPage"},
                      FailureCase{"EncoderAtEnd", false, "", "Item:B", "EndDoc"},
                      FailureCase{"BandEncoder", false, "", "Item:H", "EndDoc"},
                      FailureCase{"EndPage", true, "", "EndPage", "NewPage"},
                      FailureCase{"FullDiskInFinish", true, "", "Finish", "EndDoc"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, FailureInStartLeavesNothingBehind) {
    RecordingEngine e;
    e.SetFileName(Dir.File("start"));
    // The event is raised inside BeginDoc, when the output already exists, so the exception has to
    // undo the start before it reaches the caller.
    e.OnAfterBeginDoc = [](TzkCustomDocumentEngine&) { throw EStreamError("refused"); };
    EXPECT_THROW(e.BeginDoc(), EStreamError);
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
    EXPECT_TRUE(FilesIn(Dir).empty());
}

// The inner block ends without EndDoc, which leaves the cleanup to the destructor.
TEST_F(EngineTest, DestroyingAStartedEngineRemovesItsUnfinishedFile) {
    {
        RecordingEngine e;
        e.SetFileName(Dir.File("gone"));
        e.BeginDoc();
        EXPECT_EQ(FilesIn(Dir).size(), 1u); // the private file being written
    }
    EXPECT_TRUE(FilesIn(Dir).empty());
}

} // namespace
} // namespace pressglint::test
