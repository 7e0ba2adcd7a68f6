#pragma once
/// \file
/// The record of one written image XObject (a variant of an image resource) and the names
/// of image XObjects.

#include "engine/zkImageItems.h"
#include "engine/zkImageSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace pressglint {

/// One image XObject written for an image resource: the item's settings at the moment of
/// writing, its object number and the sizes that decide whether a later item can show the
/// same XObject.
class TzkPDFImageSettings : public TzkImageSettings {
public:
    TzkPDFImageSettings() = default;

    std::int32_t ObjNo() const { return FObjNo; }
    void SetObjNo(std::int32_t v) { FObjNo = v; }
    /// The item's Width and Height (native units) when the XObject was written.
    double ImageWidth() const { return FImageWidth; }
    void SetImageWidth(double v) { FImageWidth = v; }
    double ImageHeight() const { return FImageHeight; }
    void SetImageHeight(double v) { FImageHeight = v; }
    /// Width and height of that item's DisplayRect.
    double DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(double v) { FDisplayWidth = v; }
    double DisplayHeight() const { return FDisplayHeight; }
    void SetDisplayHeight(double v) { FDisplayHeight = v; }

    /// Copies the item's settings and sizes (not the object number).
    void AssignFromItem(const TzkImageItem& item);

    /// Whether this XObject shows `item` exactly as its own would; `w0` x `h0` is the pixel
    /// size of the item's image resource. Format, JPEG quality (for JPEG), pixel format,
    /// SourceDPI, AutoSize and Transparent must agree, and so must the brush wherever it
    /// reaches the pixels: a transparent image is ANDed onto it, and an unscaled item larger
    /// than its image on either axis is padded with it. An image scaled into its rectangle
    /// (Stretch, or KeepAspectRatio with an image that does not fit) is written at its own size, so
    /// two scaled items always match, and a scaled and an unscaled one match only when the unscaled
    /// one shows the image at exactly its own size, width and height alike. Unscaled items match at
    /// equal sizes; if only one is centred, only at the image's own size.
    bool IsEqual(const TzkImageItem& item, int w0, int h0) const;

private:
    std::int32_t FObjNo = 0;
    TBrush FBrush; ///< the item's brush when the XObject was written
    double FImageWidth = 0, FImageHeight = 0, FDisplayWidth = 0, FDisplayHeight = 0;
};

/// The variants of one image resource, in order of writing.
using TzkPDFImageVariants = std::vector<std::unique_ptr<TzkPDFImageSettings>>;

/// The name of variant `variant` of resource `resource`, without the leading "Img": the two
/// decimal numbers joined directly while the variant is a single digit (resource 3,
/// variant 0: "30"), joined by "_" beyond ("1_12"), so no two names coincide. The
/// background picture's "Img0" never equals one either.
std::string ImageXObjectName(int resource, int variant);

} // namespace pressglint
