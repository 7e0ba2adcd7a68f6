// Faults found by fuzzing the engine's public calls, kept as tests of the sound behaviour.
#include "RecordingEngine.h"

#include <filesystem>
#include <functional>

namespace pressglint::test {
namespace {

using Log = std::vector<std::string>;

// The processing mode is read when a document begins. Switched half way (either way), every
// page still comes out exactly once and in order; before, pages kept while it was off were
// dropped when it was switched on, with EndDoc reporting success.
TEST_F(EngineTest, ProcessingModeSwitchedInsideADocumentLosesNoPage) {
    for (const bool initially : {false, true}) {
        RecordingEngine e;
        e.Preferences().SetOutputToUserStream(true);
        e.Preferences().SetProcessAfterEachPage(initially);
        e.BeginDoc();
        e.Tag("1");
        e.NewPage();
        e.Tag("2");
        e.Preferences().SetProcessAfterEachPage(!initially);
        e.NewPage();
        e.Tag("3");
        e.EndDoc();
        Log pages;
        for (const auto& entry : e.Log) {
            if (entry.rfind("BeginPage:", 0) == 0 || entry.rfind("Item:", 0) == 0) {
                pages.push_back(entry);
            }
        }
        EXPECT_EQ(pages,
                  (Log{"BeginPage:1", "Item:1", "BeginPage:2", "Item:2", "BeginPage:3", "Item:3"}))
            << "initially " << initially;
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
        // The new value applies to the next document.
        EXPECT_EQ(e.Preferences().ProcessAfterEachPage(), !initially);
    }
}

// Events that call back into the engine while a page is being output or the document ended.
// Before, EndDoc or NewPage from OnAfterEndPage freed the page the engine was still working
// on (a use after free), and BeginDoc from OnAfterEndDoc began a document that the ending one
// then finalised. Now such calls do nothing, and CancelCreate becomes an abort request.
TEST_F(EngineTest, LifecycleCallsFromEventsWhileBusyDoNothing) {
    struct Case {
        const char* name;
        bool eachPage;
        std::function<void(RecordingEngine&)> arm;
    };
    const Case cases[] = {
        {"EndDoc from OnAfterEndPage", true,
         [](RecordingEngine& e) {
             e.OnAfterEndPage = [](TzkCustomDocumentEngine& x) { x.EndDoc(); };
         }},
        {"NewPage from OnBeforeEndPage", false,
         [](RecordingEngine& e) {
             e.OnBeforeEndPage = [](TzkCustomDocumentEngine& x) { x.NewPage(); };
         }},
        {"SetWorkingPage from OnAfterBeginPage", false,
         [](RecordingEngine& e) {
             e.OnAfterBeginPage = [](TzkCustomDocumentEngine& x) { x.SetWorkingPage(1); };
         }},
        {"BeginDoc from OnAfterEndDoc", true,
         [](RecordingEngine& e) {
             e.OnAfterEndDoc = [](TzkCustomDocumentEngine& x) { x.BeginDoc(); };
         }},
    };
    for (const Case& c : cases) {
        RecordingEngine e;
        e.SetFileName(Dir.File("out"));
        e.Preferences().SetOpenAfterCreate(false);
        e.Preferences().SetProcessAfterEachPage(c.eachPage);
        c.arm(e);
        e.BeginDoc();
        e.Tag("1");
        e.NewPage();
        e.Tag("2");
        e.EndDoc();
        Log pages;
        for (const auto& entry : e.Log) {
            if (entry.rfind("BeginPage:", 0) == 0 || entry == "Finish") {
                pages.push_back(entry);
            }
        }
        EXPECT_EQ(pages, (Log{"BeginPage:1", "BeginPage:2", "Finish"})) << c.name;
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished) << c.name;
        EXPECT_FALSE(e.IsDocumentStarted()) << c.name;
        EXPECT_EQ(FilesIn(Dir), (std::vector<std::string>{"out.txt"})) << c.name;
        std::filesystem::remove(Dir.File("out.txt"));
    }
}

TEST_F(EngineTest, CancelCreateFromAPageEventAbandonsTheDocument) {
    RecordingEngine e;
    e.SetFileName(Dir.File("out"));
    e.Preferences().SetProcessAfterEachPage(true);
    e.OnAfterEndPage = [](TzkCustomDocumentEngine& x) { x.CancelCreate(); };
    e.BeginDoc();
    e.NewPage(); // page 1 is output, and its event asks for the abort
    EXPECT_TRUE(e.IsDocumentStarted());
    EXPECT_TRUE(e.AbortCreation());
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esCancelled);
    EXPECT_TRUE(FilesIn(Dir).empty());
    EXPECT_TRUE(Opened.empty());
}

// An abort requested after the document was committed (from OnAfterEndDoc) deletes the
// finished file, as documented; a file that was at the name before now comes back instead of
// being lost with it.
TEST_F(EngineTest, AbortAfterTheCommitPutsBackTheReplacedFile) {
    for (const bool existed : {true, false}) {
        RecordingEngine e;
        e.SetFileName(Dir.File("late"));
        if (existed) {
            WriteFileText(Dir.File("late.txt"), "the older file");
        }
        e.OnAfterEndDoc = [&](TzkCustomDocumentEngine& x) {
            EXPECT_EQ(ReadFileText(Dir.File("late.txt")).rfind("start\n", 0), 0u);
            x.SetAbortCreation(true);
        };
        e.BeginDoc();
        e.EndDoc();
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esCancelled);
        if (existed) {
            EXPECT_EQ(FilesIn(Dir), (std::vector<std::string>{"late.txt"}));
            EXPECT_EQ(ReadFileText(Dir.File("late.txt")), "the older file");
        } else {
            EXPECT_TRUE(FilesIn(Dir).empty());
        }
        // Finished normally, the new file stays and no backup is left.
        RecordingEngine f;
        f.SetFileName(Dir.File("late"));
        f.BeginDoc();
        f.EndDoc();
        EXPECT_EQ(FilesIn(Dir), (std::vector<std::string>{"late.txt"}));
        EXPECT_EQ(ReadFileText(Dir.File("late.txt")).rfind("start\n", 0), 0u);
        std::filesystem::remove(Dir.File("late.txt"));
    }
}

} // namespace
} // namespace pressglint::test
