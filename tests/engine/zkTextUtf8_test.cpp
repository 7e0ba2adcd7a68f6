// The UTF-8 forms of the text calls: each records what its UTF-16 form records, and bytes that
// are not UTF-8 raise EInvalidUtf8 naming the call before anything is recorded.
#include "RecordingEngine.h"

#include "platform/text/Unicode.h"
#include "support/Utf8Checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

/// Latin with accents, Chinese and a character beyond U+FFFF, in both forms.
constexpr char CUtf8[] = "Gr\xC3\xBC\xC3\x9F"
                         "e \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
constexpr char16_t CUtf16[] = u"Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600";

/// A text call of the engine, given its text in either form.
struct TextCallCase {
    const char* Name;
    std::function<void(RecordingEngine&, const std::u16string&)> Wide;
    std::function<void(RecordingEngine&, std::string_view)> Utf8;
};

const TzkRect CBox{10, 10, 200, 120};

const std::vector<TextCallCase>& TextCallCases() {
    static const std::vector<TextCallCase> cases = {
        {"TextOut", [](auto& e, const auto& t) { e.TextOut(10, 20, t); },
         [](auto& e, auto t) { e.TextOut(10, 20, t); }},
        {"TextOutV", [](auto& e, const auto& t) { e.TextOutV(10, 20, t, true); },
         [](auto& e, auto t) { e.TextOutV(10, 20, t, true); }},
        {"TextRect", [](auto& e, const auto& t) { e.TextRect(CBox, 5, 15, t); },
         [](auto& e, auto t) { e.TextRect(CBox, 5, 15, t); }},
        {"TextBox",
         [](auto& e, const auto& t) {
             e.TextBox(CBox, t, TzkHAlignment::haCenter, TzkVAlignment::vaCenter);
         },
         [](auto& e, auto t) {
             e.TextBox(CBox, t, TzkHAlignment::haCenter, TzkVAlignment::vaCenter);
         }},
        {"HTMLTextOut", [](auto& e, const auto& t) { e.HTMLTextOut(10, 20, u"<B>x</B>" + t); },
         [](auto& e, auto t) { e.HTMLTextOut(10, 20, "<B>x</B>" + std::string(t)); }},
        {"TextOut",
         [](auto& e, const auto& t) {
             e.BeginPara();
             e.TextOut(t);
             e.EndPara();
         },
         [](auto& e, auto t) {
             e.BeginPara();
             e.TextOut(t);
             e.EndPara();
         }},
        {"TextOut",
         [](auto& e, const auto& t) {
             e.BeginTable(0, 0, 2);
             e.NewRow(30);
             e.TextOut(1, t);
             e.EndTable();
         },
         [](auto& e, auto t) {
             e.BeginTable(0, 0, 2);
             e.NewRow(30);
             e.TextOut(1, t);
             e.EndTable();
         }},
    };
    return cases;
}

class TextUtf8Test : public EngineTest {
protected:
    /// What an engine records for `call` inside a document: its log and its text items.
    std::pair<std::vector<std::string>, std::vector<std::string>>
    Recorded(const std::function<void(RecordingEngine&)>& call) {
        RecordingEngine e;
        UsePixelPage(e, Dir.File("doc"));
        e.TableSettings().SetColumnWidth(100);
        e.BeginDoc();
        call(e);
        e.EndDoc();
        std::vector<std::string> texts;
        for (const TextCall& t : e.Texts) {
            texts.push_back(Utf16ToUtf8(t.Text) + " @" + std::to_string(t.X) + "," +
                            std::to_string(t.Y) + (t.IsClipRect ? " clipped" : ""));
        }
        return {e.Log, texts};
    }
};

TEST_F(TextUtf8Test, EachUtf8CallRecordsWhatItsUtf16CallRecords) {
    for (const TextCallCase& c : TextCallCases()) {
        SCOPED_TRACE(c.Name);
        const auto wide = Recorded([&](RecordingEngine& e) { c.Wide(e, CUtf16); });
        const auto utf8 = Recorded([&](RecordingEngine& e) { c.Utf8(e, CUtf8); });
        EXPECT_FALSE(wide.second.empty());
        EXPECT_EQ(utf8, wide);
    }
}

TEST_F(TextUtf8Test, LiteralsAndStringsOfBothFormsChooseTheirOverload) {
    const auto wide = Recorded([](RecordingEngine& e) {
        e.TextOut(1, 2, u"abc");
        e.TextOut(1, 2, std::u16string(u"d"));
    });
    const auto utf8 = Recorded([](RecordingEngine& e) {
        e.TextOut(1, 2, "abc");
        e.TextOut(1, 2, std::string("d"));
    });
    EXPECT_EQ(utf8, wide);
}

TEST_F(TextUtf8Test, BytesThatAreNotUtf8RaiseAnErrorNamingTheCallAndRecordNothing) {
    const struct {
        const char* Name;
        std::string Bytes;
    } inputs[] = {
        {"overlong slash", "a\xC0\xAF"},
        {"encoded surrogate", "a\xED\xA0\x80"},
        {"truncated sequence", "a\xE4\xB8"},
        {"stray continuation byte", "\x80"},
    };
    for (const TextCallCase& c : TextCallCases()) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(c.Name) + ", " + input.Name);
            std::string message;
            const auto recorded = Recorded([&](RecordingEngine& e) {
                try {
                    c.Utf8(e, input.Bytes);
                } catch (const EInvalidUtf8& error) {
                    message = error.Message();
                    EXPECT_EQ(error.ClassName(), "EInvalidUtf8");
                }
            });
            EXPECT_NE(message.find(c.Name), std::string::npos) << message;
            EXPECT_NE(message.find("not valid UTF-8"), std::string::npos) << message;
            EXPECT_TRUE(recorded.second.empty());
        }
    }
}

TEST(TextUtf8Settings, DocumentInformationAndColumnTitlesTakeUtf8) {
    TzkDocInfo info;
    const std::vector<TUtf8Setter> setters = {
        {"TzkDocInfo::SetTitle", [&](auto v) { info.SetTitle(v); }},
        {"TzkDocInfo::SetAuthor", [&](auto v) { info.SetAuthor(v); }},
        {"TzkDocInfo::SetSubject", [&](auto v) { info.SetSubject(v); }},
        {"TzkDocInfo::SetKeywords", [&](auto v) { info.SetKeywords(v); }},
        {"TzkDocInfo::SetCreator", [&](auto v) { info.SetCreator(v); }},
    };
    for (const auto& setter : setters) {
        setter.second(CUtf8);
    }
    ExpectEachRaisesInvalidUtf8(setters, {"\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8"});
    // The bad bytes left the values as they were.
    for (const auto* value :
         {&info.Title(), &info.Author(), &info.Subject(), &info.Keywords(), &info.Creator()}) {
        EXPECT_EQ(*value, CUtf16);
    }
    TzkColumn column;
    column.SetTitle(CUtf8);
    EXPECT_EQ(column.Title(), CUtf16);
    EXPECT_THROW(column.SetTitle("\xE4\xB8"), EInvalidUtf8);
    EXPECT_EQ(column.Title(), CUtf16);
}

} // namespace
} // namespace pressglint::test
