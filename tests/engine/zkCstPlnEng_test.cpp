// The sheet engine's outline list: which entries AddTOCItem takes, what it stores, and how
// long the entries live.
#include "RecordingEngine.h"

namespace pressglint::test {
namespace {

/// Records how many outline entries the output engine saw when finishing.
class OutlineEngine : public RecordingEngine {
public:
    int SeenAtFinish = -1;
    void Finish() override {
        SeenAtFinish = static_cast<int>(TOCItemList().size());
        RecordingEngine::Finish();
    }
};

class PlainSheetOutline : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        E.SetFileName(Dir.File("out"));
        E.Preferences().SetOpenAfterCreate(false);
    }
    OutlineEngine E;
};

TEST_F(PlainSheetOutline, RejectsOutsideADocumentAndInvalidParentsOrPages) {
    EXPECT_EQ(E.AddTOCItem(u"early", -1, 1, 0), -1);
    EXPECT_EQ(E.AddTOCItem(u"early", -1, "https://example.org"), -1);

    E.BeginDoc();
    E.NewPage(); // two pages
    ASSERT_EQ(E.AddTOCItem(u"first", -1, 1, 0), 0);
    struct Case {
        int Parent;
        int Page; // -1: the URL form
        int Expected;
    };
    const Case cases[] = {
        {1, 1, -1},              // parent equal to the number of entries
        {-2, 1, -1},             // below -1
        {0, 0, -1},              // page 0
        {0, 3, -1},              // beyond the page count
        {1, -1, -1},             // URL form, parent equal to the number of entries
        {-2, -1, -1}, {0, 2, 1}, // last page, child of entry 0
        {1, -1, 2},              // URL form, child of entry 1
        {-1, 1, 3},
    };
    for (const Case& c : cases) {
        const int got = c.Page != -1 ? E.AddTOCItem(u"t", c.Parent, c.Page, 5)
                                     : E.AddTOCItem(u"t", c.Parent, "u");
        EXPECT_EQ(got, c.Expected) << "parent " << c.Parent << " page " << c.Page;
    }
    EXPECT_EQ(E.TOCItemList().size(), 4u);
    E.EndDoc();
}

TEST_F(PlainSheetOutline, StoresTitleParentTargetAndURL) {
    E.SetMeasurementUnit(TzkUnitType::muMM); // the position is taken in native units anyway
    E.BeginDoc();
    const int top = E.AddTOCItem(u"\u00DCbersicht \u03A9", -1, 1, 123.5);
    const int web = E.AddTOCItem(u"Web", top, " https://example.org/a b ");
    const auto& list = E.TOCItemList();
    ASSERT_EQ(list.size(), 2u);
    const TzkTOCItem& a = *list[static_cast<std::size_t>(top)];
    EXPECT_EQ(a.Title, u"\u00DCbersicht \u03A9");
    EXPECT_EQ(a.ParentNode, -1);
    EXPECT_EQ(a.PageNumber, 1);
    EXPECT_EQ(a.X, 0);
    EXPECT_EQ(a.Y, 123.5);
    EXPECT_TRUE(a.URL.empty());
    const TzkTOCItem& b = *list[static_cast<std::size_t>(web)];
    EXPECT_EQ(b.ParentNode, top);
    EXPECT_EQ(b.PageNumber, 0);
    EXPECT_EQ(b.URL, " https://example.org/a b "); // kept as given; the writer trims it
    E.EndDoc();
}

TEST_F(PlainSheetOutline, EntriesLiveFromBeginDocUntilAfterFinish) {
    E.BeginDoc();
    E.AddTOCItem(u"a", -1, 1, 0);
    E.BeginDoc(); // ignored while started: the entry stays
    E.AddTOCItem(u"b", 0, 1, 0);
    E.EndDoc();
    EXPECT_EQ(E.SeenAtFinish, 2);
    EXPECT_TRUE(E.TOCItemList().empty());

    // A new document starts with an empty outline.
    E.BeginDoc();
    EXPECT_TRUE(E.TOCItemList().empty());
    EXPECT_EQ(E.AddTOCItem(u"c", 0, 1, 0), -1);
    EXPECT_EQ(E.AddTOCItem(u"c", -1, 1, 0), 0);
    // Abandoned at the next page: the entries go with the document.
    E.SetAbortCreation(true);
    E.NewPage();
    EXPECT_FALSE(E.IsDocumentStarted());
    EXPECT_TRUE(E.TOCItemList().empty());

    // A start that fails leaves no entries behind either.
    E.BeginDoc();
    E.AddTOCItem(u"d", -1, 1, 0);
    E.FailIn = "EndPage";
    EXPECT_THROW(E.EndDoc(), EStreamError);
    EXPECT_TRUE(E.TOCItemList().empty());
}

} // namespace
} // namespace pressglint::test
