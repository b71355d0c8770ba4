// The band kit: plane checks and stride defaults, the staging scratch size,
// the path choice, a row operation over every path and platform
// configuration, halo rows.
#include <atomic>
#include <cstring>
#include <vector>

#include "orv_kit.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orv::PlaneArg;
using orv::RowArgs;
using orv::RowOp;
using orv::RowShape;

class Kit : public orvt::PlatformTest {};

TEST_F(Kit, CheckPlanesDefaultsAndRejects) {
    uint8_t a[8], b[8];
    struct Case {
        const char* what;
        const void* p1;
        const void* p2;
        uint32_t width, height, stride1, stride2, pixelBytes;
        bool ok;
        uint32_t wantStride1, wantStride2;
    } cases[] = {
        {"packed defaults", a, b, 10, 3, 0, 0, 4, true, 40, 40},
        {"given strides kept", a, b, 10, 3, 41, 0, 4, true, 41, 40},
        {"null first", nullptr, b, 10, 3, 0, 0, 1, false, 10, 10},
        {"null second", a, nullptr, 10, 3, 0, 0, 1, false, 10, 10},
        {"zero width", a, b, 0, 3, 5, 5, 1, false, 5, 5},
        {"zero height", a, b, 10, 0, 0, 0, 1, false, 10, 10},
        {"stride below row", a, b, 10, 3, 39, 0, 4, false, 39, 40},
        // The row of 2^30 four-byte pixels does not fit 32 bits: no default
        // stride can hold it, nor can any given one.
        {"row beyond 32 bits, default", a, b, 0x40000000u, 1, 0, 0, 4, false, 0, 0},
        {"row beyond 32 bits, given", a, b, 0x40000000u, 1, 0xFFFFFFF0u, 0xFFFFFFF0u, 4, false, 0xFFFFFFF0u,
         0xFFFFFFF0u},
        {"wrapping three-byte row", a, b, 0x55555556u, 1, 0, 0x55555556u, 3, false, 0, 0x55555556u},
    };
    for (const Case& c : cases) {
        orvt::LogCapture log;
        uint32_t s1 = c.stride1, s2 = c.stride2;
        EXPECT_EQ(orv::checkPlanes("kitCheck", c.width, c.height, {{c.p1, &s1, c.pixelBytes}, {c.p2, &s2, c.pixelBytes}}),
                  c.ok)
            << c.what;
        EXPECT_EQ(s1, c.wantStride1) << c.what;
        EXPECT_EQ(s2, c.wantStride2) << c.what;
        EXPECT_EQ(log.count("in: kitCheck", 2), c.ok ? 0u : 1u) << c.what << "\n" << log.dump();
    }
}

TEST_F(Kit, CheckPlanesRoundsToWholeElements) {
    uint8_t a[8];
    uint32_t s = 45;
    ASSERT_TRUE(orv::checkPlanes("kitCheck", 10, 2, {{a, &s, 4}}, orv::Strides::WholeElements));
    EXPECT_EQ(s, 44u);
}

// Per image its stride + 384 rounded up to 128; no vector path once the
// slices of a whole run would not fit one allocation.
TEST_F(Kit, ScratchBytesIn64Bits) {
    EXPECT_EQ(orv::rowdrvScratchBytes({0}), 384u);
    EXPECT_EQ(orv::rowdrvScratchBytes({1}), 512u);
    EXPECT_EQ(orv::rowdrvScratchBytes({128, 130, 40}), 512u + 640u + 512u);
    // 0xFFFFFF80 + 511 wraps to 383 in 32 bits.
    EXPECT_EQ(orv::rowdrvScratchBytes({0xFFFFFF80u, 0xFFFFFF80u, 40}), 0u);
    EXPECT_EQ(orv::rowdrvScratchBytes({0xFFFFFFF0u}), 0u);
    // 16 slices of 0x0FFFFF80 bytes fit 2^32 - 1 exactly ...
    EXPECT_EQ(orv::rowdrvScratchBytes({0x0FFFFF80u - 384}), 0x0FFFFF80u);
    // ... one more line does not.
    EXPECT_EQ(orv::rowdrvScratchBytes({0x0FFFFF80u - 383}), 0u);
}

