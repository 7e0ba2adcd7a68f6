// TzkCustomPDFEngine: the document outline. The outline items are written from the sheet
// engine's outline list with an explicit work stack, so neither long sibling chains nor
// deep nesting use the call stack.
//
// Numbering and order: the items of one sibling chain get their numbers together, in list
// order; then, from the last sibling back to the first, each item's children are written
// (the same way), followed by the item itself. The first top-level item is therefore the
// last item object, and the root follows it.

#include "pdf/zkCstPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"

#include <string_view>

namespace pressglint {

namespace {

std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

/// One sibling chain on the work stack.
struct TOutlineChain {
    int ParentObj = 0;
    std::vector<int> Items; ///< indexes into the outline list, in list order
    std::vector<int> Objs;  ///< their object numbers
    int Cursor = 0;         ///< the item being completed, from the last one back
    bool ChildrenDone = false;
    int ChildFirst = 0, ChildLast = 0, ChildCount = 0;
};

} // namespace

void TzkCustomPDFEngine::WriteOutlines() {
    const TzkTOCItemList& items = FTOCItemList;
    const int count = static_cast<int>(items.size());
    if (count == 0) {
        return;
    }
    if (FDoc->FOutlines == 0) {
        FDoc->FOutlines = GetNewObjNo();
    }
    const int outlines = FDoc->FOutlines;

    // First child and next sibling of every item (index `count` stands for the root). An
    // item whose parent does not precede it is never reached.
    std::vector<int> firstChild(static_cast<std::size_t>(count) + 1, -1);
    std::vector<int> lastChild(static_cast<std::size_t>(count) + 1, -1);
    std::vector<int> nextSibling(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        const int parent = items[static_cast<std::size_t>(i)]->ParentNode;
        if (parent < -1 || parent >= i) {
            continue;
        }
        const auto slot = static_cast<std::size_t>(parent < 0 ? count : parent);
        if (lastChild[slot] < 0) {
            firstChild[slot] = i;
        } else {
            nextSibling[static_cast<std::size_t>(lastChild[slot])] = i;
        }
        lastChild[slot] = i;
    }

    const auto openChain = [&](int first, int parentObj) {
        TOutlineChain chain;
        chain.ParentObj = parentObj;
        for (int i = first; i >= 0; i = nextSibling[static_cast<std::size_t>(i)]) {
            chain.Items.push_back(i);
            chain.Objs.push_back(GetNewObjNo());
        }
        chain.Cursor = static_cast<int>(chain.Items.size()) - 1;
        return chain;
    };

    const int firstTop = firstChild[static_cast<std::size_t>(count)];
    if (firstTop < 0) {
        WriteObj("/Count 0\r\n", outlines, true); // no item can be reached
        return;
    }
    std::vector<TOutlineChain> stack;
    stack.push_back(openChain(firstTop, outlines));
    int rootFirst = 0, rootLast = 0, topCount = 0, visible = 0;
    while (!stack.empty()) {
        TOutlineChain& chain = stack.back();
        if (chain.Cursor < 0) {
            const int first = chain.Objs.front(), last = chain.Objs.back();
            const int n = static_cast<int>(chain.Objs.size());
            stack.pop_back();
            if (stack.empty()) {
                rootFirst = first;
                rootLast = last;
                topCount = n;
            } else {
                TOutlineChain& parent = stack.back();
                parent.ChildrenDone = true;
                parent.ChildFirst = first;
                parent.ChildLast = last;
                parent.ChildCount = n;
            }
            continue;
        }
        const auto at = static_cast<std::size_t>(chain.Cursor);
        const int index = chain.Items[at];
        const int objNo = chain.Objs[at];
        if (!chain.ChildrenDone && firstChild[static_cast<std::size_t>(index)] >= 0) {
            const int child = firstChild[static_cast<std::size_t>(index)];
            stack.push_back(openChain(child, objNo)); // `chain` is not used after this
            continue;
        }

        const TzkTOCItem& item = *items[static_cast<std::size_t>(index)];
        std::string body = "/Title <" + ToUnicodeHex(item.Title, objNo, 0) + ">";
        if (!item.URL.empty()) {
            body += "/A <</S /URI /URI<" +
                    GetHexOfStr(WritePDFString(std::string(Trimmed(item.URL)), objNo, 0)) + "> >>";
        } else if (const TzkPageInfo* page = PageInfo(item.PageNumber)) {
            // A destination is in the page's own space, without the content stream's scaling
            // by CPixelsPerInch / InputRes.
            const double x = GetNativeXPos(item.X) * CPixelsPerInch / InputXRes();
            const double y = GetNativeYPos(item.Y, item.PageNumber) * CPixelsPerInch / InputYRes();
            body += "/Dest [" + MakeObjRef(page->ObjNo) + " /XYZ " + NumToStr(x) + " " +
                    NumToStr(y) + " null]";
        }
        body += "/Parent " + MakeObjRef(chain.ParentObj);
        if (at > 0) {
            body += "/Prev " + MakeObjRef(chain.Objs[at - 1]);
        }
        if (at + 1 < chain.Objs.size()) {
            body += "/Next " + MakeObjRef(chain.Objs[at + 1]);
        }
        if (chain.ChildrenDone) {
            // Top-level items are open, deeper ones closed; either way the children are
            // counted, and the children of an open item are visible.
            const bool topLevel = item.ParentNode == -1;
            body += "/First " + MakeObjRef(chain.ChildFirst) + "/Last " +
                    MakeObjRef(chain.ChildLast) + "/Count " + (topLevel ? "" : "-") +
                    std::to_string(chain.ChildCount);
            if (topLevel) {
                visible += chain.ChildCount;
            }
        }
        WriteObj(body + "\r\n", objNo, true);
        --chain.Cursor;
        chain.ChildrenDone = false;
    }

    // The root counts every visible item: the top-level ones and the children of these.
    visible += topCount;
    WriteObj("/First " + MakeObjRef(rootFirst) + "/Last " + MakeObjRef(rootLast) + "/Count " +
                 std::to_string(visible) + "\r\n",
             outlines, true);
}

} // namespace pressglint
