// Channel combine and extract beside OpenCV's merge and extractChannel and a
// memcpy of the same bytes. Combine 3 and 4 take their Halide path at these
// sizes, which runs on the caller's thread whatever the worker count.
#include "arith/call_planes.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::CallPlanes;

// Times merging separate u8 planes into interleaved pixels, and pulling one channel back out. The
// destination of a merge has as many bytes per pixel as there are sources, so n planes mean n
// bytes read and n written, and the memcpy rows repeat those sizes. OpenCV rows cover the merges
// of three and four planes and the extraction, but not the merge of two.
void ChannelCombine2Planesu8(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine2Planesu8", "orvik");
    const CallPlanes p(s, {1, 1}, 2);
    orvb::timeCall(s, p, [&] {
        orvChannelCombine2Planesu8(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.dst(),
                                   p.dstStride());
    });
}
void memcpy_combine2(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine2Planesu8", "memcpy");
    orvb::memcpyCall(s, {1, 1}, 2);
}
BENCHMARK(ChannelCombine2Planesu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_combine2)->Apply(orvb::sizes);

void ChannelCombine3Planesu8(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine3Planesu8", "orvik");
    const CallPlanes p(s, {1, 1, 1}, 3);
    orvb::timeCall(s, p, [&] {
        // The width stays in pixels although a destination row holds 3 * w bytes; each source goes
        // in with its own stride.
        orvChannelCombine3Planesu8(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.src(2),
                                   p.srcStride(2), p.dst(), p.dstStride());
    });
}
void memcpy_combine3(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine3Planesu8", "memcpy");
    orvb::memcpyCall(s, {1, 1, 1}, 3);
}
BENCHMARK(ChannelCombine3Planesu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_combine3)->Apply(orvb::sizes);

void ChannelCombine4Planesu8(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine4Planesu8", "orvik");
    const CallPlanes p(s, {1, 1, 1, 1}, 4);
    orvb::timeCall(s, p, [&] {
        orvChannelCombine4Planesu8(p.src(0), p.w, p.h, p.srcStride(0), p.src(1), p.srcStride(1), p.src(2),
                                   p.srcStride(2), p.src(3), p.srcStride(3), p.dst(), p.dstStride());
    });
}
void memcpy_combine4(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine4Planesu8", "memcpy");
    orvb::memcpyCall(s, {1, 1, 1, 1}, 4);
}
BENCHMARK(ChannelCombine4Planesu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_combine4)->Apply(orvb::sizes);

// The second channel of an RGB image (the strided row copier on the pool).
void ChannelExtractu8(benchmark::State& s) {
    orvb::label(s, "orvChannelExtractu8", "orvik");
    const CallPlanes p(s, {3}, 1);
    orvb::timeCall(s, p, [&] {
        // The image is interleaved, so it fills the first source and the other two are null with
        // stride 0. Channel 1 counts from 0: in each row it is bytes 1, 4, 7 and so on.
        orvChannelExtractu8(p.src(0), p.w, p.h, p.srcStride(0), nullptr, 0, nullptr, 0, 1, 0, p.dst(), p.dstStride());
    });
}
void memcpy_extract(benchmark::State& s) {
    orvb::label(s, "orvChannelExtractu8", "memcpy");
    orvb::memcpyCall(s, {3}, 1);
}
BENCHMARK(ChannelExtractu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_extract)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// n must equal both the number of sources in p and its destination bytes per pixel, since it sets
// how many headers are made and the channel count of the result.
void cvMerge(benchmark::State& s, const CallPlanes& p, int n) {
    std::vector<cv::Mat> mats;
    // Headers over the source planes, made before timing starts, so the loop measures the merge
    // and not their setup.
    for (int c = 0; c < n; ++c) mats.emplace_back(int(p.h), int(p.w), CV_8U, p.src(size_t(c)), p.srcStride(size_t(c)));
    cv::Mat md(int(p.h), int(p.w), CV_8UC(n), p.dst(), p.dstStride());
    orvb::timeCall(s, p, [&] { cv::merge(mats, md); });
}
void cv_merge_3(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine3Planesu8", "opencv");
    // The temporary CallPlanes lives until cvMerge returns, so the Mats inside never outlast their
    // memory.
    cvMerge(s, CallPlanes(s, {1, 1, 1}, 3), 3);
}
void cv_merge_4(benchmark::State& s) {
    orvb::label(s, "orvChannelCombine4Planesu8", "opencv");
    cvMerge(s, CallPlanes(s, {1, 1, 1, 1}, 4), 4);
}
BENCHMARK(cv_merge_3)->Apply(orvb::sizes);
BENCHMARK(cv_merge_4)->Apply(orvb::sizes);

void cv_extractChannel(benchmark::State& s) {
    orvb::label(s, "orvChannelExtractu8", "opencv");
    const CallPlanes p(s, {3}, 1);
    // Three channels over a plane of 3 * w bytes per row, and a one-channel result that already
    // fits, so OpenCV fills it in place.
    cv::Mat ma(int(p.h), int(p.w), CV_8UC3, p.src(0), p.srcStride(0)),
        md(int(p.h), int(p.w), CV_8U, p.dst(), p.dstStride());
    // The last argument is the same zero-based channel 1 that the orvik row extracts; change both
    // together.
    orvb::timeCall(s, p, [&] { cv::extractChannel(ma, md, 1); });
}
BENCHMARK(cv_extractChannel)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
