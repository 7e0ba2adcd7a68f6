// The document lifecycle: the order of the output hooks, bands, the page filter in
// action, pages, the working page, saved states, the setup dialog, and the flow of a
// paragraph or table that does not outlive its document.
#include "RecordingEngine.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace pressglint::test {
namespace {

using Log = std::vector<std::string>;

class Lifecycle : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        E.SetFileName(Dir.File("out"));
        E.Preferences().SetProcessAfterEachPage(GetParam());
    }
    RecordingEngine E;
};

// Three pages, items in all four bands, page 2 filtered out: the same hooks in the same
// order whether pages are processed one by one or all at the end.
TEST_P(Lifecycle, HookSequenceWithBandsAndPageFilter) {
    E.SetPagesToRender("1,3");
    E.BeginDoc();
    E.BeginHeader();
    E.Tag("H");
    E.EndHeader();
    E.BeginWaterMark();
    E.Tag("W");
    E.EndWaterMark();
    E.BeginFooter();
    E.Tag("F");
    E.EndFooter();
    E.BeginStamp();
    E.Tag("S");
    E.EndStamp();
    E.Tag("A1");
    E.Tag("B1");
    E.NewPage();
    // Pages processed one by one: page 1 is out as soon as page 2 begins.
    EXPECT_EQ(E.Log.size(), GetParam() ? 10u : 1u);
    E.Tag("A2");
    E.NewPage();
    E.Tag("A3");
    E.EndDoc();
    const Log expected = {
        "Start",       "BeginPage:1",      "EncodePageBorder", "Item:H", "Item:W",
        "Item:A1",     "Item:B1",          "Item:F",           "Item:S", "EndPage",
        "BeginPage:3", "EncodePageBorder", "Item:H",           "Item:W", "Item:A3",
        "Item:F",      "Item:S",           "EndPage",          "Finish"};
    EXPECT_EQ(E.Log, expected);
    EXPECT_EQ(E.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_FALSE(E.IsDocumentStarted());
    EXPECT_EQ(E.PageCount(), 0);
    // The file the engine produced, and the shell asked to open it.
    std::string text;
    for (const auto& line : expected) {
        text += line + "\n";
        if (line == "Start") {
            text = "start\n";
        }
    }
    EXPECT_EQ(ReadFileText(Dir.File("out.txt")), text + "finish\n");
    EXPECT_EQ(Opened, Log{"Open " + Dir.File("out.txt")});
    EXPECT_EQ(FilesIn(Dir), Log{"out.txt"});
}

TEST_P(Lifecycle, BandsOfTheOutputEngineGoToPageOneOnly) {
    E.SetCapabilities(TzkCapabilities{TzkCapabilityKind::ckHeader, TzkCapabilityKind::ckStamp});
    E.BeginDoc();
    E.BeginHeader();
    E.Tag("H");
    E.EndHeader();
    E.BeginStamp();
    E.Tag("S");
    E.EndStamp();
    E.BeginFooter();
    E.Tag("F");
    E.EndFooter();
    E.NewPage();
    E.EndDoc();
    const Log expected = {
        "Start",   "BeginPage:1", "EncodePageBorder", "Item:H", "Item:F",  "Item:S",
        "EndPage", "BeginPage:2", "EncodePageBorder", "Item:F", "EndPage", "Finish"};
    EXPECT_EQ(E.Log, expected);
}

TEST_P(Lifecycle, EventsRunAroundTheHooks) {
    auto note = [this](const char* name) {
        return [this, name](TzkCustomDocumentEngine& sender) {
            EXPECT_EQ(&sender, &E);
            E.Log.push_back(name);
        };
    };
    E.OnBeforeBeginDoc = note("beforeBeginDoc");
    E.OnAfterBeginDoc = note("afterBeginDoc");
    E.OnBeforeBeginPage = note("beforeBeginPage");
    E.OnAfterBeginPage = note("afterBeginPage");
    E.OnBeforeEndPage = note("beforeEndPage");
    E.OnAfterEndPage = note("afterEndPage");
    E.OnBeforeEndDoc = note("beforeEndDoc");
    E.OnAfterEndDoc = [this](TzkCustomDocumentEngine&) {
        E.Log.push_back("afterEndDoc");
        // The finished file is in place when the document's last event runs.
        EXPECT_TRUE(std::filesystem::exists(Dir.File("out.txt")));
    };
    E.BeginDoc();
    E.EndDoc();
    const Log expected = {"beforeBeginDoc", "Start",          "afterBeginDoc",    "beforeBeginPage",
                          "BeginPage:1",    "afterBeginPage", "EncodePageBorder", "beforeEndPage",
                          "EndPage",        "afterEndPage",   "beforeEndDoc",     "Finish",
                          "afterEndDoc"};
    EXPECT_EQ(E.Log, expected);
}

TEST_P(Lifecycle, PageBorderIsDrawnOnEveryOutputPage) {
    E.SetMeasurementUnit(TzkUnitType::muPixels);
    E.Page().SetPaperSize(TzkPaperSize::Custom);
    E.Page().SetWidth(400);
    E.Page().SetHeight(300);
    E.Page().SetLeftMargin(10);
    E.Page().SetTopMargin(20);
    E.Page().SetRightMargin(30);
    E.Page().SetBottomMargin(40);
    E.PageBorder().DrawTop = true;
    E.PageBorder().Width = 3;
    E.SetItemsToRender({}); // the border is not an item
    E.BeginDoc();
    E.NewPage();
    E.EndDoc();
    EXPECT_EQ(std::count(E.Log.begin(), E.Log.end(), "Line:10,20-370,20 w3"), 2);

    E.Log.clear();
    E.PageBorder().DrawLeft = E.PageBorder().DrawRight = E.PageBorder().DrawBottom = true;
    E.BeginDoc();
    E.EndDoc();
    const Log expected = {"Start",
                          "BeginPage:1",
                          "EncodePageBorder",
                          "Line:10,20-10,260 w3",
                          "Line:370,20-370,260 w3",
                          "Line:10,20-370,20 w3",
                          "Line:10,260-370,260 w3",
                          "EndPage",
                          "Finish"};
    EXPECT_EQ(E.Log, expected);
}

TEST_P(Lifecycle, EachPageKeepsThePageSizeItBeganWith) {
    E.SetMeasurementUnit(TzkUnitType::muPixels);
    E.Page().SetPaperSize(TzkPaperSize::Custom);
    E.Page().SetWidth(100);
    std::vector<double> widths;
    E.OnAfterBeginPage = [&](TzkCustomDocumentEngine& e) {
        widths.push_back(e.CurrentPageSettings()->Width());
    };
    E.BeginDoc();
    E.Page().SetWidth(200); // applies to pages begun later
    E.NewPage();
    E.Page().SetWidth(300);
    E.EndDoc();
    EXPECT_EQ(widths, (std::vector<double>{100, 200}));
    EXPECT_DOUBLE_EQ(E.Page().Width(), 100); // the end of the document restores the page
}

TEST_P(Lifecycle, GetPagesNeverHandsOutAReleasedPage) {
    E.BeginDoc();
    E.NewPage();
    E.NewPage();
    ASSERT_NE(E.GetPages(2), nullptr);
    EXPECT_EQ(&E.GetPages(2)->Parent(), &E);
    if (GetParam()) {
        EXPECT_EQ(E.GetPages(0), nullptr);
        EXPECT_EQ(E.GetPages(1), nullptr);
    } else {
        EXPECT_NE(E.GetPages(0), nullptr);
        EXPECT_NE(E.GetPages(1), nullptr);
    }
    EXPECT_EQ(E.GetPages(3), nullptr);
    EXPECT_EQ(E.GetPages(-1), nullptr);
    int seen = 0;
    E.OnAfterEndPage = [&](TzkCustomDocumentEngine& e) {
        ++seen;
        for (int i = 0; i < e.CurrentPage() - 1; ++i) {
            EXPECT_EQ(e.GetPages(i), nullptr) << "page " << i + 1 << " is released";
        }
    };
    E.EndDoc();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(E.GetPages(0), nullptr);
}

TEST_P(Lifecycle, ClearHeaderStopsItForPagesProcessedLater) {
    E.BeginDoc();
    E.BeginHeader();
    E.Tag("H");
    E.EndHeader();
    E.NewPage();
    E.ClearHeader();
    E.EndDoc();
    // One by one, page 1 was out before the header was cleared; kept to the end, no page
    // had been processed yet.
    EXPECT_EQ(std::count(E.Log.begin(), E.Log.end(), "Item:H"), GetParam() ? 1 : 0);
}

TEST_P(Lifecycle, EndDocWithoutBeginDocAndASecondBeginDocDoNothing) {
    E.EndDoc();
    E.NewPage();
    EXPECT_TRUE(E.Log.empty());
    EXPECT_EQ(E.EngineStatus(), TzkEngineStatus::esNone);
    E.BeginDoc();
    E.BeginDoc();
    EXPECT_EQ(E.Log, Log{"Start"});
    EXPECT_EQ(E.PageCount(), 1);
    EXPECT_EQ(E.CurrentPage(), 1);
    EXPECT_EQ(E.EngineStatus(), TzkEngineStatus::esStarted);
    E.EndDoc();
    // A document can be begun again after EndDoc.
    E.Log.clear();
    E.BeginDoc();
    E.Tag("again");
    E.EndDoc();
    EXPECT_EQ(E.Log,
              (Log{"Start", "BeginPage:1", "EncodePageBorder", "Item:again", "EndPage", "Finish"}));
}

TEST_P(Lifecycle, ItemsNeedAStartedDocument) {
    EXPECT_EQ(E.AddDocumentItem(std::make_unique<TagItem>("x")), nullptr);
    E.BeginHeader(); // no bands without a document
    E.ClearHeader();
    EXPECT_EQ(E.BandType(), TzkBandType::btContent);
    E.BeginDoc();
    EXPECT_NE(E.AddDocumentItem(std::make_unique<TagItem>("x")), nullptr);
    EXPECT_NE(E.Canvas(), nullptr);
    E.EndDoc();
    EXPECT_EQ(E.Canvas(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ProcessAfterEachPage, Lifecycle, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "EachPage" : "AtEnd"; });

// --- bands -----------------------------------------------------------------------------------

TEST_F(EngineTest, BandRectFollowsBandAndReferencePoint) {
    RecordingEngine e;
    e.SetFileName(Dir.File("bands"));
    e.SetMeasurementUnit(TzkUnitType::muPixels);
    TzkPageSettings& p = e.Page();
    p.SetPaperSize(TzkPaperSize::Custom);
    p.SetWidth(500);
    p.SetHeight(800);
    p.SetLeftMargin(10);
    p.SetRightMargin(20);
    p.SetTopMargin(30);
    p.SetBottomMargin(40);
    p.SetHeaderHeight(50);
    p.SetFooterHeight(60);
    e.BeginDoc();
    struct Case {
        TzkReferencePoint ref;
        void (TzkCustomDocumentEngine::*begin)();
        TzkRect rect;
    };
    using R = TzkReferencePoint;
    using D = TzkCustomDocumentEngine;
    const Case cases[] = {
        {R::rpBand, nullptr, zkRect(10, 80, 480, 700)},
        {R::rpBand, &D::BeginHeader, zkRect(10, 30, 480, 80)},
        {R::rpBand, &D::BeginFooter, zkRect(10, 700, 480, 760)},
        {R::rpBand, &D::BeginWaterMark, zkRect(10, 30, 480, 760)},
        {R::rpBand, &D::BeginStamp, zkRect(10, 30, 480, 760)},
        {R::rpPage, &D::BeginHeader, zkRect(0, 0, 500, 800)},
        {R::rpMargin, &D::BeginFooter, zkRect(10, 30, 480, 760)},
        {R::rpMargin, nullptr, zkRect(10, 30, 480, 760)},
    };
    for (const Case& c : cases) {
        e.SetReferencePoint(c.ref);
        if (c.begin != nullptr) {
            (e.*c.begin)();
        }
        EXPECT_EQ(e.BandRect(), c.rect) << static_cast<int>(e.BandType());
        EXPECT_TRUE(e.IsDocumentItemInRange(c.rect.Left, c.rect.Top));
        EXPECT_FALSE(e.IsDocumentItemInRange(c.rect.Right, c.rect.Top));
        EXPECT_FALSE(e.IsDocumentItemInRange(c.rect.Left, c.rect.Bottom));
        e.EndHeader();
        e.EndFooter();
        e.EndWaterMark();
        e.EndStamp();
        EXPECT_EQ(e.BandType(), TzkBandType::btContent);
    }
    e.EndDoc();
}

TEST_F(EngineTest, EndingABandThatIsNotOpenChangesNothing) {
    RecordingEngine e;
    e.SetFileName(Dir.File("bands"));
    e.BeginDoc();
    e.BeginFooter();
    e.EndHeader(); // the footer stays open
    EXPECT_EQ(e.BandType(), TzkBandType::btFooter);
    e.Tag("F");
    e.EndFooter();
    e.Tag("C");
    e.EndDoc();
    EXPECT_EQ(e.Log, (Log{"Start", "BeginPage:1", "EncodePageBorder", "Item:C", "Item:F", "EndPage",
                          "Finish"}));
}

// --- working page ----------------------------------------------------------------------------

TEST_F(EngineTest, WorkingPageAddsToAnEarlierPage) {
    RecordingEngine e;
    e.SetFileName(Dir.File("work"));
    e.BeginDoc();
    e.Tag("p1");
    e.NewPage();
    e.Tag("p2");
    e.NewPage();
    e.SetWorkingPage(1);
    EXPECT_EQ(e.CurrentPage(), 1);
    e.Tag("late1");
    e.SetWorkingPage(3);
    e.Tag("p3");
    e.EndDoc();
    const Log items = [&] {
        Log r;
        for (const auto& l : e.Log) {
            if (l.rfind("Item:", 0) == 0 || l.rfind("BeginPage", 0) == 0) {
                r.push_back(l);
            }
        }
        return r;
    }();
    EXPECT_EQ(items, (Log{"BeginPage:1", "Item:p1", "Item:late1", "BeginPage:2", "Item:p2",
                          "BeginPage:3", "Item:p3"}));
}

TEST_F(EngineTest, WorkingPageRefusesInvalidNumbers) {
    RecordingEngine e;
    e.SetFileName(Dir.File("work"));
    e.BeginDoc();
    e.NewPage();
    for (int bad : {0, 3, -1}) {
        try {
            e.SetWorkingPage(bad);
            ADD_FAILURE() << bad;
        } catch (const EInvalidPageNumber& x) {
            EXPECT_EQ(x.ClassName(), "EInvalidPageNumber");
            EXPECT_EQ(x.Message(), "Invalid Page Number");
        }
    }
    std::vector<std::string> reported;
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& x) {
        reported.push_back(x.ClassName() + ": " + x.Message());
    };
    e.SetWorkingPage(5);
    EXPECT_EQ(reported, Log{"EInvalidPageNumber: Invalid Page Number"});
    EXPECT_EQ(e.CurrentPage(), 2);
    e.EndDoc();

    // Pages processed one by one cannot be revisited: the call does nothing at all.
    e.Preferences().SetProcessAfterEachPage(true);
    reported.clear();
    e.BeginDoc();
    e.NewPage();
    e.SetWorkingPage(1);
    e.SetWorkingPage(9);
    EXPECT_EQ(e.CurrentPage(), 2);
    EXPECT_TRUE(reported.empty());
    e.EndDoc();
}

// --- saved states ----------------------------------------------------------------------------

TEST_F(EngineTest, SavedStatesRestoreAndSurviveClearing) {
    RecordingEngine e;
    e.SetFileName(Dir.File("states"));
    EXPECT_EQ(e.SaveEngineState(), -1); // no document
    e.Pen().Width = 2;
    e.BeginDoc();
    EXPECT_EQ(e.EngineStateCount(), 1); // saved by BeginDoc
    e.Pen().Width = 5;
    e.Font().Size = 20;
    EXPECT_EQ(e.SaveEngineState(), 1);
    e.Pen().Width = 9;
    e.Font().Size = 30;
    e.RestoreEngineState(-1);
    EXPECT_EQ(e.Pen().Width, 5);
    e.Pen().Width = 9;
    e.RestoreEngineState(-1); // the same state again
    EXPECT_EQ(e.Pen().Width, 5);
    EXPECT_EQ(e.Font().Size, 20);
    e.RestoreEngineState(0);
    EXPECT_EQ(e.Pen().Width, 2);
    EXPECT_EQ(e.EngineStateCount(), 2);

    for (int bad : {2, -2, 100}) {
        try {
            e.RestoreEngineState(bad);
            ADD_FAILURE() << bad;
        } catch (const EInvalidEngineState& x) {
            EXPECT_EQ(x.Message(), "Not a valid Engine State identifier");
        }
    }
    int reported = 0;
    e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& x) {
        EXPECT_EQ(x.ClassName(), "EInvalidEngineState");
        ++reported;
    };
    e.Pen().Width = 4;
    e.RestoreEngineState(7);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(e.Pen().Width, 4);

    // Clearing keeps the state of BeginDoc, which the end of the document restores.
    e.ClearEngineStates();
    EXPECT_EQ(e.EngineStateCount(), 1);
    EXPECT_EQ(e.SaveEngineState(), 1);
    e.ClearEngineStates();
    e.RestoreEngineState(-1);
    EXPECT_EQ(e.Pen().Width, 2);
    e.Pen().Width = 7;
    e.Page().SetLeftMargin(3);
    e.EndDoc();
    EXPECT_EQ(e.Pen().Width, 2);
    EXPECT_DOUBLE_EQ(e.Page().LeftMargin(), 0);
    EXPECT_EQ(e.EngineStateCount(), 0);
    e.RestoreEngineState(5); // no document: nothing
    EXPECT_EQ(reported, 1);
}

