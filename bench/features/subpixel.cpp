// Sub-pixel refinement of 500 corners (window 11 x 11, 30 iterations)
// beside cv::cornerSubPix at the same thread count, on the photograph-like
// grey image, the corners FAST-9 finds there.
#include <vector>

#include "bench_util.h"
#include "features/scene.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times sub-pixel refinement of one fixed list of corners per iteration, for orvik and for OpenCV.
// Setup does the shared untimed work: it labels the run, sets the threads, draws the scene,
// detects corners with the orvik FAST-9 function and picks up to 500 of them. Both benchmarks
// therefore start from the same integer positions for a given image size.
constexpr uint32_t kCorners = 500;

struct Setup {
    uint32_t w, h;
    orvb::Plane a;
    std::vector<uint32_t> xy;
    // w and h are declared before a, so they are already set when the plane is built from them;
    // reordering the members would break that.
    Setup(benchmark::State& s, const char* impl) : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), a(w, h, 1) {
        orvb::label(s, "orvCornerRefineSubPixu8", impl);
        orvb::setThreads(int(s.range(2)));
        orvb::scene(a, w, h);
        std::vector<uint32_t> all(2 * 200000);
        uint32_t n = 0;
        orvCornerFast9u8(a.data, w, h, a.stride, 20, 8, all.data(), 200000, &n);
        // Every n / 500-th corner, spread over the image.
        for (uint32_t i = 0; i < kCorners && n; ++i) {
            // With n = 2000 this takes corners 0, 4, 8 and so on. With n = 100 each corner is
            // taken five times, so the list still has 500 entries, and with n = 0 the loop never
            // runs and xy stays empty.
            const uint32_t k = uint32_t(uint64_t(i) * n / kCorners);
            xy.insert(xy.end(), {all[2 * k], all[2 * k + 1]});
        }
    }
};

void orvCornerRefineSubPixu8_500(benchmark::State& s) {
    Setup u(s, "orvik");
    // Holds an x and a y per corner, like xy, and is separate from it, so the input list serves
    // each iteration unchanged.
    std::vector<float> out(u.xy.size());
    for (auto _ : s) {
        orvCornerRefineSubPixu8(u.a.data, u.w, u.h, u.a.stride, 5, 5, 30, 0.01f, u.xy.data(), uint32_t(u.xy.size() / 2),
                                out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(orvCornerRefineSubPixu8_500)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_cornerSubPix_500(benchmark::State& s) {
    Setup u(s, "opencv");
    const cv::Mat m(int(u.h), int(u.w), CV_8U, u.a.data, u.a.stride);
    std::vector<cv::Point2f> start, pts;
    for (size_t i = 0; i < u.xy.size(); i += 2) start.emplace_back(float(u.xy[i]), float(u.xy[i + 1]));
    for (auto _ : s) {
        // cornerSubPix overwrites its points, so they are reset to the integer positions each
        // time; otherwise later iterations would begin from already refined corners. This copy is
        // part of the measured time.
        pts = start;
        // Size(5, 5) is a half window, giving 2 * 5 + 1 = 11 pixels a side, and (-1, -1) means no
        // excluded zone in the middle.
        cv::cornerSubPix(m, pts, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 30, 0.01));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(cv_cornerSubPix_500)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
