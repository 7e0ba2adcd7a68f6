#pragma once
/// \file
/// The document engine's flow state, for the engine's own sources: where flowing content
/// goes next, the paragraph being flowed and the table being laid out. The engine owns one
/// TzkFlowState (TzkCustomDocumentEngine::FFlow); a document begins and ends with a fresh
/// value, so nothing of a paragraph or table left open reaches the next document.

#include "engine/zkCstDocEng.h"
#include "engine/zkTableItems.h"
#include "engine/zkTextItems.h"

#include <memory>
#include <vector>

namespace pressglint {

/// The open paragraph (BeginPara .. EndPara). EndPara takes it and leaves a fresh one.
struct TzkParagraphFlow {
    bool FIsParaStarted = false;
    /// The item that goes on the page the paragraph began on.
    std::unique_ptr<TzkParagraphItem> FParaItem;
    /// The items that continue it, one for each later page, made as its lines overflow; the
    /// last one takes the text that follows.
    std::vector<std::unique_ptr<TzkParagraphItem>> FContParaItems;
};

/// The open table (BeginTable .. EndTable). Its item is shared with the slot items of the
/// pages it covers so far; how far its rows are placed is kept in the item.
struct TzkTableFlow {
    bool FIsTableStarted = false;
    std::shared_ptr<TzkTableItem> FTableItem;
    /// The open table's item, or nullptr.
    TzkTableItem* Open() const { return FIsTableStarted ? FTableItem.get() : nullptr; }
};

/// Flow state of one document.
struct TzkFlowState {
    /// Vertical position of the next flowing content below the band top (native units): the
    /// page or band being left stores it, the one entered gives it back.
    double FCurrentOffsetY = 0;
    TzkParagraphFlow Paragraph;
    TzkTableFlow Table;
    /// The number of tables closed in this document, less one.
    int FTablenumber = -1;
};

} // namespace pressglint
