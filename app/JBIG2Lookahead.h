#pragma once
/// \file
/// Two-colour frames coded as JBIG2 (--bilevel jbig2): each frame decoded and coded on a thread
/// of its own ahead of the one being converted, so that the pages of a scan are coded side by
/// side while the writer takes them in order.

#include "app/FrameLookahead.h"
#include "engine/zkImageItems.h"

#include <optional>
#include <string>

namespace pressglint {

class TGPBitmap;

/// The active frame, which is bilevel, decoded and coded as a JBIG2 direct image: a black and
/// white frame in /DeviceGray (the decoded 0 bits black), a palette frame of two colours as
/// its palette indexes shown through an /Indexed space of its colours (with its ICC profile
/// when it fits), so each keeps its colours. Holds the decoded frame once.
TzkDirectImage JBIG2FrameImage(TGPBitmap& tiff);

/// Decodes and codes the bilevel frames ahead, each through a handle of its own, on up to
/// `depth` threads at a time: memory is about one decoded frame a thread and the coded data
/// of the frames not yet taken. A frame that is not bilevel or fails ahead is not offered: the
/// conversion then reads it itself and meets any fault in its own order.
class TJBIG2Lookahead {
public:
    /// `depth` 0 or 1 codes nothing ahead: Take then offers nothing.
    TJBIG2Lookahead(const std::string& source, unsigned frames, unsigned depth);

    /// Frame `index`'s image, when it is bilevel and was coded; frames are taken in
    /// increasing order.
    std::optional<TzkDirectImage> Take(unsigned index);

private:
    std::optional<TFrameLookahead<TzkDirectImage>> FAhead;
};

} // namespace pressglint