TEST_F(Kit, ChoosePath) {
    uint8_t s[1];
    using orv::Path;
    EXPECT_EQ(orv::choosePath(128, s, true, true), Path::Vector);
    EXPECT_EQ(orv::choosePath(64, nullptr, false, false), Path::Vector);
    EXPECT_EQ(orv::choosePath(128, nullptr, true, true), Path::ScalarUnit);
    EXPECT_EQ(orv::choosePath(0, s, true, true), Path::ScalarUnit);
    EXPECT_EQ(orv::choosePath(-1, s, true, false), Path::C);
}

// ---- a row operation over every path ----

// The operation: d = a + b (mod 256), with the path each row took counted.
std::atomic<uint32_t> g_vectorRows, g_unitRows, g_cRows, g_misaligned;

void vectorKernel(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t, uint8_t* d, uint32_t vlen) {
    if (!orv::aligned(s1, 128) || !orv::aligned(s2, 128) || !orv::aligned(d, 128) || (vlen != 64 && vlen != 128))
        ++g_misaligned;
    for (uint32_t x = 0; x < n; ++x) d[x] = uint8_t(s1[x] + s2[x]);
    ++g_vectorRows;
}

void unitRow(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    if (!orv::aligned(s[0], 8) || !orv::aligned(s[1], 8) || !orv::aligned(d, 8)) ++g_misaligned;
    for (uint32_t x = 0; x < a.width; ++x) d[x] = uint8_t(s[0][x] + s[1][x]);
    ++g_unitRows;
}

void cRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            d[size_t(y) * a.dstStride + x] =
                uint8_t(s[0][size_t(y) * a.srcStride[0] + x] + s[1][size_t(y) * a.srcStride[1] + x]);
    g_cRows += rows;
}

RowOp addOp() {
    RowOp op;
    op.shape = RowShape::TwoSrc;
    op.vector = vectorKernel;
    op.unit = unitRow;
    op.unitMinWidth = 8;
    op.cform = cRows;
    return op;
}

// The planes of one call of the add operation over a geometry: random
// sources, the destination and the rows it must hold.
RowArgs argsOf(const orvt::GuardedImage& a, const orvt::GuardedImage& b, orvt::GuardedImage& d, uint32_t w,
               uint32_t h) {
    RowArgs args;
    args.src[0] = a.data();
    args.src[1] = b.data();
    args.srcStride[0] = a.stride();
    args.srcStride[1] = b.stride();
    args.dst = d.data();
    args.dstStride = d.stride();
    args.width = w;
    args.height = h;
    return args;
}

struct AddImages {
    orvt::GuardedImage a, b, d, want;
    RowArgs args;
    AddImages(const orvt::Geometry& g, orvt::Rng& rng)
        : a(orvt::planeOf(g, 0, 1)),
          b(orvt::planeOf(g, 1, 1)),
          d(orvt::planeOf(g, 2, 1)),
          want(orvt::planeOf(g, 2, 1)) {
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < g.h; ++y)
            for (uint32_t x = 0; x < g.w; ++x) want.row(y)[x] = uint8_t(a.row(y)[x] + b.row(y)[x]);
        args = argsOf(a, b, d, g.w, g.h);
    }
};

class KitRowOp : public orvt::PlatformTest {};

