#pragma once
/// \file
/// Two-colour frames coded as JBIG2 (--bilevel jbig2): the Group 4 frames ahead of the one being
/// converted are coded on other threads, so that the pages of a scan are coded side by side
/// while the writer takes them in order.

#include "app/FrameLookahead.h"
#include "engine/zkImageItems.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace pressglint {

class TGPBitmap;

/// The active frame, which is bilevel, decoded and coded as a JBIG2 direct image: a black and
/// white frame in /DeviceGray (the decoded 0 bits black), a palette frame of two colours as
/// its palette indexes shown through an /Indexed space of its colours (with its ICC profile
/// when it fits), so each keeps its colours. Holds the decoded frame once.
TzkDirectImage JBIG2FrameImage(TGPBitmap& tiff);

/// Reads the stored data of the frames ahead through a handle of its own, in order, and codes
/// those that DrawFrame could pass through as Group 4 (IsGroup4Passthrough) on up to `depth`
/// threads at a time, straight from the colour changes of their Group 4 rows
/// (IsWellFormedGroup4) without decoding them through the imaging layer: memory is about one
/// frame's rows a thread, its stored data and the coded data of the frames not yet taken.
/// Other frames, data that is not well formed and anything that fails ahead are not offered:
/// the conversion then decodes the frame itself and meets any fault in its own order.
class TJBIG2Lookahead {
public:
    /// `depth` 0 or 1 codes nothing ahead: Take then offers nothing.
    TJBIG2Lookahead(const std::string& source, unsigned frames, unsigned depth);
    ~TJBIG2Lookahead();
    TJBIG2Lookahead(const TJBIG2Lookahead&) = delete;
    TJBIG2Lookahead& operator=(const TJBIG2Lookahead&) = delete;

    /// Frame `index`'s image, when it was coded ahead; frames are taken in increasing order.
    std::optional<TzkDirectImage> Take(unsigned index);

private:
    std::future<TzkDirectImage> Schedule(unsigned index);

    std::unique_ptr<TGPBitmap> FReader;
    std::optional<TFrameLookahead<TzkDirectImage>> FAhead;
};

} // namespace pressglint
