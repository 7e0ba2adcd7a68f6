// --outdir: one PDF per input, several inputs at once. Every input's output name is worked
// out (and collisions refused) before any work; one input's failure does not stop the others.
#include "app/Inputs.h"
#include "app/cli/Run.h"
#include "platform/imaging/GdiPlus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace pressglint::cli {

std::string OutDirTarget(const std::string& dir, const std::string& input) {
    std::filesystem::path name = std::filesystem::path(input).filename();
    name.replace_extension(".pdf");
    return (std::filesystem::path(dir) / name).string();
}

namespace {

struct TJob {
    std::string Input, Target;
    unsigned Pages = 1; ///< counted ahead for the progress bar
    bool Failed = false;
    unsigned Skipped = 0;
    std::string Written;
};

/// Runs `task(i)` for every i below `count` on `workers` threads (this one among them).
void ParallelFor(std::size_t count, unsigned workers,
                 const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            task(i);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
}

} // namespace

int RunOutDir(const TCommandLine& line, const std::vector<std::string>& files,
              TReporter& reporter) {
    std::vector<TJob> jobs;
    std::map<std::string, std::string> byTarget;
    for (const std::string& input : files) {
        TJob job;
        job.Input = input;
        job.Target = OutDirTarget(line.OutDir, input);
        const std::string key = std::filesystem::path(job.Target).lexically_normal().string();
        const auto [it, fresh] = byTarget.emplace(key, input);
        if (!fresh) {
            reporter.Line(reporter.Shown(it->second) + " and " + reporter.Shown(input) +
                          " would both be written to " + reporter.Shown(job.Target) +
                          "; nothing was converted");
            return ExitUsage;
        }
        jobs.push_back(std::move(job));
    }
    std::error_code ec;
    std::filesystem::create_directories(line.OutDir, ec);
    if (ec || !std::filesystem::is_directory(line.OutDir)) {
        reporter.Line("cannot make the output directory " + reporter.Shown(line.OutDir) + ": " +
                      (ec ? ec.message() : "a file of that name is in the way"));
        return ExitFailed;
    }

    const TConversionOptions& base = line.Conversion;
    unsigned workers =
        line.Jobs != 0 ? line.Jobs : std::max(1u, std::thread::hardware_concurrency());
    workers = std::min<unsigned>(workers, static_cast<unsigned>(jobs.size()));
    // The imaging service's pixel limit is process-wide: every conversion sets this same
    // value, so none of them restores another value under the others.
    TGPBitmap::SetMaxPixels(std::clamp<std::uint64_t>(base.MaxPixels, 1, MaxMaxPixels));
    // Where a bar is drawn, the pages are counted first (side by side too), so that it counts
    // them all. Without one that would only open every input once more.
    if (reporter.DrawsBar()) {
        ParallelFor(jobs.size(), workers, [&jobs](std::size_t i) {
            try {
                jobs[i].Pages = std::max(1u, CountInputPages(jobs[i].Input));
            } catch (const std::exception&) {
                jobs[i].Pages = 1; // its conversion reports the error
            }
        });
        unsigned total = 0;
        for (const TJob& job : jobs) {
            total += job.Pages;
        }
        reporter.SetTotalPages(total);
    }

    // Inputs are handed out largest first (the file's size as the measure of its work), so
    // that a long one does not start last and keep the others waiting at the end.
    std::vector<std::size_t> order(jobs.size());
    std::vector<std::uintmax_t> sizes(jobs.size(), 0);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        order[i] = i;
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(jobs[i].Input, sizeError);
        sizes[i] = sizeError ? 0 : size;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    ParallelFor(order.size(), workers, [&](std::size_t k) {
        TJob& job = jobs[order[k]];
        TConversionOptions options = base;
        // The jobs are the parallel work: each checks its own Group 4 frames in turn, which
        // also keeps memory at about one frame a job. (Checking the frames of the last
        // inputs ahead on the threads of the workers left idle made the end come later, not
        // sooner: measured.)
        options.CheckThreads = 1;
        options.Warning = [&reporter](const std::string& text) { reporter.Warning(text); };
        unsigned reported = 0;
        const TConversionProgress progress = [&](unsigned done, unsigned) {
            if (done > reported) {
                reporter.PagesDone(done - reported);
                reported = done;
            }
        };
        TSidecarText sidecar;
        if (!line.Sidecar.empty()) {
            options.PageText = [&sidecar](const TDrawnPage&, const std::string& text) {
                sidecar.Add(text);
            };
        }
        try {
            const TConversionResult result =
                ConvertToPdf({job.Input}, job.Target, options, progress);
            if (!line.Sidecar.empty() && result.PageCount > 0) {
                sidecar.Write(SidecarFileFor(result.FileName));
            }
            job.Skipped = result.SkippedPages;
            if (result.PageCount == 0) {
                job.Failed = true;
                reporter.Line(reporter.Shown(job.Input) +
                              (result.SkippedPages > 0
                                   ? ": no frame could be decoded; nothing was written"
                                   : ": contains no frames; nothing was written"));
            }
            job.Written = result.FileName;
        } catch (...) {
            job.Failed = true;
            reporter.Error(job.Input, std::current_exception());
        }
        if (job.Pages > reported) {
            reporter.PagesDone(job.Pages - reported);
        }
    });
    reporter.ClearBar();

    bool failed = false, skipped = false;
    for (const TJob& job : jobs) {
        failed = failed || job.Failed;
        skipped = skipped || job.Skipped > 0;
        if (!job.Written.empty() && !line.Quiet) {
            std::printf("%s\n", job.Written.c_str());
        }
    }
    return failed ? ExitFailed : skipped ? ExitPagesMissing : ExitOk;
}

} // namespace pressglint::cli