TEST_F(KitRowOp, EveryPathEqualsTheCForm) {
    const RowOp op = addOp();
    orvt::Rng rng(7);
    uint32_t seen[3] = {};
    for (const orvt::FailurePath& path : orvt::pathsWithFailures()) {
        for (int iter = 0; iter < 12; ++iter) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1}, {1}, {1}});
            AddImages im(g, rng);
            const orvt::GuardedImage &want = im.want, &d = im.d;
            path.apply();
            g_vectorRows = g_unitRows = g_cRows = g_misaligned = 0;
            orv::runRowOpJob("kitAdd", op, im.args);
            platform_reset();
            SCOPED_TRACE(path.name + " " + std::to_string(g.w) + "x" + std::to_string(g.h));
            EXPECT_TRUE(orvt::sameRows(want, d));
            EXPECT_TRUE(orvt::intact(d));
            EXPECT_EQ(g_misaligned.load(), 0u);
            EXPECT_EQ(g_vectorRows + g_unitRows + g_cRows, g.h);
            seen[0] += g_vectorRows, seen[1] += g_unitRows, seen[2] += g_cRows;
        }
    }
    EXPECT_GT(seen[0], 0u) << "vector path never taken";
    EXPECT_GT(seen[1], 0u) << "scalar-unit path never taken";
    EXPECT_GT(seen[2], 0u) << "C form never taken";
}

// Strides whose staging scratch cannot be had take the scalar paths, and
// touch nothing beyond the one row of the image.
TEST_F(KitRowOp, UnstageableStridesTakeTheScalarPath) {
    const RowOp op = addOp();
    std::vector<uint8_t> a(40, 3), b(40, 4), d(40, 0);
    RowArgs args;
    args.src[0] = a.data();
    args.src[1] = b.data();
    args.srcStride[0] = args.srcStride[1] = 0xFFFFFF80u;
    args.dst = d.data();
    args.dstStride = 0;
    args.width = 40;
    args.height = 1;
    EXPECT_EQ(orv::rowOpScratchBytes(op, args), 0u);
    g_vectorRows = 0;
    orv::runRowOpJob("kitAdd", op, args);
    EXPECT_EQ(g_vectorRows.load(), 0u);
    EXPECT_EQ(d, std::vector<uint8_t>(40, 7));
}

// A vector kernel that takes rows at any address: the operation asks for no
// scratch, and on the default platform (units reserved, every lock granted)
// every row takes the vector path on the caller's own rows, aligned or not,
// with the heap refusing every request.
struct Span {
    const uint8_t* lo;
    const uint8_t* hi;
    bool holds(const uint8_t* p, size_t n) const { return p >= lo && p + n <= hi; }
};
Span g_spans[3];  // the call's sources and destination

void anyAddressKernel(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t, uint8_t* d, uint32_t vlen) {
    if (!g_spans[0].holds(s1, n) || !g_spans[1].holds(s2, n) || !g_spans[2].holds(d, n) || (vlen != 64 && vlen != 128))
        ++g_misaligned;
    for (uint32_t x = 0; x < n; ++x) d[x] = uint8_t(s1[x] + s2[x]);
    ++g_vectorRows;
}

TEST_F(KitRowOp, AnyAddressKernelTakesTheCallersRowsWithoutScratch) {
    RowOp op = addOp();
    op.vector = anyAddressKernel;
    op.vectorAnyAddress = true;
    orvt::Rng rng(11);
    for (int iter = 0; iter < 40; ++iter) {
        const orvt::Geometry g = orvt::randomGeometry(rng, {{1}, {1}, {1}}, {20, 21, 45, 61});
        AddImages im(g, rng);
        const orvt::GuardedImage &want = im.want, &d = im.d;
        const RowArgs& args = im.args;
        const orvt::GuardedImage* img[] = {&im.a, &im.b, &im.d};
        for (int i = 0; i < 3; ++i) g_spans[i] = {img[i]->data(), img[i]->row(g.h - 1) + g.w};
        EXPECT_EQ(orv::rowOpScratchBytes(op, args), 0u);
        g_vectorRows = g_unitRows = g_cRows = g_misaligned = 0;
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        orv::runRowOpJob("kitAdd", op, args);
        platform_heap_refuse_all(0);
        SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + " offsets " + std::to_string(g.offset[0]) +
                     "/" + std::to_string(g.offset[1]) + "/" + std::to_string(g.offset[2]));
        EXPECT_EQ(log.count("Allocation failed"), 0u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, d));
        EXPECT_TRUE(orvt::intact(d));
        EXPECT_EQ(g_misaligned.load(), 0u);
        EXPECT_EQ(g_vectorRows.load(), g.h);
    }
}


