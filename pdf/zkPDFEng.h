#pragma once
/// \file
/// TzkPDFEngine: the PDF engine applications create.

#include "pdf/zkExPDFEng.h"

namespace pressglint {

/// The PDF output engine. Set FileName (or OutputToUserStream and UserStream), the page
/// settings and the preferences, then BeginDoc, draw, NewPage, ..., EndDoc.
class TzkPDFEngine : public TzkExPDFEngine {
public:
    TzkPDFEngine() = default;
};

} // namespace pressglint
