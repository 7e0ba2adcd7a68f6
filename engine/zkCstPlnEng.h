#pragma once
/// \file
/// TzkCustomPlainSheetEngine: the base of the sheet output engines (the PDF engine among
/// them). It passes every drawing and lifecycle call to the document engine unchanged and
/// chooses TzkPlainSheetPreferences as its preferences. It also keeps the document's
/// outline entries (AddTOCItem), which an output engine writes when it finishes.

#include "engine/zkCstDocEng.h"

#include <memory>
#include <string>
#include <vector>

namespace pressglint {

/// Preferences of the sheet engines: adds ActiveHyperLinks (default true).
class TzkPlainSheetPreferences : public TzkPreferences {
public:
    /// Copies the common preferences, and ActiveHyperLinks when `source` is a sheet
    /// engine's preferences too.
    void Assign(const TzkPreferences& source) override;

    /// Hyperlinks in text output become active links.
    bool ActiveHyperLinks() const { return FActiveHyperLinks; }
    void SetActiveHyperLinks(bool v) { FActiveHyperLinks = v; }

private:
    bool FActiveHyperLinks = true;
};

/// One outline entry (bookmark).
struct TzkTOCItem {
    /// Text shown in the outline.
    std::u16string Title;
    /// Target page (from 1); 0 for an entry that opens a URL.
    int PageNumber = 0;
    /// Index of the parent entry in the outline list; -1 for a top-level entry.
    int ParentNode = -1;
    /// Target position on the page, native units (X is left 0 by AddTOCItem).
    double X = 0;
    double Y = 0;
    /// When not empty, the entry opens this address instead of going to a page.
    std::string URL;
};

/// The outline entries in insertion order; an entry's index is its position. A parent
/// always precedes its children.
using TzkTOCItemList = std::vector<std::unique_ptr<TzkTOCItem>>;

class TzkCustomPlainSheetEngine : public TzkCustomDocumentEngine {
public:
    TzkCustomPlainSheetEngine() = default;

    /// Starts the document with an empty outline list (a call while a document is started
    /// does nothing and keeps the outline).
    void BeginDoc() override;
    /// Ends the document; the outline entries are dropped afterwards.
    void EndDoc() override;
    /// The abandoned document's outline entries are dropped too.
    void CancelOutput() override;

    // The text calls go to the document engine unchanged.
    using TzkCustomDocumentEngine::HTMLTextOut;
    using TzkCustomDocumentEngine::TextBox;
    using TzkCustomDocumentEngine::TextOut;
    using TzkCustomDocumentEngine::TextRect;
    void TextOut(double x, double y, const std::u16string& text) override;
    double TextOut(const std::u16string& text) override;
    void TextBox(const TzkRect& textRect, const std::u16string& text, TzkHAlignment hAlignment,
                 TzkVAlignment vAlignment) override;
    void TextRect(const TzkRect& rect, double x, double y, const std::u16string& text) override;
    void HTMLTextOut(double x, double y, const std::u16string& htmlStr) override;
    void SetTextRotation(std::int32_t angle) override;
    void BeginPara() override;
    void EndPara() override;

    /// Adds an outline entry that goes to page `pageNumber` at the vertical position `top`
    /// (native units). Returns its index, or -1 (nothing added) unless a document is
    /// started, -1 <= parentNode < the number of entries and 1 <= pageNumber <= PageCount.
    virtual int AddTOCItem(const std::u16string& title, int parentNode, int pageNumber, double top);
    /// Adds an outline entry that opens `url`. Returns its index, or -1 (nothing added)
    /// unless a document is started and -1 <= parentNode < the number of entries.
    virtual int AddTOCItem(const std::u16string& title, int parentNode, const std::string& url);

    /// The outline entries of the current document.
    const TzkTOCItemList& TOCItemList() const { return FTOCItemList; }

    /// Preferences() as the sheet engines' class.
    TzkPlainSheetPreferences& PlainSheetPreferences();
    const TzkPlainSheetPreferences& PlainSheetPreferences() const;

protected:
    /// Makes a TzkPlainSheetPreferences; a descendant returns a descendant of it.
    std::unique_ptr<TzkPreferences> CreatePreferences() const override;

    /// The outline entries; made empty by BeginDoc, emptied after EndDoc.
    TzkTOCItemList FTOCItemList;

private:
    int AppendTOCItem(std::unique_ptr<TzkTOCItem> item);
};

} // namespace pressglint
