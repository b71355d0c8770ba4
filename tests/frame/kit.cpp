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

class KitRowOp : public orvt::PlatformTest {};

TEST_F(KitRowOp, EveryPathEqualsTheCForm) {
    const RowOp op = addOp();
    orvt::Rng rng(7);
    uint32_t seen[3] = {};
    for (const orvt::FailurePath& path : orvt::pathsWithFailures()) {
        for (int iter = 0; iter < 12; ++iter) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1}, {1}, {1}});
            orvt::GuardedImage a = orvt::planeOf(g, 0, 1), b = orvt::planeOf(g, 1, 1), d = orvt::planeOf(g, 2, 1);
            orvt::GuardedImage want = orvt::planeOf(g, 2, 1);
            a.fillRandom(rng);
            b.fillRandom(rng);
            for (uint32_t y = 0; y < g.h; ++y)
                for (uint32_t x = 0; x < g.w; ++x) want.row(y)[x] = uint8_t(a.row(y)[x] + b.row(y)[x]);
            RowArgs args;
            args.src[0] = a.data();
            args.src[1] = b.data();
            args.srcStride[0] = a.stride();
            args.srcStride[1] = b.stride();
            args.dst = d.data();
            args.dstStride = d.stride();
            args.width = g.w;
            args.height = g.h;
            path.apply();
            g_vectorRows = g_unitRows = g_cRows = g_misaligned = 0;
            orv::runRowOpJob("kitAdd", op, args);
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
        orvt::GuardedImage a = orvt::planeOf(g, 0, 1), b = orvt::planeOf(g, 1, 1), d = orvt::planeOf(g, 2, 1);
        orvt::GuardedImage want = orvt::planeOf(g, 2, 1);
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < g.h; ++y)
            for (uint32_t x = 0; x < g.w; ++x) want.row(y)[x] = uint8_t(a.row(y)[x] + b.row(y)[x]);
        const orvt::GuardedImage* img[] = {&a, &b, &d};
        for (int i = 0; i < 3; ++i) g_spans[i] = {img[i]->data(), img[i]->row(g.h - 1) + g.w};
        RowArgs args;
        args.src[0] = a.data();
        args.src[1] = b.data();
        args.srcStride[0] = a.stride();
        args.srcStride[1] = b.stride();
        args.dst = d.data();
        args.dstStride = d.stride();
        args.width = g.w;
        args.height = g.h;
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

}  // namespace
