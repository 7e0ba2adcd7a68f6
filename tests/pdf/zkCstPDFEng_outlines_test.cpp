// The document outline as readers see it (mutool's outline, qpdf's JSON), the objects in
// the file (numbers, order, counts), and outlines far larger than a call stack could walk.

#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"

#include <exception>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include <pthread.h>

namespace pressglint::test {
namespace {

using PdfOutlines = PdfEngineTest;

/// The engine with its outline list opened up.
class TOutlineEngine : public TzkPDFEngine {
public:
    using TzkCustomPlainSheetEngine::FTOCItemList;
};

/// One line of `mutool show file.pdf outline`: '-' open with children, '+' closed with
/// children, '|' without; depth from 1; the title; "#page=N&zoom=nan,x,y" or a URI.
struct OutlineLine {
    char Marker = 0;
    int Depth = 0;
    std::string Title;
    std::string Target;
    bool operator==(const OutlineLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const OutlineLine& l) {
    return os << l.Marker << " " << l.Depth << " \"" << l.Title << "\" " << l.Target;
}

std::vector<OutlineLine> MutoolOutline(const std::string& pdf) {
    const CommandResult r = Run({"mutool", "show", pdf, "outline"});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    std::vector<OutlineLine> lines;
    std::istringstream in(r.Output);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        if (line.empty() || open == std::string::npos || close == open) {
            continue;
        }
        OutlineLine l;
        l.Marker = line[0];
        l.Depth = static_cast<int>(std::count(line.begin(), line.begin() + open, '\t'));
        l.Title = line.substr(open + 1, close - open - 1);
        l.Target = close + 2 <= line.size() ? line.substr(close + 2) : "";
        lines.push_back(l);
    }
    return lines;
}

/// Object numbers in the order their "n 0 obj" heads appear in the file.
std::vector<int> ObjectOrder(const std::string& pdf) {
    std::vector<int> order;
    static const std::regex head("\n([0-9]+) 0 obj\r\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), head); it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[1]));
    }
    return order;
}

/// The value after `key` in an object's text ("/Count 3" -> "3"), empty when absent.
std::string Entry(const std::string& object, const std::string& key) {
    const std::regex re(key + " ?(-?[0-9]+( 0 R)?)");
    std::smatch m;
    return std::regex_search(object, m, re) ? m[1].str() : "";
}

TEST_F(PdfOutlines, ReadersSeeTitlesNestingTargetsAndURIs) {
    for (const bool eachPage : {true, false}) {
        SCOPED_TRACE(eachPage ? "each page" : "at the end");
        TOutlineEngine e;
        Configure(e, Dir.File("doc"), 1000, 800);
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.SetPagesToRender("1,3"); // page 2 is not output
        e.BeginDoc();
        e.NewPage();
        e.NewPage();
        const int chapter = e.AddTOCItem(
            u"Kapitel \u00DCbersicht \u2013 \u0398\u03B5\u03C9\u03C1\u03AF\u03B1", -1, 1, 80);
        const int section =
            e.AddTOCItem(u"\u0420\u0430\u0437\u0434\u0435\u043B 1", chapter, 3, 400);
        e.AddTOCItem(u"\u7B2C\u4E00\u8282", section, 3, 0);
        e.AddTOCItem(u"Link", section, "  https://example.org/a?b=1  ");
        e.AddTOCItem(u"Hidden page", chapter, 2, 100); // page 2 was not written
        e.AddTOCItem(u"Second", -1, 1, 800);
        // A URL wins over a page number.
        const int both = e.AddTOCItem(u"Both", -1, "https://example.org/both");
        e.FTOCItemList[static_cast<std::size_t>(both)]->PageNumber = 1;
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));

        // Positions as mutool gives them: points from the top-left corner of the page.
        const std::vector<OutlineLine> expected = {
            {'-', 1, "Kapitel Übersicht – Θεωρία", "#page=1&zoom=nan,0,60"},
            {'+', 2, "Раздел 1", "#page=2&zoom=nan,0,300"}, // page 3 is the 2nd page written
            {'|', 3, "第一节", "#page=2&zoom=nan,0,0"},
            {'|', 3, "Link", "https://example.org/a?b=1"},
            {'|', 2, "Hidden page", "(null)"},
            {'|', 1, "Second", "#page=1&zoom=nan,0,600"},
            {'|', 1, "Both", "https://example.org/both"},
        };
        EXPECT_EQ(MutoolOutline(Path()), expected);

        // qpdf resolves the same targets, and no destination for the hidden page.
        const CommandResult json = test::Run({"qpdf", "--json", "--json-key=outlines", Path()});
        ASSERT_EQ(json.ExitCode, 0) << json.Errors;
        std::vector<std::string> pages;
        static const std::regex pos("\"destpageposfrom1\": ([0-9a-z]+)");
        for (auto it = std::sregex_iterator(json.Output.begin(), json.Output.end(), pos);
             it != std::sregex_iterator(); ++it) {
            pages.push_back((*it)[1]);
        }
        const std::vector<std::string> expectedPages = {"1", "2", "2", "null", "null", "1", "null"};
        EXPECT_EQ(pages, expectedPages) << json.Output;
    }
}

