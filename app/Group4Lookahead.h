#pragma once
/// \file
/// Checks the Group 4 data of the frames ahead of the one being converted, on other threads,
/// so that the pages of a scan are checked side by side while the writer takes them in order.

#include "app/FrameLookahead.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pressglint {

class TGPBitmap;

/// A frame's stored Group 4 data and whether every reader decodes it alike.
struct TCheckedGroup4 {
    std::uint32_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Data;
    bool WellFormed = false;
};

/// Reads the frames ahead through a handle of its own and checks those that DrawFrame may
/// pass through (IsGroup4Passthrough) on up to `depth` threads at a time. Anything that goes
/// wrong ahead (a frame that cannot be read, a failed thread) only means that frame is not
/// offered: the conversion then reads it itself and meets the fault in its own order.
class TGroup4Lookahead {
public:
    /// `depth` 0 or 1 checks nothing ahead: Take then offers nothing.
    TGroup4Lookahead(const std::string& source, unsigned frames, unsigned depth);
    ~TGroup4Lookahead();
    TGroup4Lookahead(const TGroup4Lookahead&) = delete;
    TGroup4Lookahead& operator=(const TGroup4Lookahead&) = delete;

    /// Frame `index`'s checked data, when it is a frame to pass through and was read; frames
    /// are taken in increasing order.
    std::optional<TCheckedGroup4> Take(unsigned index);

    /// The threads a conversion uses for checking: the processor count, at most 8.
    static unsigned DefaultDepth();

private:
    std::future<TCheckedGroup4> Schedule(unsigned index);

    std::unique_ptr<TGPBitmap> FReader;
    std::optional<TFrameLookahead<TCheckedGroup4>> FAhead;
};

} // namespace pressglint
