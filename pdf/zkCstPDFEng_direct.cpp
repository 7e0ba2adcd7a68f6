// Direct images of the PDF engine: data the caller encoded (samples, Flate data with PNG
// prediction, JPEG or Group 4 data) described by a TzkDirectImage, with the colour spaces a
// converter needs: device gray, RGB and CMYK, ICC profiles and palettes.

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkCstPDFEng_state.h"

#include "engine/zkImageItems.h"
#include "pdf/zkPDFColor.h"
#include "pdf/zkPDFImages.h"
#include "pdf/zkPDFObjWriter.h"
#include "pdf/zkPDFUtils.h"

#include <string>

namespace pressglint {

namespace {

std::string DeviceSpace(TzkDirectColorSpace space) {
    switch (space) {
    case TzkDirectColorSpace::dcGray:
        return "/DeviceGray";
    case TzkDirectColorSpace::dcCMYK:
        return "/DeviceCMYK";
    default:
        return "/DeviceRGB";
    }
}

} // namespace

void TzkCustomPDFEngine::EncodeDirectImage(TzkDirectImageItem& item) {
    if (!ItemsToRender().Contains(TzkItemsToRenderKind::irImage) || item.IndexNo() < 0) {
        return;
    }
    const TzkDirectImage& image = item.Image();
    // PDF/A-1 takes ICC profiles of version 2 and 3 alone (ISO 19005-1, 6.2.3.2): a later
    // one is written again as version 2.
    std::vector<std::uint8_t> icc = image.IccProfile;
    if (IsArchival() && IccMajorVersion(icc) >= 4) {
        icc = IccProfileAsVersion2(icc);
    }
    const bool profiled = !icc.empty() && IccProfileComponents(icc) == image.Components();
    if (!profiled && image.ColorSpace == TzkDirectColorSpace::dcCMYK &&
        ImageVariants(item.IndexNo()).empty()) {
        RefuseInArchival("device CMYK samples under the sRGB output intent",
                         "6.2.3.3: device colour only of the output intent's space");
    }
    std::string space;
    if (!ImageVariants(item.IndexNo()).empty()) {
        // Written already; EncodeDirectStream only places it.
    } else if (profiled) {
        // One stream for each profile, shared by every image of the same profile bytes (a
        // scan carries its profile in every frame), Flate-compressed whatever the setting for
        // other streams: profiles are mostly tables of smooth curves.
        int& objNo = FDoc->FIccProfiles[icc];
        if (objNo == 0) {
            objNo = GetNewObjNo();
            TMemoryStream profile(icc), compressed;
            const std::int64_t size =
                CompressStream(profile, compressed, true, TzkCompressionLevel::clMaxCompress);
            AddImageObject(objNo,
                           MakeObjHead(objNo) + "\r\n<< /N " + std::to_string(image.Components()) +
                               " /Alternate " + DeviceSpace(image.ColorSpace) +
                               " /Filter /FlateDecode /Length " +
                               std::to_string(StreamLength(size)) + " >>\r\nstream\r\n",
                           compressed);
        }
        space = "[/ICCBased " + MakeObjRef(objNo) + "]";
    } else {
        space = DeviceSpace(image.ColorSpace);
    }
    if (!space.empty() && !image.Palette.empty()) {
        // The palette as a stream of its own: a string in the dictionary would need the
        // object's key when the file is encrypted, a stream gets it through WritePDFStream.
        const int objNo = GetNewObjNo();
        TMemoryStream lookup(image.Palette);
        AddImageObject(objNo,
                       MakeObjHead(objNo) + "\r\n<< /Length " +
                           std::to_string(StreamLength(lookup.Size())) + " >>\r\nstream\r\n",
                       lookup);
        const std::size_t entries =
            image.Palette.size() / static_cast<std::size_t>(image.Components());
        space = "[/Indexed " + space + " " + std::to_string(entries - 1) + " " + MakeObjRef(objNo) +
                "]";
    }
    const std::string columns = std::to_string(image.Width);
    std::string entries = "/Width " + columns + "/Height " + std::to_string(image.Height) +
                          "/BitsPerComponent " + std::to_string(image.BitsPerComponent) +
                          "/ColorSpace " + space;
    if (image.InvertedComponents) {
        entries += "/Decode [";
        for (int i = 0; i < image.Components(); ++i) {
            entries += i == 0 ? "1 0" : " 1 0";
        }
        entries += "]";
    }
    switch (image.Filter) {
    case TzkDirectFilter::dfNone:
        break;
    case TzkDirectFilter::dfFlate:
        entries += "/Filter/FlateDecode";
        if (image.Predictor > 1) {
            entries += "/DecodeParms << /Predictor " + std::to_string(image.Predictor) +
                       " /Colors " +
                       std::to_string(image.Palette.empty() ? image.Components() : 1) +
                       " /BitsPerComponent " + std::to_string(image.BitsPerComponent) +
                       " /Columns " + columns + " >>";
        }
        break;
    case TzkDirectFilter::dfDCT:
        entries += GetImageFilter(TzkOutputImageFormat::ifJPEG);
        break;
    case TzkDirectFilter::dfCCITT4:
        entries += GetImageFilter(TzkOutputImageFormat::ifCCITT4) +
                   " /DecodeParms [<</K -1 /Columns " + columns + " /Rows " +
                   std::to_string(image.Height) + (image.BlackIs1 ? " /BlackIs1 true" : "") +
                   " /EndOfBlock false >>]";
        break;
    case TzkDirectFilter::dfJBIG2:
        entries += "/Filter/JBIG2Decode";
        break;
    }
    // The item's own stream: it is written once (a replay finds its variant), so the
    // encryption in place leaves nothing to be written again.
    EncodeDirectStream(item, item.Stream(), entries);
}

} // namespace pressglint
