#pragma once
/// \file
/// The state TzkExPDFEngine adds to the document being written: annotations, form fields
/// with their fonts, page actions, custom metadata and the numbers of the document-level
/// objects. Internal to the writer: the engine owns one TzkExPDFDocumentState and gives it a
/// fresh value when a document starts and when it ends, as the core engine does with
/// TzkPDFDocumentState (zkCstPDFEng_state.h).

#include "pdf/zkExPDFEng.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace pressglint {

struct TzkExPDFDocumentState {
    TzkPDFAnnotList FAnnotList;
    TzkPDFFormFieldList FPDFFormFields;
    /// The fonts of the form fields (resource /Fn of the form is entry n).
    std::vector<std::unique_ptr<TzkPDFFont>> FFormFonts;
    /// Composite fonts of the document's font table that a /DA names (fields and free-text
    /// annotations with text beyond Windows-1252): listed in the form's /DR as /DFn.
    std::set<int> FDRFonts;
    /// The document fonts (resource /Fn) that the lines of the appearance being made use;
    /// taken by WriteAppearance.
    std::set<int> FAppearanceFonts;
    /// The standard font ZapfDingbats (/ZaDb) of check marks and radio dots; 0 until used.
    int FZapfDingbatsObj = 0;
    /// (page number, its open and close actions), one entry a page.
    std::vector<std::pair<int, std::unique_ptr<TzkPageEventAction>>> FPageEventActionList;
    TzkPDFCustomDocInfoList FCstDocInfoList;
    /// Object numbers of the metadata stream, the document actions and the interactive form
    /// dictionary; 0 until Finish gives them.
    int FCstDocInfo = 0;
    int FDocEventJS = 0;
    int FAcroForms = 0;
};

} // namespace pressglint