// --- setup dialog ----------------------------------------------------------------------------

TEST_F(EngineTest, CancelledSetupDialogCreatesNothing) {
    RecordingEngine e;
    e.SetFileName(Dir.File("dialog"));
    e.Preferences().SetShowSetupDialog(true);
    TzkCustomDocumentEngine* shownWith = nullptr;
    e.SetSetupDialog([&](TzkCustomDocumentEngine& engine) {
        shownWith = &engine;
        return false;
    });
    e.BeginDoc();
    EXPECT_EQ(shownWith, &e);
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esCancelled);
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_TRUE(e.Log.empty());
    EXPECT_TRUE(FilesIn(Dir).empty());

    e.SetSetupDialog([](TzkCustomDocumentEngine&) { return true; });
    e.BeginDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esStarted);
    e.EndDoc();
    EXPECT_EQ(FilesIn(Dir), Log{"dialog.txt"});
}

TEST_F(EngineTest, UserStreamOutputOpensNothing) {
    RecordingEngine e;
    e.SetFileName(Dir.File("stream"));
    TMemoryStream stream;
    e.SetUserStream(&stream);
    e.Preferences().SetOutputToUserStream(true);
    e.BeginDoc();
    TMemoryStream other;
    e.SetUserStream(&other); // ignored while started
    EXPECT_EQ(e.UserStream(), &stream);
    e.EndDoc();
    EXPECT_TRUE(Opened.empty());
    EXPECT_TRUE(FilesIn(Dir).empty());
}

