#include "platform/text/LineBreaking.h"

#include "platform/Narrow.h"
#include "platform/text/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <memory>

namespace pressglint {

namespace {

bool NeedsAnalysis(UChar32 c) {
    const auto lineBreak = static_cast<ULineBreak>(u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
    if (lineBreak == U_LB_COMPLEX_CONTEXT || lineBreak == U_LB_CONDITIONAL_JAPANESE_STARTER) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_YI:
        return true;
    default:
        return false;
    }
}

/// The line-break iterator of this thread, made at its first use; nullptr when ICU has none.
icu::BreakIterator* LineIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

} // namespace

bool NeedsLineBreakAnalysis(std::u16string_view text) {
    // Below the Thai block every script separates its words with spaces.
    return AnyCodePoint(
        text, [](char32_t c) { return c >= 0x0E00 && NeedsAnalysis(static_cast<UChar32>(c)); });
}

std::vector<std::size_t> LineBreakOpportunities(std::u16string_view text) {
    std::vector<std::size_t> result;
    icu::BreakIterator* iterator = LineIterator();
    if (iterator == nullptr || text.empty()) {
        return result;
    }
    // The iterator reads the text in place (an alias); it is let go before returning.
    const icu::UnicodeString alias(false, text.data(), narrow<int32_t>(text.size()));
    iterator->setText(alias);
    for (int32_t at = iterator->following(0);
         at != icu::BreakIterator::DONE && static_cast<std::size_t>(at) < text.size();
         at = iterator->next()) {
        result.push_back(static_cast<std::size_t>(at));
    }
    iterator->setText(icu::UnicodeString());
    return result;
}

TTextDirection FirstStrongDirection(std::u16string_view text) {
    switch (ubidi_getBaseDirection(text.data(), narrow<int32_t>(text.size()))) {
    case UBIDI_RTL:
        return TTextDirection::tdRightToLeft;
    case UBIDI_LTR:
        return TTextDirection::tdLeftToRight;
    default:
        return TTextDirection::tdNeutral;
    }
}

} // namespace pressglint
