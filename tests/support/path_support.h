// Shared by the element-wise tests: planes placed against inaccessible
// pages, and the walk over every Highway target and platform path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

#include <hwy/tests/hwy_gtest.h>

#include "orvt.h"

namespace orvt {

// Whole pages of memory between two inaccessible pages: any access before
// begin() or from end() on faults in every build.
class PageFence {
public:
    explicit PageFence(size_t bytes) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        inner_ = (bytes + page - 1) / page * page;
        bytes_ = inner_ + 2 * page;
        void* m = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) std::abort();
        map_ = static_cast<uint8_t*>(m);
        mprotect(map_, page, PROT_NONE);
        mprotect(map_ + page + inner_, page, PROT_NONE);
        begin_ = map_ + page;
    }
    ~PageFence() {
        if (map_) munmap(map_, bytes_);
    }
    PageFence(PageFence&& o) noexcept : map_(o.map_), begin_(o.begin_), bytes_(o.bytes_), inner_(o.inner_) {
        o.map_ = nullptr;
    }
    PageFence(const PageFence&) = delete;
    PageFence& operator=(const PageFence&) = delete;

    uint8_t* begin() const { return begin_; }
    uint8_t* end() const { return begin_ + inner_; }
    size_t size() const { return inner_; }

private:
    uint8_t* map_ = nullptr;
    uint8_t* begin_ = nullptr;
    size_t bytes_ = 0, inner_ = 0;
};

// A plane against inaccessible pages: a read or write past the last row's
// end (kEndAtPage) or before the first row's start (kStartAtPage) faults in
// every build.
class EdgePlane {
public:
    enum Side { kEndAtPage, kStartAtPage };

    EdgePlane(uint32_t rowBytes, uint32_t height, uint32_t stride, Side side)
        : stride_(stride ? stride : rowBytes), rowBytes_(rowBytes), height_(height),
          fence_(size_t(stride_) * (height - 1) + rowBytes) {
        const size_t body = size_t(stride_) * (height - 1) + rowBytes;
        data_ = side == kStartAtPage ? fence_.begin() : fence_.end() - body;
        std::memset(fence_.begin(), 0x5A, fence_.size());
    }

    uint8_t* data() const { return data_; }
    uint8_t* row(uint32_t y) const { return data_ + size_t(y) * stride_; }
    uint32_t stride() const { return stride_; }
    uint32_t rowBytes() const { return rowBytes_; }
    uint32_t height() const { return height_; }

private:
    uint32_t stride_, rowBytes_, height_;
    PageFence fence_;
    uint8_t* data_ = nullptr;
};

// The rows of img, at its stride, in a plane against an inaccessible page
// (its padding holds the plane's own filler).
inline EdgePlane fencedCopy(const GuardedImage& img, EdgePlane::Side side) {
    EdgePlane fenced(img.rowBytes(), img.height(), img.stride(), side);
    for (uint32_t y = 0; y < img.height(); ++y) std::memcpy(fenced.row(y), img.row(y), img.rowBytes());
    return fenced;
}

// Runs fn(path) for every standard path of `only`, the path applied; the
// platform is reset after each call. Inside a per-target suite
// (HWY_BEFORE_TEST(Suite); TEST_P(Suite, Name) {...}) every Highway target
// the CPU supports is its own test case, so a failure on one target hides
// none of the others.
inline void forEachPath(const std::function<void(const PathConfig& path)>& fn, PathSet only = kStandardPaths) {
    if (!(only - kStandardPaths).empty()) ADD_FAILURE() << "forEachPath runs standard paths only";
    for (const auto& path : standardPaths()) {
        if (!only.has(path.id)) continue;
        path.apply();
        fn(path);
        platform_reset();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Images of several shares of rows, which the caller and the workers take
// side by side: packed rows (each share one kernel call), an odd width with
// an odd first offset, padded strides, narrow rows of many per share.
struct LargeShape {
    uint32_t rowBytes, h;
    bool packed;
    uint32_t offset;  // of the first plane, in elements
    // The stride of rows of `bytes`: those bytes, or 40 units of `unit` bytes more.
    uint32_t stride(uint32_t bytes, uint32_t unit) const { return bytes + (packed ? 0 : 40 * unit); }
};

// Runs check(c, shape, path) for every case c of `cases` and every large
// shape, on the paths where the caller and the workers share one image
// (4 and 16 workers, workers that cannot lock, no units); stops at the
// first fatal failure.
template <class Cases, class Check>
void forEachLargeImage(const Cases& cases, Check check) {
    static constexpr LargeShape kShapes[] = {
        {640, 200, true, 0}, {643, 201, true, 1}, {1000, 150, false, 0}, {96, 1500, true, 0}};
    forEachPath(
        [&](const PathConfig& path) {
            for (const auto& c : cases)
                for (const LargeShape& l : kShapes) {
                    check(c, l, path);
                    if (::testing::Test::HasFatalFailure()) return;
                }
        },
        {k4Workers, k16Workers, kSomeWorkersCannotLock, kNoUnits});
}

// Runs fn(target, path) for every Highway target this CPU supports and every
// standard path. Prefer a per-target suite with forEachPath.
inline void forEachTargetAndPath(const std::function<void(const char* target, const PathConfig& path)>& fn,
                                 PathSet only = kStandardPaths) {
    forEachTarget([&](const char* target) { forEachPath([&](const PathConfig& p) { fn(target, p); }, only); });
}

}  // namespace orvt
