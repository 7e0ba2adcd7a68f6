// TzkCustomDocumentEngine::ProcessMetafile: the page surface turned into items.
#include "engine/zkCstDocEng.h"

namespace pressglint {

void TzkCustomDocumentEngine::ProcessMetafile(const TMetafile& metafile, double, double) {
    if (metafile.Empty()) {
        return; // nothing was drawn
    }
    // Recorded drawing cannot be translated into items yet; refuse it rather than drop it.
    throw EInvalidGraphicOperation("Metafile content cannot be translated into page items");
}

} // namespace pressglint