TEST_F(PdfOutlines, SingleItemObjectsByteForByte) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 1000, 800);
    e.BeginDoc();
    e.AddTOCItem(u"AB", -1, 1, 100);
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    // One page: 6, 7, 8; the root is drawn with the catalog (9), the item after it (10).
    EXPECT_NE(ObjectText(pdf, 1).find("/Type/Catalog/Pages 2 0 R/Outlines 9 0 R/PageMode"),
              std::string::npos);
    EXPECT_EQ(ObjectText(pdf, 10), "10 0 obj\r\n<<\r\n/Title <FEFF00410042>/Dest [6 0 R /XYZ "
                                   "0.0000 525.0000 null]/Parent 9 0 R\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(ObjectText(pdf, 9),
              "9 0 obj\r\n<<\r\n/First 10 0 R/Last 10 0 R/Count 1\r\n>>\r\nendobj\r\n");
    // Catalog, the item, the root, then the page tree.
    const std::vector<int> order = ObjectOrder(pdf);
    const std::vector<int> tail(std::find(order.begin(), order.end(), 1), order.end());
    EXPECT_EQ(tail, (std::vector<int>{1, 10, 9, 2, 5, 4, 3}));
}

/// The outline as the writer is meant to lay it out, built the direct recursive way: an item
/// gets its number, then its following siblings theirs (and so on down the chain); its
/// children come after all of them; an item is written after its following siblings and its
/// children. Returns number -> expected (written position, /Count text) and the root's.
struct ModelItem {
    int ObjNo = 0;
    int Position = 0;
    std::string Count; // "" when the item has no children
    int Prev = 0, Next = 0, First = 0, Last = 0, Parent = 0;
};

struct OutlineModel {
    std::map<int, ModelItem> Items; // by index in the outline list
    int RootObj = 0, RootFirst = 0, RootLast = 0, RootVisible = 0;
};

OutlineModel ModelOf(const std::vector<int>& parents, int rootObj) {
    OutlineModel m;
    m.RootObj = rootObj;
    int next = rootObj + 1, written = 0;
    const int n = static_cast<int>(parents.size());
    const auto find = [&](int from, int parent) {
        for (int j = from; j < n; ++j) {
            if (parents[static_cast<std::size_t>(j)] == parent) {
                return j;
            }
        }
        return -1;
    };
    std::function<int(int, int, int, int&, int&)> build = [&](int i, int p, int v, int& count,
                                                              int& last) {
        ModelItem& it = m.Items[i];
        it.ObjNo = next++;
        last = it.ObjNo;
        it.Parent = p;
        it.Prev = v;
        if (const int sib = find(i + 1, parents[static_cast<std::size_t>(i)]); sib >= 0) {
            ++count;
            m.Items[i].Next = build(sib, p, m.Items[i].ObjNo, count, last);
        }
        if (const int child = find(i + 1, i); child >= 0) {
            int childCount = 1, childLast = m.Items[i].ObjNo;
            m.Items[i].First = build(child, m.Items[i].ObjNo, 0, childCount, childLast);
            m.Items[i].Last = childLast;
            const bool top = parents[static_cast<std::size_t>(i)] == -1;
            m.Items[i].Count = (top ? "" : "-") + std::to_string(childCount);
            if (top) {
                m.RootVisible += childCount;
            }
        }
        m.Items[i].Position = written++;
        return m.Items[i].ObjNo;
    };
    int topCount = 1, last = rootObj;
    m.RootFirst = build(find(0, -1), rootObj, 0, topCount, last);
    m.RootLast = last;
    m.RootVisible += topCount;
    return m;
}

TEST_F(PdfOutlines, NumbersOrderAndCountsFollowTheLayout) {
    // A fixed tree and a pseudo-random one of a few hundred items.
    std::vector<std::vector<int>> trees = {{-1, 0, 1, 1, 0, -1, 5, -1, 2}};
    std::vector<int> random = {-1};
    std::uint32_t s = 7;
    for (int i = 1; i < 300; ++i) {
        s = s * 1103515245 + 12345;
        const int pick = static_cast<int>((s >> 16) % static_cast<std::uint32_t>(i + 1));
        random.push_back(pick == i ? -1 : pick); // a parent that precedes, or top level
    }
    trees.push_back(random);

    for (const auto& parents : trees) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 1000, 800);
        e.BeginDoc();
        for (std::size_t i = 0; i < parents.size(); ++i) {
            ASSERT_EQ(e.AddTOCItem(u"T" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)),
                                   parents[i], 1, 0),
                      static_cast<int>(i));
        }
        const std::string pdf = WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));

        const OutlineModel m = ModelOf(parents, 9);
        const std::vector<int> order = ObjectOrder(pdf);
        const auto positionOf = [&](int objNo) {
            return std::find(order.begin(), order.end(), objNo) - order.begin();
        };
        const auto ref = [](int n) { return n == 0 ? std::string() : std::to_string(n) + " 0 R"; };
        std::map<int, int> byPosition; // written position -> object number
        for (const auto& [index, item] : m.Items) {
            SCOPED_TRACE("item " + std::to_string(index));
            const std::string obj = ObjectText(pdf, item.ObjNo);
            EXPECT_EQ(Entry(obj, "/Parent"), ref(item.Parent));
            EXPECT_EQ(Entry(obj, "/Prev"), ref(item.Prev));
            EXPECT_EQ(Entry(obj, "/Next"), ref(item.Next));
            EXPECT_EQ(Entry(obj, "/First"), ref(item.First));
            EXPECT_EQ(Entry(obj, "/Last"), ref(item.Last));
            EXPECT_EQ(Entry(obj, "/Count"), item.Count);
            byPosition[item.Position] = item.ObjNo;
        }
        // Written in the model's order, right after the catalog, the root last.
        const auto catalog = positionOf(1);
        for (const auto& [position, objNo] : byPosition) {
            EXPECT_EQ(positionOf(objNo), catalog + 1 + position) << "object " << objNo;
        }
        EXPECT_EQ(positionOf(9), catalog + 1 + static_cast<long>(parents.size()));
        const std::string root = ObjectText(pdf, 9);
        EXPECT_EQ(Entry(root, "/First"), ref(m.RootFirst));
        EXPECT_EQ(Entry(root, "/Last"), ref(m.RootLast));
        // The root counts what a reader shows at first: the top-level items and the
        // children of these open items.
        EXPECT_EQ(Entry(root, "/Count"), std::to_string(m.RootVisible));
    }
}

