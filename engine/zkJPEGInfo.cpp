/*
 * Walks the marker segments of a JPEG from its start marker to the first scan, collecting the
 * frame header and the Adobe marker on the way. Each segment is checked against the bytes left
 * before its body is read, and every failed check ends in the same exception. Image data is not
 * decoded.
 */
#include "engine/zkJPEGInfo.h"

#include "engine/zkCstDocEng.h"

namespace pressglint {

namespace {

[[noreturn]] void Refuse() {
    throw ExInvalidImageFormat();
}

unsigned Be16(const std::uint8_t* p) {
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

bool IsStandalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

bool IsFrameMarker(std::uint8_t marker) {
    // C0-CF are frame headers except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::string TzkJPEGInfo::ColorSpace() const {
    switch (Components) {
    case 1:
        return "DeviceGray";
    case 4:
        return "DeviceCMYK";
    default:
        return "DeviceRGB";
    }
}

TzkJPEGInfo ReadJPEGInfo(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        Refuse();
    }
    TzkJPEGInfo info;
    bool haveFrame = false;
    std::size_t pos = 2;
    while (true) {
        if (pos >= size || data[pos] != 0xFF) {
            Refuse(); // a segment must start with a marker
        }
        while (pos < size && data[pos] == 0xFF) {
            ++pos; // fill bytes
        }
        if (pos >= size) {
            Refuse();
        }
        const std::uint8_t marker = data[pos++];
        // These markers carry no length field, so reading one would take the next marker's bytes
        // for a size.
        if (IsStandalone(marker)) {
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) {
            Refuse(); // a second SOI, EOI before any scan, or a stuffed byte out of place
        }
        if (size - pos < 2) {
            Refuse();
        }
        const std::size_t length = Be16(data + pos);
        // The length counts its own two bytes, hence the minimum of 2. Comparing with size - pos,
        // which cannot wrap here, keeps the body inside the data.
        if (length < 2 || length > size - pos) {
            Refuse();
        }
        const std::uint8_t* body = data + pos + 2;
        const std::size_t bodySize = length - 2;
        // The scan ends the walk, so an Adobe segment counts only if it comes earlier.
        if (marker == 0xDA) {
            if (!haveFrame) {
                Refuse();
            }
            return info;
        }
        if (IsFrameMarker(marker)) {
            if (haveFrame || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)) {
                Refuse(); // lossless, arithmetic, hierarchical or a second frame
            }
            if (bodySize < 6) {
                Refuse();
            }
            const unsigned precision = body[0];
            info.Height = static_cast<int>(Be16(body + 1));
            info.Width = static_cast<int>(Be16(body + 3));
            info.Components = body[5];
            // The body must hold exactly six fixed bytes and three per component: 15 bytes for
            // three components.
            if (precision != 8 || info.Width == 0 || info.Height == 0 ||
                (info.Components != 1 && info.Components != 3 && info.Components != 4) ||
                bodySize != 6 + 3 * static_cast<std::size_t>(info.Components)) {
                Refuse();
            }
            info.Progressive = marker == 0xC2;
            haveFrame = true;
        } else if (marker == 0xEE && bodySize >= 12 && body[0] == 'A' && body[1] == 'd' &&
                   body[2] == 'o' && body[3] == 'b' && body[4] == 'e') {
            info.AdobeMarker = true;
            info.AdobeTransform = body[11];
        }
        // pos still stands on the length field, so adding the length lands on the next marker.
        pos += length;
    }
}

} // namespace pressglint
