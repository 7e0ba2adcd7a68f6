/*
 * Ties the outline list to the life of the document and leaves the rest of the work to the
 * document engine. FTOCItemList is the shared state: it is emptied as a document starts, filled
 * through AppendTOCItem by both AddTOCItem overloads, and emptied again when the document has
 * ended or is cancelled. Entries name their parent by position in that list, so a parent has to be
 * added before its children. CreatePreferences decides the class that the PlainSheetPreferences
 * accessors cast back to.
 */
#include "engine/zkCstPlnEng.h"

namespace pressglint {

void TzkPlainSheetPreferences::Assign(const TzkPreferences& source) {
    TzkPreferences::Assign(source);
    // The cast gives null for preferences of another class; FActiveHyperLinks then keeps its
    // present value.
    if (const auto* sheet = dynamic_cast<const TzkPlainSheetPreferences*>(&source)) {
        SetActiveHyperLinks(sheet->FActiveHyperLinks);
    }
}

TzkPlainSheetPreferences& TzkCustomPlainSheetEngine::PlainSheetPreferences() {
    // A reference cast throws std::bad_cast if a descendant's CreatePreferences makes something
    // not derived from TzkPlainSheetPreferences.
    return dynamic_cast<TzkPlainSheetPreferences&>(Preferences());
}

const TzkPlainSheetPreferences& TzkCustomPlainSheetEngine::PlainSheetPreferences() const {
    return dynamic_cast<const TzkPlainSheetPreferences&>(Preferences());
}

std::unique_ptr<TzkPreferences> TzkCustomPlainSheetEngine::CreatePreferences() const {
    return std::make_unique<TzkPlainSheetPreferences>();
}

void TzkCustomPlainSheetEngine::BeginDoc() {
    if (IsDocumentStarted()) {
        return; // the started document keeps its outline
    }
    FTOCItemList.clear();
    TzkCustomDocumentEngine::BeginDoc();
}

void TzkCustomPlainSheetEngine::EndDoc() {
    TzkCustomDocumentEngine::EndDoc();
    // Checked after the base call, so the entries still exist while the document is being ended,
    // and they stay if it is still started afterwards.
    if (!IsDocumentStarted()) {
        FTOCItemList.clear();
    }
}

void TzkCustomPlainSheetEngine::CancelOutput() {
    FTOCItemList.clear();
    TzkCustomDocumentEngine::CancelOutput();
}

int TzkCustomPlainSheetEngine::AppendTOCItem(std::unique_ptr<TzkTOCItem> item) {
    // The parent must already be in the list, which rules out an entry being its own ancestor.
    // With 3 entries, -1 to 2 are accepted and the new entry gets index 3. `item` must not be
    // null.
    if (!IsDocumentStarted() || item->ParentNode < -1 ||
        item->ParentNode >= static_cast<int>(FTOCItemList.size())) {
        return -1;
    }
    FTOCItemList.push_back(std::move(item));
    return static_cast<int>(FTOCItemList.size()) - 1;
}

int TzkCustomPlainSheetEngine::AddTOCItem(const std::u16string& title, int parentNode,
                                          int pageNumber, double top) {
    // The page must exist when the entry is added: with 3 pages, 0 and 4 are refused.
    if (pageNumber < 1 || pageNumber > PageCount()) {
        return -1;
    }
    auto item = std::make_unique<TzkTOCItem>();
    item->Title = title;
    item->ParentNode = parentNode;
    item->PageNumber = pageNumber;
    item->Y = top;
    return AppendTOCItem(std::move(item));
}

int TzkCustomPlainSheetEngine::AddTOCItem(const std::u16string& title, int parentNode,
                                          const std::string& url) {
    // PageNumber keeps its default 0, so no page check is needed here.
    auto item = std::make_unique<TzkTOCItem>();
    item->Title = title;
    item->ParentNode = parentNode;
    item->URL = url;
    return AppendTOCItem(std::move(item));
}

// --- text calls: forwarded unchanged ------------------------------------------------------------

void TzkCustomPlainSheetEngine::TextOut(double x, double y, const std::u16string& text) {
    TzkCustomDocumentEngine::TextOut(x, y, text);
}

double TzkCustomPlainSheetEngine::TextOut(const std::u16string& text) {
    return TzkCustomDocumentEngine::TextOut(text);
}

void TzkCustomPlainSheetEngine::TextBox(const TzkRect& textRect, const std::u16string& text,
                                        TzkHAlignment hAlignment, TzkVAlignment vAlignment) {
    TzkCustomDocumentEngine::TextBox(textRect, text, hAlignment, vAlignment);
}

void TzkCustomPlainSheetEngine::TextRect(const TzkRect& rect, double x, double y,
                                         const std::u16string& text) {
    TzkCustomDocumentEngine::TextRect(rect, x, y, text);
}

void TzkCustomPlainSheetEngine::HTMLTextOut(double x, double y, const std::u16string& htmlStr) {
    TzkCustomDocumentEngine::HTMLTextOut(x, y, htmlStr);
}

void TzkCustomPlainSheetEngine::SetTextRotation(std::int32_t angle) {
    TzkCustomDocumentEngine::SetTextRotation(angle);
}

void TzkCustomPlainSheetEngine::BeginPara() {
    TzkCustomDocumentEngine::BeginPara();
}

void TzkCustomPlainSheetEngine::EndPara() {
    TzkCustomDocumentEngine::EndPara();
}

} // namespace pressglint
