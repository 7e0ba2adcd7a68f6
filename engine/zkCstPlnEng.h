#pragma once
/// \file
/// TzkCustomPlainSheetEngine: the base of the sheet output engines (the PDF engine among
/// them). It passes every drawing and lifecycle call to the document engine unchanged and
/// chooses TzkPlainSheetPreferences as its preferences.

#include "engine/zkCstDocEng.h"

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

class TzkCustomPlainSheetEngine : public TzkCustomDocumentEngine {
public:
    TzkCustomPlainSheetEngine() = default;

    /// Preferences() as the sheet engines' class.
    TzkPlainSheetPreferences& PlainSheetPreferences();
    const TzkPlainSheetPreferences& PlainSheetPreferences() const;

protected:
    /// Makes a TzkPlainSheetPreferences; a descendant returns a descendant of it.
    std::unique_ptr<TzkPreferences> CreatePreferences() const override;
};

} // namespace pressglint