// ---- the row operation on the band runner ----

// Every path and platform configuration, on a pool plan (no lock: never the
// vector path, no scratch) and on a WMU plan (staging scratch per worker):
// the C form's rows, nothing outside them, every row once; or, when the
// scratch cannot be had, nothing run and nothing written.
TEST_F(KitRowOp, RunRowOpBandsEqualsTheCForm) {
    const RowOp op = addOp();
    orvt::Rng rng(17);
    uint32_t vectorSeen = 0;
    for (const orvt::FailurePath& path : orvt::pathsWithFailures()) {
        for (int iter = 0; iter < 8; ++iter) {
            const bool locked = iter % 2;
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1}, {1}, {1}});
            AddImages im(g, rng);
            const orvt::GuardedImage &want = im.want, &d = im.d;
            const RowArgs& args = im.args;
            path.apply();
            g_vectorRows = g_unitRows = g_cRows = g_misaligned = 0;
            orv::BandResult r;
            {
                orv::WmuReservation res;
                const orv::BandPlan plan =
                    locked ? orv::BandPlan::wmu("kit.cpp", res, g.h, 7) : orv::BandPlan::pool("kit.cpp", g.h, 7);
                r = orv::runRowOpBands(plan, op, args);
            }
            platform_reset();
            SCOPED_TRACE(path.name + (locked ? " wmu " : " pool ") + std::to_string(g.w) + "x" + std::to_string(g.h));
            EXPECT_TRUE(orvt::intact(d));
            if (!r.ran) {
                EXPECT_TRUE(locked);  // only a plan with a lock asks for scratch
                EXPECT_EQ(g_vectorRows + g_unitRows + g_cRows, 0u);
                for (uint32_t y = 0; y < g.h; ++y)
                    for (uint32_t x = 0; x < g.w; ++x) ASSERT_EQ(d.row(y)[x], 0xA5) << "written without scratch";
                continue;
            }
            EXPECT_TRUE(orvt::sameRows(want, d));
            EXPECT_TRUE(orvt::intact(d));
            EXPECT_EQ(g_misaligned.load(), 0u);
            EXPECT_EQ(g_vectorRows + g_unitRows + g_cRows, g.h);
            if (!locked) EXPECT_EQ(g_vectorRows.load(), 0u);
            vectorSeen += g_vectorRows;
        }
    }
    EXPECT_GT(vectorSeen, 0u) << "vector path never taken";
}

// Kernel calls per band: packed rows join into one call when the operation
// says so, unless a stride is not the row, the scalar-unit path prefetches
// (its rows stay apart), or the band has one row. The joined call sees all
// the band's pixels and gives the C form's bytes.
std::atomic<uint32_t> g_calls, g_pixels;

void countingAnyAddress(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t, uint8_t* d, uint32_t) {
    for (uint32_t x = 0; x < n; ++x) d[x] = uint8_t(s1[x] + s2[x]);
    ++g_calls;
    g_pixels += n;
}

void countingUnit(const RowArgs& a, const uint8_t* const* s, uint8_t* d) {
    for (uint32_t x = 0; x < a.width; ++x) d[x] = uint8_t(s[0][x] + s[1][x]);
    ++g_calls;
    g_pixels += a.width;
}

