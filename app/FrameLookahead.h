#pragma once
/// \file
/// Work on the frames ahead of the one being converted, done on other threads while the writer
/// takes the frames in order; the queue that TGroup4Lookahead and TJBIG2Lookahead share.

#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>
#include <vector>

namespace pressglint {

/// Frames 0 .. `frames`-1, each given to `schedule` at most once and at most `depth` ahead of
/// the one taken, so that no more than `depth` results are held. The future `schedule`
/// returns may be invalid, or end in an exception: that frame then gives nothing (the
/// conversion reads it itself and meets any fault in its own order).
template <class T> class TFrameLookahead {
public:
    using TSchedule = std::function<std::future<T>(unsigned index)>;

    TFrameLookahead(unsigned frames, unsigned depth, TSchedule schedule)
        : FFrames(frames), FDepth(depth), FSchedule(std::move(schedule)) {}
    ~TFrameLookahead() {
        // Futures of std::async wait for their thread when destroyed: no work outlives the
        // conversion.
        FPending.clear();
    }
    TFrameLookahead(const TFrameLookahead&) = delete;
    TFrameLookahead& operator=(const TFrameLookahead&) = delete;

    /// Frame `index`'s result, when there is one; frames are taken in increasing order.
    std::optional<T> Take(unsigned index) {
        while (FNext < FFrames && FNext < index + FDepth) {
            const unsigned next = FNext++;
            std::future<T> work;
            try {
                work = FSchedule(next);
            } catch (const std::exception&) {
                work = {};
            }
            FPending.emplace_back(next, std::move(work));
        }
        while (!FPending.empty() && FPending.front().first < index) {
            FPending.erase(FPending.begin());
        }
        if (FPending.empty() || FPending.front().first != index) {
            return std::nullopt;
        }
        std::future<T> work = std::move(FPending.front().second);
        FPending.erase(FPending.begin());
        if (!work.valid()) {
            return std::nullopt;
        }
        try {
            return work.get();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

private:
    unsigned FFrames = 0;
    unsigned FDepth = 0;
    TSchedule FSchedule;
    unsigned FNext = 0; // the next frame to schedule
    // Frames scheduled and not yet taken, in order.
    std::vector<std::pair<unsigned, std::future<T>>> FPending;
};

} // namespace pressglint