TEST_F(PdfOutlines, RootCountsVisibleItems) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.BeginDoc();
    const int a = e.AddTOCItem(u"A", -1, 1, 0);
    const int b = e.AddTOCItem(u"B", a, 1, 0);
    e.AddTOCItem(u"D", b, 1, 0); // under the closed B: not visible
    e.AddTOCItem(u"C", a, 1, 0);
    e.AddTOCItem(u"F", -1, 1, 0);
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(Entry(ObjectText(pdf, 9), "/Count"), "4"); // A, B, C, F
    // The root's count agrees with what mutool shows before anything is opened.
    int shown = 0;
    for (const OutlineLine& l : MutoolOutline(Path())) {
        shown += l.Depth <= 2 ? 1 : 0;
    }
    EXPECT_EQ(shown, 4);
}

/// Runs `f` on a thread whose stack has `bytes`; rethrows what `f` throws.
void RunWithStack(std::size_t bytes, const std::function<void()>& f) {
    struct Context {
        const std::function<void()>* Body;
        std::exception_ptr Error;
    } context{&f, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const auto entry = [](void* p) -> void* {
        auto* c = static_cast<Context*>(p);
        try {
            (*c->Body)();
        } catch (...) {
            c->Error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, entry, &context), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (context.Error) {
        std::rethrow_exception(context.Error);
    }
}

TEST_F(PdfOutlines, ThousandsOfSiblingsAndDeepNestingOnASmallStack) {
    constexpr int siblings = 10000, depth = 10000;
    // Far less stack than walking 10000 siblings or levels one call each would take.
    RunWithStack(512 * 1024, [&] {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.BeginDoc();
        for (int i = 0; i < siblings; ++i) {
            e.AddTOCItem(u"Page", -1, 1, 0);
        }
        int parent = -1;
        for (int i = 0; i < depth; ++i) {
            parent = e.AddTOCItem(u"Level", parent, 1, 0);
        }
        e.EndDoc();
    });
    const std::string pdf = ReadFileText(Path());
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string root = ObjectText(pdf, 9);
    EXPECT_EQ(Entry(root, "/First"), "10 0 R");
    EXPECT_EQ(Entry(root, "/Last"), std::to_string(10 + siblings) + " 0 R");
    // Every top-level item, and the one child of the open first level of the chain.
    EXPECT_EQ(Entry(root, "/Count"), std::to_string(siblings + 1 + 1));
    std::size_t items = 0;
    for (std::size_t at = pdf.find("/Title <"); at != std::string::npos;
         at = pdf.find("/Title <", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, static_cast<std::size_t>(siblings + depth));
    // The deepest item is closed under its parent and has neither siblings nor children.
    // (the chain's first level is top-level item 10 + siblings; the levels below follow it)
    const std::string deepest = ObjectText(pdf, 9 + siblings + depth);
    EXPECT_EQ(Entry(deepest, "/Parent"), std::to_string(8 + siblings + depth) + " 0 R");
    EXPECT_EQ(Entry(deepest, "/Count"), "");
    EXPECT_EQ(Entry(deepest, "/Next") + Entry(deepest, "/First"), "");
}

TEST_F(PdfOutlines, TargetsLandOnThePlaceWhateverTheInputResolution) {
    for (const int res : {96, 192}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 1000, 800);
        e.SetInputXRes(res);
        e.SetInputYRes(res);
        e.BeginDoc();
        e.AddTOCItem(u"mid", -1, 1, 400); // native pixels: half way down the page
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        const std::vector<OutlineLine> lines = MutoolOutline(Path());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Target, "#page=1&zoom=nan,0,300") << "input resolution " << res;
    }
}

} // namespace
} // namespace pressglint::test
