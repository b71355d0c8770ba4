// Contour finding (each mode), drawing and foreground mask segmentation on
// 1920x1080 masks of blobs and of their edges, beside OpenCV's
// findContours and drawContours. Each iteration copies the mask first (the
// find calls overwrite their image; OpenCV copies it inside).
#include <algorithm>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "shape_masks.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times four ways of finding contours, then filled drawing and mask segmentation, on generated
// masks. The Mode values are also indices: kNames and the OpenCV mode table follow the same order,
// so a new mode has to be added at the same position in each, and in the switch of find. The orvik
// runs write their results into one Found, allocated before timing, and share a handle that is
// created before the first find and deleted after the last. The drawing runs find their contours
// once, outside the timed loop, and time only the drawing.
enum Mode { kExternal, kList, kCcomp, kTree };

// Result arrays for one find call, sized once so that the timed loop allocates nothing here. The
// per-contour arrays hold maxC entries. buf holds eight words a pixel, which at 1920x1080 is
// 16,588,800 words, or about 66 MB.
struct Found {
    std::vector<uint32_t> counts, holes, buf;
    std::vector<uint32_t*> starts;
    std::vector<orvContourHierarchy> hier;
    uint32_t n = 0;
    explicit Found(uint32_t w, uint32_t h, uint32_t maxC)
        : counts(maxC), holes(maxC), buf(size_t(w) * h * 8), starts(maxC), hier(maxC) {}
};

// Maps the mode to its library call. The four calls differ in what they fill: the list mode gets
// no hierarchy, and only the Ccomp and tree modes get the holes array. img is overwritten, so a
// caller that wants to search again must refill it first.
void find(Mode m, uint8_t* img, uint32_t w, uint32_t h, void* handle, Found& f, uint32_t maxC) {
    // The calls take the capacity in words, not bytes, as 32 bits; the 16,588,800 words of the HD
    // size fit easily.
    const uint32_t words = uint32_t(f.buf.size());
    switch (m) {
    case kExternal:
        orvFindContoursExternalu8(img, w, h, 0, maxC, &f.n, f.counts.data(), f.starts.data(), f.buf.data(), words,
                                  f.hier.data(), handle);
        break;
    case kList:
        orvFindContoursListu8(img, w, h, 0, maxC, &f.n, f.counts.data(), f.starts.data(), f.buf.data(), words, handle);
        break;
    case kCcomp:
        orvFindContoursCcompu8(img, w, h, 0, maxC, &f.n, f.holes.data(), f.counts.data(), f.starts.data(),
                               f.buf.data(), words, f.hier.data(), handle);
        break;
    case kTree:
        orvFindContoursTreeu8(img, w, h, 0, maxC, &f.n, f.holes.data(), f.counts.data(), f.starts.data(),
                              f.buf.data(), words, f.hier.data(), handle);
        break;
    }
}

// Indexed by Mode, so the order must match the enum. The OpenCV runs use the same names, which
// pairs their results with the orvik ones.
const char* const kNames[] = {"orvFindContoursExternalu8", "orvFindContoursListu8", "orvFindContoursCcompu8",
                              "orvFindContoursTreeu8"};

