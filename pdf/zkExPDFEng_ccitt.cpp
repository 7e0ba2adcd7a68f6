// CCITT fax images of the extended PDF engine: bitmaps coded by the fax encoder, and Group 4
// data passed through unchanged.

#include "pdf/zkExPDFEng.h"

#include "engine/zkImageItems.h"
#include "pdf/zkCCITT.h"

namespace pressglint {

std::unique_ptr<TMemoryStream> TzkExPDFEngine::GetBitmapAsCCITTStream(TBitmap& bitmap,
                                                                      TzkOutputImageFormat format) {
    // Every format other than ifCCITT3 is coded as Group 4.
    const TzkCCITTCoding coding = format == TzkOutputImageFormat::ifCCITT3
                                      ? TzkCCITTCoding::ccOneDimensional
                                      : TzkCCITTCoding::ccGroup4;
    return std::make_unique<TMemoryStream>(EncodeBitmapAsCCITT(bitmap, coding));
}

void TzkExPDFEngine::EncodeCCITTStream(TzkCCITTStream& item) {
    TMemoryStream working(item.Stream().Data());
    const std::string columns = std::to_string(item.ImageWidth());
    const std::string rows = std::to_string(item.ImageHeight());
    // The data is not decoded here, so these entries must describe it exactly. /K -1 declares
    // Group 4, which is why the filter is asked for with ifCCITT4. /EndOfBlock false tells the
    // decoder to stop after /Rows rows and not to expect an end marker, so the item's height has
    // to be right. /BlackIs1 is written only when true, since false is its default.
    const std::string entries = "/Width " + columns + "/Height " + rows + "/BitsPerComponent 1" +
                                GetImageFilter(TzkOutputImageFormat::ifCCITT4) +
                                "/ColorSpace/DeviceGray /DecodeParms [<</K -1 /Columns " + columns +
                                " /Rows " + rows + (item.BlackIs1() ? " /BlackIs1 true" : "") +
                                " /EndOfBlock false >>]";
    EncodeDirectStream(item, working, entries);
}

} // namespace pressglint
