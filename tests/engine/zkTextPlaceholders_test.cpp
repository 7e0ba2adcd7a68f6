// Placeholders (page information, dates in the user's locale, document information, user
// variables), hyperlink detection and right-to-left reordering.
#include "RecordingEngine.h"

#include "platform/os/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

/// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (FOld) {
            ::setenv(FName, FOld->c_str(), 1);
        } else {
            ::unsetenv(FName);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

class PlaceholderTest : public ::testing::Test {
protected:
    void SetUp() override { e.Preferences().SetShowSetupDialog(false); }
    void TearDown() override { SetClock({}); }
    RecordingEngine e;
};

TEST_F(PlaceholderTest, DatesAndTimesInTheUsersLocale) {
    const ScopedEnv tz("TZ", "UTC0");
    struct tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 2;
    when.tm_hour = 15;
    when.tm_min = 4;
    when.tm_sec = 5;
    const std::time_t t = ::timegm(&when);
    SetClock([t] { return t; });
    const std::u16string text = u"<%ShortDate%>|<%ShortTime%>|<%LongDate%>|<%longtime%>";
    struct Case {
        const char* Locale;
        std::u16string Expected;
    };
    for (const Case& c :
         {Case{"C", u"1/2/2026|3:04 PM|Friday, January 2, 2026|3:04:05 PM"},
          Case{"POSIX", u"1/2/2026|3:04 PM|Friday, January 2, 2026|3:04:05 PM"},
          Case{"en_US.UTF-8", u"1/2/2026|3:04 PM|Friday, January 2, 2026|3:04:05 PM"},
          Case{"de_DE.UTF-8", u"2.1.2026|15:04|Freitag, 2. Januar 2026|15:04:05"}}) {
        const ScopedEnv all("LC_ALL", c.Locale);
        EXPECT_EQ(e.ReplacePlaceHolders(text, false), c.Expected) << c.Locale;
    }
}

TEST_F(PlaceholderTest, PageAndDocumentInformation) {
    e.DocInfo().SetAuthor(u"Ann");
    e.DocInfo().SetCreator(u"Tool");
    e.DocInfo().SetSubject(u"Sub");
    e.DocInfo().SetTitle(u"T");
    EXPECT_EQ(
        e.ReplacePlaceHolders(u"<%AUTHOR%>,<%Creator%>,<%subject%>,<%Title%>,<%Title%>", false),
        u"Ann,Tool,Sub,T,T");
    EXPECT_EQ(e.ReplacePlaceHolders(u"<%pg#%> <%PGCNT%>", false), u"<%pg#%> <%PGCNT%>");
    EXPECT_EQ(e.ReplacePageInfo(u"<%pg#%>/<%PgCnt%>"), u"0/0");
    e.Preferences().SetCalculateVariables(false);
    EXPECT_EQ(e.ReplacePlaceHolders(u"<%Author%> <%Pg#%>", true), u"<%Author%> <%Pg#%>");
    EXPECT_EQ(e.ReplacePlaceHolders(u"", true), u"");
}

TEST_F(PlaceholderTest, UserVariables) {
    std::vector<std::u16string> asked;
    e.OnCalcVariables = [&](TzkCustomDocumentEngine&, const std::u16string& name,
                            std::u16string& value) {
        asked.push_back(name);
        EXPECT_TRUE(value.empty());
        if (name == u"self") {
            value = u"<%self%>!"; // its own placeholder: replaced once, never again
        } else if (name != u"none") {
            value = u"[" + name + u"]";
        }
    };
    struct Case {
        std::u16string Text, Expected;
        std::vector<std::u16string> Asked;
    };
    const std::vector<Case> cases = {
        {u"a <%x%> b <%x%>", u"a [x] b [x]", {u"x"}},
        {u"<%Pg#%><%pgcnt%><%y%>", u"<%Pg#%><%pgcnt%>[y]", {u"y"}},
        {u"<%%> <%z%>", u"<%%> [z]", {u"z"}},
        {u"<%a <%b%>", u"<%a [b]", {u"b"}},
        {u"<%open", u"<%open", {}},
        {u"<%self%> <%self%>", u"<%self%>! <%self%>!", {u"self"}},
        {u"x<%none%>y", u"xy", {u"none"}},
    };
    for (const Case& c : cases) {
        asked.clear();
        EXPECT_EQ(e.ReplacePlaceHolders(c.Text, false), c.Expected)
            << std::string(c.Text.begin(), c.Text.end());
        EXPECT_EQ(asked, c.Asked);
    }
}

struct LinkCase {
    std::u16string Text;
    int Start;
    std::u16string Link;
    int LinkStart; ///< startPos afterwards (unchanged when there is no link)
};

TEST(HyperLinks, TableOfCases) {
    RecordingEngine e;
    const std::vector<LinkCase> cases = {
        {u"see www.example.com, now", 0, u"www.example.com", 4},
        {u"see WWW.Example.COM/a?b=1&c=2 now", 0, u"WWW.Example.COM/a?b=1&c=2", 4},
        {u"mail john.doe@example.org today", 0, u"john.doe@example.org", 5},
        {u"a@b has no dot", 0, u"", 0},
        {u"x@y then www.a.com", 0, u"www.a.com", 9},
        {u"http://x.org and www.y.com", 0, u"http://x.org", 0},
        {u"www.y.com then http://x.org", 0, u"www.y.com", 0},
        {u"get ftp://files.net/pub", 0, u"ftp://files.net/pub", 4},
        {u"open c:\\dir\\my file.txt please", 0, u"c:\\dir\\my file.txt", 5},
        {u"open c:\\dir\\nodot please", 0, u"", 0},
        {u"no link here", 0, u"", 0},
        {u"www.a.com and www.b.com", 9, u"www.b.com", 14},
        {u"www.a.com", -50, u"www.a.com", 0},
        {u"www.a.com", 9, u"", 9},
        {u"www.a.com", 1000000, u"", 1000000},
        {u"", 0, u"", 0},
        {u"@", 0, u"", 0},
        {u":\\", 0, u"", 0},
        // Every scheme is found as "www." is, its text kept as written.
        {u"see https://example.org/a today", 0, u"https://example.org/a", 4},
        {u"HTTPS://Example.org/A?x=1#top now", 0, u"HTTPS://Example.org/A?x=1#top", 0},
        {u"see http://x.org, then", 0, u"http://x.org", 4},
        {u"write to mailto:me@x.org now", 0, u"mailto:me@x.org", 9},
        {u"https://u@host.org/x then me@y.org", 0, u"https://u@host.org/x", 0},
        {u"me@y.org then https://x.org", 0, u"me@y.org", 0},
        {u"\u8bf7\u8bbf\u95eehttps://example.org\u4e86\u89e3", 0, u"https://example.org", 3},
        // What closes the sentence is not part of the link.
        {u"See https://example.org/a.", 0, u"https://example.org/a", 4},
        {u"(see https://example.org/a)", 0, u"https://example.org/a", 5},
        {u"https://en.example.org/wiki/Foo_(bar) ok", 0, u"https://en.example.org/wiki/Foo_(bar)",
         0},
        {u"[www.a.com/x]", 0, u"www.a.com/x", 1},
        {u"(see (www.a.com/b_(c)).)", 0, u"www.a.com/b_(c)", 6},
        {u"'https://x.org/a.b'; next", 0, u"https://x.org/a.b", 1},
        {u"<https://x.org/?q=1&r=2>", 0, u"https://x.org/?q=1&r=2", 1},
        {u"Visit www.a.com!", 0, u"www.a.com", 6},
        {u"ftp://a.b/c;d?", 0, u"ftp://a.b/c;d", 0},
        {u"mail me@x.org.", 0, u"me@x.org", 5},
        {u"open c:\\d\\e.txt.", 0, u"c:\\d\\e.txt", 5},
        // A scheme or "www." with nothing after it is no link; a later one may be.
        {u"see https:// or www. or http://.", 0, u"", 0},
        {u"https:// then https://x.org", 0, u"https://x.org", 14},
        // A mail address needs a local part and a dot inside its domain.
        {u"me+tag@x.org", 0, u"me+tag@x.org", 0},
        {u"@x.org", 0, u"", 0},
        {u"x@y. then", 0, u"", 0},
        {u"a@b and c@d.org", 0, u"c@d.org", 8},
        {u"ab.www.me@x.org", 0, u"ab.www.me@x.org", 0},
    };
    for (const LinkCase& c : cases) {
        int start = c.Start;
        EXPECT_EQ(e.GetHyperLinkText(c.Text, start), c.Link)
            << std::string(c.Text.begin(), c.Text.end());
        EXPECT_EQ(start, c.LinkStart) << std::string(c.Text.begin(), c.Text.end());
    }
    // Every start position of a text is safe, and a scan finds every link in order.
    const std::u16string text =
        u"x www.a.com y me@b.org (https://c.org/d). mailto:f@g.org, z c:\\d\\e.txt";
    std::vector<std::u16string> found;
    for (int start = -2; start <= static_cast<int>(text.size()) + 2; ++start) {
        int s = start;
        e.GetHyperLinkText(text, s);
    }
    for (int s = 0;;) {
        const std::u16string link = e.GetHyperLinkText(text, s);
        if (link.empty()) {
            break;
        }
        found.push_back(link);
        s += static_cast<int>(link.size());
    }
    EXPECT_EQ(found, (std::vector<std::u16string>{u"www.a.com", u"me@b.org", u"https://c.org/d",
                                                  u"mailto:f@g.org", u"c:\\d\\e.txt"}));
}

TEST(RightToLeft, TableOfCases) {
    RecordingEngine e;
    struct Case {
        const char* Name;
        std::u16string Text, Visual;
    };
    const std::vector<Case> cases = {
        {"left to right only", u"abc (1) def.", u"abc (1) def."},
        {"Hebrew letters reversed", u"\u05D0\u05D1\u05D2", u"\u05D2\u05D1\u05D0"},
        {"a number keeps its order", u"\u05D0\u05D1 123", u"123 \u05D1\u05D0"},
        {"brackets mirrored", u"(\u05D0)", u"(\u05D0)"},
        {"Latin inside Hebrew", u"\u05D0\u05D1 abc \u05D2\u05D3", u"\u05D3\u05D2 abc \u05D1\u05D0"},
        {"signs stay with the number", u"$12.50 \u05D0", u"\u05D0 $12.50"},
        {"percent after a number", u"\u05D0 50%", u"50% \u05D0"},
        {"Arabic", u"\u0627\u0644\u0633", u"\u0633\u0644\u0627"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(e.R2LString(c.Text), c.Visual) << c.Name;
    }
}

} // namespace
} // namespace pressglint::test