template <Mode M, bool Edges>
void orvik_find(benchmark::State& s) {
    orvb::label(s, kNames[M], "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const auto mask = orvb::blobMask(w, h, Edges);
    // The working copy has its final size here, so the copy in the loop only moves bytes and does
    // not allocate.
    std::vector<uint8_t> img(mask.size());
    // The levelled modes label at most 126 contours.
    const uint32_t maxC = M == kCcomp || M == kTree ? 126 : 1u << 20;
    Found f(w, h, maxC);
    void* handle = orvFindContoursAllocate(w);
    for (auto _ : s) {
        std::copy(mask.begin(), mask.end(), img.begin());
        find(M, img.data(), w, h, handle, f, maxC);
        benchmark::DoNotOptimize(f.n);
    }
    orvFindContoursDelete(handle);
    // The count left by the last iteration; each iteration searches the same mask.
    s.counters["contours"] = f.n;
    orvb::setBytes(s, mask.size());
}
BENCHMARK(orvik_find<kExternal, false>)->Name("orvik_findExternal_blobs")->Apply(orvb::hdSizes);
BENCHMARK(orvik_find<kExternal, true>)->Name("orvik_findExternal_edges")->Apply(orvb::hdSizes);
BENCHMARK(orvik_find<kList, false>)->Name("orvik_findList_blobs")->Apply(orvb::hdSizes);
BENCHMARK(orvik_find<kList, true>)->Name("orvik_findList_edges")->Apply(orvb::hdSizes);
BENCHMARK(orvik_find<kCcomp, false>)->Name("orvik_findCcomp_blobs")->Apply(orvb::hdSizes);
BENCHMARK(orvik_find<kTree, false>)->Name("orvik_findTree_blobs")->Apply(orvb::hdSizes);

template <bool Edges>
void orvik_draw(benchmark::State& s) {
    orvb::label(s, "orvDrawContouru8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    auto img = orvb::blobMask(w, h, Edges);
    Found f(w, h, 1u << 20);
    void* handle = orvFindContoursAllocate(w);
    find(kExternal, img.data(), w, h, handle, f, 1u << 20);
    // The handle can go before the loop, since drawing reads only the arrays in f, which must stay
    // alive until the loop ends.
    orvFindContoursDelete(handle);
    // Starts at zero and is not cleared between iterations, so later passes draw the same contours
    // over pixels already set. The OpenCV run treats its image the same way.
    std::vector<uint8_t> out(img.size());
    for (auto _ : s) {
        // The external mode does not fill f.holes, so null is passed instead of that array.
        orvDrawContouru8(out.data(), w, h, 0, f.n, nullptr, f.counts.data(), f.starts.data(), uint32_t(f.buf.size()),
                         f.buf.data(), f.hier.data(), 0, 0, 255, 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, out.size());
}
BENCHMARK(orvik_draw<false>)->Name("orvik_drawFilled_blobs")->Apply(orvb::hdSizes);

void orvik_fgmask(benchmark::State& s) {
    orvb::label(s, "orvSegmentFGMasku8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const auto mask = orvb::blobMask(w, h, false);
    std::vector<uint8_t> img(mask.size());
    for (auto _ : s) {
        // Segmentation works in place on img. Without this refill, the second iteration would
        // start from the first one's result.
        std::copy(mask.begin(), mask.end(), img.begin());
        orvSegmentFGMasku8(img.data(), w, h, 0, 0, 50);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, mask.size());
}
BENCHMARK(orvik_fgmask)->Apply(orvb::hdSizes);

#if ORVIK_HAVE_OPENCV
template <int Mode, bool Edges>
void cv_find(benchmark::State& s) {
    // Same order as Mode, whose values are used as the template argument.
    const int modes[] = {cv::RETR_EXTERNAL, cv::RETR_LIST, cv::RETR_CCOMP, cv::RETR_TREE};
    orvb::label(s, kNames[Mode], "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    auto mask = orvb::blobMask(w, h, Edges);
    const cv::Mat m(int(h), int(w), CV_8UC1, mask.data());
    std::vector<std::vector<cv::Point>> c;
    std::vector<cv::Vec4i> hier;
    for (auto _ : s) {
        // CHAIN_APPROX_NONE stores every border point instead of shortening straight runs to their
        // ends.
        cv::findContours(m, c, hier, modes[Mode], cv::CHAIN_APPROX_NONE);
        benchmark::DoNotOptimize(c.data());
    }
    // Not capped, while the orvik Ccomp and tree runs have room for 126 contours, so the two
    // counters can differ on the same mask.
    s.counters["contours"] = double(c.size());
    orvb::setBytes(s, mask.size());
}
BENCHMARK(cv_find<kExternal, false>)->Name("cv_findExternal_blobs")->Apply(orvb::hdSizes);
BENCHMARK(cv_find<kExternal, true>)->Name("cv_findExternal_edges")->Apply(orvb::hdSizes);
BENCHMARK(cv_find<kList, false>)->Name("cv_findList_blobs")->Apply(orvb::hdSizes);
BENCHMARK(cv_find<kList, true>)->Name("cv_findList_edges")->Apply(orvb::hdSizes);
BENCHMARK(cv_find<kCcomp, false>)->Name("cv_findCcomp_blobs")->Apply(orvb::hdSizes);
BENCHMARK(cv_find<kTree, false>)->Name("cv_findTree_blobs")->Apply(orvb::hdSizes);

void cv_draw(benchmark::State& s) {
    orvb::label(s, "orvDrawContouru8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    auto mask = orvb::blobMask(w, h, false);
    std::vector<std::vector<cv::Point>> c;
    cv::findContours(cv::Mat(int(h), int(w), CV_8UC1, mask.data()), c, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    cv::Mat out = cv::Mat::zeros(int(h), int(w), CV_8UC1);
    for (auto _ : s) {
        // The index -1 draws every contour in c, and FILLED paints their interiors instead of
        // outlines.
        cv::drawContours(out, c, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, mask.size());
}
BENCHMARK(cv_draw)->Name("cv_drawFilled_blobs")->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
