// Faults found by fuzzing the engine's public calls, kept as tests of the sound behaviour.
#include "RecordingEngine.h"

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

} // namespace
} // namespace pressglint::test