// --- flow state ------------------------------------------------------------------------------

/// Words enough for a paragraph of several 300-pixel pages.
std::u16string PagesOfText() {
    std::u16string text;
    for (int i = 0; i < 600; ++i) {
        text += i % 3 == 0 ? u"flowing " : u"words ";
    }
    return text;
}

/// A document whose paragraph and table calls do something only when something is open
/// (nothing is on a fresh engine), then a paragraph, a table and text placed by the offset
/// they leave.
void SecondDocument(RecordingEngine& e) {
    e.BeginDoc();
    e.EndPara();
    e.EndTable();
    e.TextOut(u"paragraph text without a paragraph");
    e.NewRow(20);
    e.TextOut(0, u"cell without a table");
    e.Tag("offset " + std::to_string(e.CurrentOffsetY()));
    e.BeginPara();
    e.TextOut(u"the second document's paragraph");
    e.EndPara();
    e.TextOut(0, e.CurrentOffsetY(), u"below the paragraph");
    e.BeginTable(0, e.CurrentOffsetY() + 20, 1);
    e.NewRow(20);
    e.TextOut(0, u"the second document's cell");
    e.EndTable();
    e.TextOut(0, e.CurrentOffsetY(), u"below the table");
    e.EndDoc();
}

// A document that ends, is abandoned or fails while a paragraph flows over pages (its
// continuation still pending) and a table continues from page to page leaves nothing of
// them to the next document on the engine: it gives what a fresh engine gives.
TEST_F(EngineTest, OpenParagraphAndTableDoNotOutliveTheirDocument) {
    {
        RecordingEngine probe; // the paragraph of the first document needs several pages
        UsePixelPage(probe, Dir.File("probe"));
        probe.BeginDoc();
        probe.BeginPara();
        probe.TextOut(PagesOfText());
        probe.EndPara();
        ASSERT_GE(probe.PageCount(), 3);
        probe.EndDoc();
    }
    struct Case {
        const char* name;
        std::function<void(RecordingEngine&)> interrupt;
        TzkEngineStatus status;
    };
    const Case cases[] = {
        {"EndDoc", [](RecordingEngine& e) { e.EndDoc(); }, TzkEngineStatus::esFinished},
        {"CancelCreate", [](RecordingEngine& e) { e.CancelCreate(); }, TzkEngineStatus::esStarted},
        {"abort at NewPage",
         [](RecordingEngine& e) {
             e.SetAbortCreation(true);
             e.NewPage();
         },
         TzkEngineStatus::esCancelled},
        // The last row goes to page 3: the page it begins abandons the document.
        {"abort while a row is placed",
         [](RecordingEngine& e) {
             e.SetAbortCreation(true);
             e.NewRow(20);
         },
         TzkEngineStatus::esCancelled},
        {"failing hook in EndDoc",
         [](RecordingEngine& e) {
             e.FailIn = "EndPage";
             EXPECT_THROW(e.EndDoc(), EStreamError);
             e.FailIn.clear();
         },
         TzkEngineStatus::esError},
    };
    using Placed = std::vector<std::tuple<int, std::u16string, double, double>>;
    auto placed = [](const RecordingEngine& e) {
        Placed r;
        for (const TextCall& t : e.Texts) {
            r.emplace_back(t.Page, t.Text, t.X, t.Y);
        }
        return r;
    };
    for (const bool eachPage : {false, true}) {
        RecordingEngine fresh;
        UsePixelPage(fresh, Dir.File(eachPage ? "fresh1" : "fresh0"));
        fresh.Preferences().SetProcessAfterEachPage(eachPage);
        SecondDocument(fresh);
        ASSERT_EQ(fresh.EngineStatus(), TzkEngineStatus::esFinished);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (eachPage ? ", each page" : ", pages kept"));
            RecordingEngine e;
            UsePixelPage(e, Dir.File(std::string("used") + (eachPage ? "1" : "0")));
            e.Preferences().SetProcessAfterEachPage(eachPage);
            e.BeginDoc();
            e.TableSettings().SetColumnWidth(100);
            e.BeginTable(0, 0, 2);
            for (int i = 0; i < 31; ++i) { // 15 rows a page: row 30 is still to be placed
                e.NewRow(20);
                e.TextOut(0, u"row");
            }
            ASSERT_EQ(e.PageCount(), 2);
            e.BeginPara(); // moves the offset on page 2
            e.TextOut(u"a closed paragraph");
            e.EndPara();
            e.BeginPara();
            e.TextOut(PagesOfText());
            ASSERT_GT(e.CurrentOffsetY(), 0);
            ASSERT_TRUE(e.IsParagraphOpen());
            ASSERT_TRUE(e.IsTableStarted());
            c.interrupt(e);
            EXPECT_EQ(e.EngineStatus(), c.status);
            EXPECT_FALSE(e.IsDocumentStarted());
            EXPECT_FALSE(e.IsParagraphOpen());
            EXPECT_FALSE(e.IsTableStarted());
            EXPECT_EQ(e.CurrentOffsetY(), 0);
            e.Log.clear();
            e.Texts.clear();
            e.Rects.clear();
            SecondDocument(e);
            EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
            EXPECT_EQ(e.Log, fresh.Log);
            EXPECT_EQ(placed(e), placed(fresh));
            EXPECT_EQ(e.Rects.size(), fresh.Rects.size());
        }
    }
}

} // namespace
} // namespace pressglint::test