TEST_F(KitRowOp, JoinPackedRowsAndPrefetchSource) {
    struct Case {
        const char* what;
        bool join, vectorPath;
        uint8_t prefetch;
        uint32_t srcPad, rows, wantCalls;
    } cases[] = {
        {"vector, packed, joined", true, true, 0, 0, 5, 1},
        {"vector, packed, not joined", false, true, 0, 0, 5, 5},
        {"vector, padded stride", true, true, 0, 8, 5, 5},
        {"vector, one row", true, true, 0, 0, 1, 1},
        {"unit, packed, joined", true, false, 0, 0, 5, 1},
        {"unit, packed, prefetching", true, false, 1, 0, 5, 5},
        {"unit, prefetching the second source", true, false, 2, 0, 5, 5},
        {"unit, padded stride, prefetching", true, false, 1, 8, 5, 5},
    };
    const uint32_t w = 64;
    orvt::Rng rng(19);
    for (const Case& c : cases) {
        RowOp op = addOp();
        op.vector = countingAnyAddress;
        op.vectorAnyAddress = true;
        op.unit = countingUnit;
        op.joinPackedRows = c.join;
        op.prefetchSource = c.prefetch;
        op.prefetchRows = 2;
        orvt::GuardedImage a(w, c.rows, w + c.srcPad), b(w, c.rows, w + c.srcPad), d(w, c.rows, w),
            want(w, c.rows, w);
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < c.rows; ++y)
            for (uint32_t x = 0; x < w; ++x) want.row(y)[x] = uint8_t(a.row(y)[x] + b.row(y)[x]);
        const RowArgs args = argsOf(a, b, d, w, c.rows);
        g_calls = g_pixels = 0;
        orv::runRowOpBand(op, args, 0, c.rows, c.vectorPath ? 128 : 0, nullptr);
        EXPECT_EQ(g_calls.load(), c.wantCalls) << c.what;
        EXPECT_EQ(g_pixels.load(), w * c.rows) << c.what;
        EXPECT_TRUE(orvt::sameRows(want, d)) << c.what;
        EXPECT_TRUE(orvt::intact(d)) << c.what;
    }
}

// An any-address vector kernel with vectorAlign: taken where the first
// source, the destination and their strides are multiples of it (the second
// source anywhere), else the scalar-unit path.
TEST_F(KitRowOp, VectorAlignGatesTheAnyAddressKernel) {
    struct Case {
        const char* what;
        uint32_t off1, off2, offd, stride;
        bool vector;
    } cases[] = {
        {"all aligned", 0, 0, 0, 128, true},
        {"second source off", 0, 8, 0, 128, true},
        {"first source off", 8, 0, 0, 128, false},
        {"destination off", 0, 0, 8, 128, false},
        {"stride off", 0, 0, 0, 136, false},
    };
    orvt::Rng rng(23);
    for (const Case& c : cases) {
        RowOp op = addOp();
        op.vector = countingAnyAddress;
        op.vectorAnyAddress = true;
        op.vectorAlign = 128;
        orvt::GuardedImage a(64, 3, c.stride, c.off1), b(64, 3, c.stride, c.off2), d(64, 3, c.stride, c.offd);
        a.fillRandom(rng);
        b.fillRandom(rng);
        const RowArgs args = argsOf(a, b, d, 64, 3);
        g_calls = 0;
        g_unitRows = 0;
        orv::runRowOpBand(op, args, 0, 3, 128, nullptr);
        EXPECT_EQ(g_calls.load(), c.vector ? 3u : 0u) << c.what;
        EXPECT_EQ(g_unitRows.load(), c.vector ? 0u : 3u) << c.what;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(d.row(y)[x], uint8_t(a.row(y)[x] + b.row(y)[x])) << c.what;
    }
}

TEST_F(Kit, ScratchSliceRoundsTo128AndRefusesBeyond32Bits) {
    const struct {
        uint64_t bytes;
        uint32_t want;
    } cases[] = {
        {0, 0},
        {1, 128},
        {128, 128},
        {129, 256},
        {0xFFFFFF80ull, 0xFFFFFF80u},
        {0xFFFFFF81ull, 0},  // rounds to 2^32
        {0xFFFFFFFFull, 0},
        {0x100000000ull, 0},
        {~0ull, 0},  // no wrap to a small slice
    };
    for (const auto& c : cases) EXPECT_EQ(orv::scratchSlice(c.bytes), c.want) << c.bytes;
}

}  // namespace
