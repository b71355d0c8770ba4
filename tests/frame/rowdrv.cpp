// Unaligned-row drivers: every driver over random widths, row counts,
// strides, offsets and vector lengths, against the row operation applied to
// the caller's images; with kernels that check the row contract (rows at
// multiples of the vector length, whole-vector reads that stay inside the
// scratch or the caller's image) and read whole vectors for real. Without
// scratch the kernels are handed the caller's rows wherever they lie and
// read exactly their bytes.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orv_rowdrv.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// What the kernels see during one driver call.
struct Watch {
    uint32_t vlen = 0;
    bool exactRows = false;  // no scratch: rows at any address, read over their bytes only
    const uint8_t* scratch = nullptr;
    size_t scratchBytes = 0;
    struct Span {
        const uint8_t* lo;
        const uint8_t* hi;
    };
    std::vector<Span> images;  // sources in order, then the destination
    uint32_t src1Stride = 0;
    std::vector<uint32_t> stagedRows;  // per source: rows read from the scratch
    uint32_t dstStagedRows = 0;
    uint32_t calls = 0;
    std::string fault;

    bool inScratch(const uint8_t* p, size_t n) const { return p >= scratch && p + n <= scratch + scratchBytes; }
    bool inImage(size_t i, const uint8_t* p, size_t n) const { return p >= images[i].lo && p + n <= images[i].hi; }

    void note(const std::string& what) {
        if (fault.empty()) fault = what;
    }

    // Checks one kernel call: source i read over whole vectors of its row
    // length, d written over dBytes. Returns the sum of the bytes read so the
    // reads are not optimised away.
    uint32_t check(const uint8_t* const* s, const uint32_t* len, size_t n, const uint8_t* d, uint32_t dBytes,
                   const uint32_t* stride) {
        ++calls;
        uint32_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t span = exactRows ? len[i] : roundUp(len[i], vlen);
            if (!exactRows && reinterpret_cast<uintptr_t>(s[i]) % vlen) note("source " + std::to_string(i) + " row not aligned");
            const bool staged = inScratch(s[i], span);
            if (staged)
                ++stagedRows[i];
            else if (!inImage(i, s[i], span))
                note("source " + std::to_string(i) + " read outside its image and the scratch");
            for (size_t k = 0; k < span; ++k) sum += s[i][k];
            if (i == 0 && stride && *stride != (staged ? roundUp(src1Stride, 128) : src1Stride))
                note("stride argument " + std::to_string(*stride));
        }
        if (!exactRows && reinterpret_cast<uintptr_t>(d) % vlen) note("destination row not aligned");
        if (inScratch(d, dBytes))
            ++dstStagedRows;
        else if (!inImage(n, d, dBytes))
            note("destination written outside its image and the scratch");
        return sum;
    }
};

Watch* g_watch = nullptr;
volatile uint32_t g_sink;

// Row operations (the same formulas give the expected rows).
uint8_t op2(uint8_t a, uint8_t b) { return uint8_t(a - 3 * b); }
uint8_t op3(uint8_t a, uint8_t b, uint8_t m) { return m ? uint8_t(a | b) : 0; }

void kOne(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t stride, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1};
    g_sink = g_watch->check(s, &n, 1, d, n, &stride);
    if (s1 != s2) g_watch->note("one-source kernel given two rows");
    for (uint32_t i = 0; i < n; ++i) d[i] = uint8_t(s1[i] ^ 0x5A);
}
void kScalar(const uint8_t* s1, int32_t scalar, uint32_t n, uint32_t stride, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1};
    g_sink = g_watch->check(s, &n, 1, d, n, &stride);
    for (uint32_t i = 0; i < n; ++i) d[i] = uint8_t(s1[i] + scalar);
}
void kTwo(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t stride, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1, s2};
    const uint32_t len[] = {n, n};
    g_sink = g_watch->check(s, len, 2, d, n, &stride);
    for (uint32_t i = 0; i < n; ++i) d[i] = op2(s1[i], s2[i]);
}
void kWide(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t stride, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1, s2};
    const uint32_t len[] = {n, n};
    g_sink = g_watch->check(s, len, 2, d, 2 * n, &stride);
    for (uint32_t i = 0; i < n; ++i) d[2 * i] = s2[i], d[2 * i + 1] = s1[i];
}
void kMixed(const uint8_t* s1, const uint8_t* s2, uint32_t n, uint32_t stride, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1, s2};
    const uint32_t len[] = {n, n / 2};
    g_sink = g_watch->check(s, len, 2, d, n, &stride);
    for (uint32_t i = 0; i < n / 2; ++i) {
        uint16_t a;
        std::memcpy(&a, s1 + 2 * i, 2);
        a = uint16_t(a + s2[i]);
        std::memcpy(d + 2 * i, &a, 2);
    }
}
uint32_t g_maskBytes = 0;  // the third source's row length in the current call
void kThree(const uint8_t* s1, const uint8_t* s2, uint32_t n, const uint8_t* s3, uint8_t* d, uint32_t) {
    const uint8_t* s[] = {s1, s2, s3};
    const uint32_t len[] = {n, n, g_maskBytes};
    g_sink = g_watch->check(s, len, 3, d, n, nullptr);
    for (uint32_t i = 0; i < n; ++i) d[i] = op3(s1[i], s2[i], s3[uint64_t(i) * g_maskBytes / n]);
}

// One driver: its images' row bytes for a width, how to run it and the
// expected destination row.
struct Driver {
    const char* name;
    int nSrc;
    std::function<uint32_t(int image, uint32_t w)> bytes;  // image nSrc is the destination
    bool evenStep[4];                                      // 16-bit images step by even strides
    std::function<void(uint8_t* const* img, const uint32_t* stride, uint32_t w, uint32_t rows, uint32_t vlen,
                       uint8_t* scratch)>
        run;
    std::function<void(const uint8_t* const* s, uint8_t* d, uint32_t w)> ref;
};

constexpr int32_t kScalarValue = 0x1237;  // low byte 0x37

std::vector<Driver> drivers() {
    auto same = [](int, uint32_t w) { return w; };
    return {
        {"rowdrv_oneSrcOneDst", 1, same, {},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             orv::rowdrv_oneSrcOneDst(m[0], w, r, st[0], m[1], st[1], v, sc, kOne);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[i] = uint8_t(s[0][i] ^ 0x5A);
         }},
        {"rowdrv_oneSrcScalarOneDst", 1, same, {},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             orv::rowdrv_oneSrcScalarOneDst(m[0], w, r, st[0], kScalarValue, m[1], st[1], v, sc, kScalar);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[i] = uint8_t(s[0][i] + 0x37);
         }},
        {"rowdrv_twoSrcOneDst", 2, same, {},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             orv::rowdrv_twoSrcOneDst(m[0], w, r, st[0], m[1], st[1], m[2], st[2], v, sc, kTwo);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[i] = op2(s[0][i], s[1][i]);
         }},
        {"rowdrv_twoSrcOneWideDst", 2, [](int i, uint32_t w) { return i == 2 ? 2 * w : w; }, {false, false, true},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             orv::rowdrv_twoSrcOneWideDst(m[0], w, r, st[0], m[1], st[1], m[2], st[2], v, sc, kWide);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[2 * i] = s[1][i], d[2 * i + 1] = s[0][i];
         }},
        {"rowdrv_twoMixedSrcOneDst", 2, [](int i, uint32_t w) { return i == 1 ? w : 2 * w; }, {true, false, true},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             orv::rowdrv_twoMixedSrcOneDst(m[0], w, r, st[0], m[1], st[1], m[2], st[2], v, sc, kMixed);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) {
                 uint16_t a;
                 std::memcpy(&a, s[0] + 2 * i, 2);
                 a = uint16_t(a + s[1][i]);
                 std::memcpy(d + 2 * i, &a, 2);
             }
         }},
        {"rowdrv_threeSrcOneDst", 3, same, {},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             g_maskBytes = w;
             orv::rowdrv_threeSrcOneDst(m[0], w, r, st[0], m[1], st[1], m[2], st[2], m[3], st[3], v, sc, kThree);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[i] = op3(s[0][i], s[1][i], s[2][i]);
         }},
        // Four bytes per element with one mask byte per element.
        {"rowdrv_threeSrcOneDst, short third source", 3, [](int i, uint32_t w) { return i == 2 ? w / 4 : w; }, {},
         [](uint8_t* const* m, const uint32_t* st, uint32_t w, uint32_t r, uint32_t v, uint8_t* sc) {
             g_maskBytes = w / 4;
             orv::rowdrv_threeSrcOneDst(m[0], w, r, st[0], m[1], st[1], m[2], st[2], m[3], st[3], v, sc, kThree,
                                        w / 4);
         },
         [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
             for (uint32_t i = 0; i < w; ++i) d[i] = op3(s[0][i], s[1][i], s[2][i / 4]);
         }},
    };
}

// One image of a case: its offset from a 128-byte boundary and its stride.
struct Layout {
    uint32_t offset;
    uint32_t stride;      // the stride the driver is given
    uint32_t imageStride; // the stride of the image's rows (the even step for 16-bit images)
};

struct Result {
    std::vector<uint32_t> stagedRows;
    uint32_t dstStagedRows;
};

// Runs a driver over freshly filled images, with the tightest scratch the
// layout needs or none; checks the rows, the canaries and the kernel
// contract.
Result runCase(const Driver& dv, uint32_t w, uint32_t rows, uint32_t vlen, const std::vector<Layout>& lay,
               Rng& rng, const std::string& label, bool withScratch = true) {
    const int n = dv.nSrc;
    std::vector<GuardedImage> img;
    for (int i = 0; i <= n; ++i) img.emplace_back(dv.bytes(i, w), rows, lay[i].imageStride, lay[i].offset);
    for (auto& m : img) m.fillRandom(rng);

    // The tightest scratch the layout needs: each image's stride rounded up
    // to 128, so an over-read or a spill past it shows up under ASan.
    size_t scratchBytes = 0;
    for (int i = 0; i <= n; ++i) scratchBytes += roundUp(lay[i].stride, 128);
    auto* scratch = withScratch ? static_cast<uint8_t*>(std::aligned_alloc(128, scratchBytes)) : nullptr;
    if (scratch)
        std::memset(scratch, 0xCD, scratchBytes);
    else
        scratchBytes = 0;

    Watch watch;
    watch.vlen = vlen;
    watch.exactRows = !withScratch;
    watch.scratch = scratch;
    watch.scratchBytes = scratchBytes;
    watch.src1Stride = lay[0].stride;
    watch.stagedRows.assign(n, 0);
    for (auto& m : img) watch.images.push_back({m.data(), m.row(rows - 1) + m.rowBytes()});
    g_watch = &watch;

    GuardedImage want(dv.bytes(n, w), rows);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* s[3] = {};
        for (int i = 0; i < n; ++i) s[i] = img[i].row(y);
        dv.ref(s, want.row(y), w);
    }

    std::vector<uint8_t*> ptr;
    std::vector<uint32_t> stride;
    for (int i = 0; i <= n; ++i) ptr.push_back(img[i].data()), stride.push_back(lay[i].stride);
    dv.run(ptr.data(), stride.data(), w, rows, vlen, scratch);
    g_watch = nullptr;
    std::free(scratch);

    EXPECT_TRUE(watch.fault.empty()) << label << ": " << watch.fault;
    EXPECT_EQ(watch.calls, rows) << label;
    EXPECT_TRUE(orvt::sameRows(want, img[n])) << label;
    for (int i = 0; i <= n; ++i) EXPECT_TRUE(orvt::intact(img[i])) << label << " image " << i;
    return {watch.stagedRows, watch.dstStagedRows};
}

uint32_t pickWidth(Rng& rng) {
    switch (rng.range(0, 2)) {
    case 0: return uint32_t(rng.range(1, 300));
    case 1: return uint32_t(rng.range(1, 6) * 128 + rng.range(-2, 2));
    default: return uint32_t(rng.range(1, 40));
    }
}

std::string describe(const Driver& dv, uint32_t w, uint32_t rows, uint32_t vlen, const std::vector<Layout>& lay) {
    std::string s = std::string(dv.name) + " w=" + std::to_string(w) + " rows=" + std::to_string(rows) +
                    " vlen=" + std::to_string(vlen);
    for (const Layout& l : lay) s += " [off " + std::to_string(l.offset) + " stride " + std::to_string(l.stride) + "]";
    return s;
}

// A random layout of the driver's images for width w: a third of the images
// at multiples of 128, the others at any offset and stride.
std::vector<Layout> randomLayout(const Driver& dv, uint32_t w, Rng& rng) {
    std::vector<Layout> lay;
    for (int i = 0; i <= dv.nSrc; ++i) {
        const uint32_t bytes = dv.bytes(i, w);
        Layout l{};
        const bool alignedImage = rng.range(0, 2) == 0;
        l.offset = alignedImage ? 0 : uint32_t(rng.range(0, 127));
        l.stride = alignedImage ? roundUp(bytes, 128) + 128 * uint32_t(rng.range(0, 1))
                                : bytes + uint32_t(rng.range(0, 130));
        if (dv.evenStep[i]) l.offset &= ~1u, l.stride = std::max(bytes, l.stride & ~1u);
        l.imageStride = l.stride;
        // Now and then an odd stride for a 16-bit image: its rows are the
        // stride rounded down to even apart.
        if (dv.evenStep[i] && !alignedImage && l.stride > bytes && rng.range(0, 3) == 0) l.stride |= 1;
        lay.push_back(l);
    }
    return lay;
}

uint32_t driverWidth(const Driver& dv, Rng& rng) {
    const uint32_t w = pickWidth(rng);
    return std::string(dv.name).find("short") != std::string::npos ? roundUp(w, 4) : w;
}

// The drivers allocate nothing: the platform heap is left as it was.
TEST(RowDrivers, RandomLayoutsMatchTheRowOperation) {
    const int64_t live = platform_heap_live_blocks();
    Rng rng(0x0D51);
    for (const Driver& dv : drivers()) {
        for (int it = 0; it < 250; ++it) {
            const uint32_t w = driverWidth(dv, rng);
            const uint32_t rows = uint32_t(rng.range(1, 5));
            const uint32_t vlen = rng.range(0, 1) ? 128 : 64;
            const std::vector<Layout> lay = randomLayout(dv, w, rng);
            runCase(dv, w, rows, vlen, lay, rng, describe(dv, w, rows, vlen, lay));
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_EQ(platform_heap_live_blocks(), live);
}

// Without scratch nothing is staged: the kernel gets every row of every
// image where it lies (and the caller's first-source stride), aligned or
// not, the last row of the band too.
TEST(RowDrivers, WithoutScratchEveryRowIsTheCallers) {
    Rng rng(0x1A5E);
    for (const Driver& dv : drivers()) {
        for (int it = 0; it < 150; ++it) {
            const uint32_t w = driverWidth(dv, rng);
            const uint32_t rows = uint32_t(rng.range(1, 5));
            const uint32_t vlen = rng.range(0, 1) ? 128 : 64;
            const std::vector<Layout> lay = randomLayout(dv, w, rng);
            const std::string label = "no scratch / " + describe(dv, w, rows, vlen, lay);
            const Result r = runCase(dv, w, rows, vlen, lay, rng, label, false);
            for (int i = 0; i < dv.nSrc; ++i) EXPECT_EQ(r.stagedRows[i], 0u) << label << " source " << i;
            EXPECT_EQ(r.dstStagedRows, 0u) << label;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Which rows pass through the scratch.
TEST(RowDrivers, StagedRows) {
    struct Case {
        const char* what;
        uint32_t rows;
        uint32_t srcOffset, dstOffset;
        uint32_t wantStagedPerSource, wantDstStaged;
    } cases[] = {
        {"everything at multiples of 128: only the last row", 5, 0, 0, 1, 0},
        {"destination 1 byte off: every destination row", 5, 0, 1, 1, 5},
        {"sources off: every source row", 4, 3, 0, 4, 0},
        {"a band of one row", 1, 0, 0, 1, 0},
    };
    Rng rng(42);
    for (const Driver& dv : drivers()) {
        for (const Case& c : cases) {
            for (uint32_t vlen : {64u, 128u}) {
                const uint32_t w = 200;
                std::vector<Layout> lay;
                for (int i = 0; i <= dv.nSrc; ++i) {
                    const bool dst = i == dv.nSrc;
                    const uint32_t stride = roundUp(dv.bytes(i, w), 128);
                    // A 16-bit image is moved one byte further off when odd.
                    uint32_t off = dst ? c.dstOffset : c.srcOffset;
                    if (dv.evenStep[i] && (off & 1)) ++off;
                    lay.push_back({off, stride, stride});
                }
                const std::string label = std::string(c.what) + " / " + describe(dv, w, c.rows, vlen, lay);
                const Result r = runCase(dv, w, c.rows, vlen, lay, rng, label);
                for (int i = 0; i < dv.nSrc; ++i)
                    EXPECT_EQ(r.stagedRows[i], c.wantStagedPerSource) << label << " source " << i;
                EXPECT_EQ(r.dstStagedRows, c.wantDstStaged) << label;
            }
        }
    }
}

// Images that end exactly with their last row's bytes (heap blocks of that
// size, so the sanitizer build sees any read or write past them).
TEST(RowDrivers, ImagesEndingWithTheirLastRow) {
    Rng rng(99);
    for (const Driver& dv : drivers()) {
        for (uint32_t w : {4u, 100u, 256u, 260u}) {
            for (uint32_t vlen : {64u, 128u}) {
                const uint32_t rows = 3;
                const int n = dv.nSrc;
                std::vector<std::vector<uint8_t>> img;
                std::vector<uint8_t*> ptr;
                std::vector<uint32_t> stride;
                size_t scratchBytes = 0;
                for (int i = 0; i <= n; ++i) {
                    const uint32_t bytes = dv.bytes(i, w), st = bytes + 2 * (i + 1);
                    img.emplace_back(size_t(st) * (rows - 1) + bytes);
                    rng.fill(img.back().data(), img.back().size());
                    ptr.push_back(img.back().data());
                    stride.push_back(st);
                    scratchBytes += roundUp(st, 128);
                }
                auto* scratch = static_cast<uint8_t*>(std::aligned_alloc(128, scratchBytes));
                Watch watch;
                watch.vlen = vlen;
                watch.scratch = scratch;
                watch.scratchBytes = scratchBytes;
                watch.src1Stride = stride[0];
                watch.stagedRows.assign(n, 0);
                for (auto& m : img) watch.images.push_back({m.data(), m.data() + m.size()});
                g_watch = &watch;
                dv.run(ptr.data(), stride.data(), w, rows, vlen, scratch);
                g_watch = nullptr;
                std::free(scratch);
                EXPECT_TRUE(watch.fault.empty()) << dv.name << " w=" << w << ": " << watch.fault;
                std::vector<uint8_t> want(dv.bytes(n, w));
                for (uint32_t y = 0; y < rows; ++y) {
                    const uint8_t* s[3] = {};
                    for (int i = 0; i < n; ++i) s[i] = img[i].data() + size_t(y) * stride[i];
                    dv.ref(s, want.data(), w);
                    ASSERT_EQ(0, std::memcmp(want.data(), img[n].data() + size_t(y) * stride[n], want.size()))
                        << dv.name << " w=" << w << " row " << y;
                }
            }
        }
    }
}

TEST(RowDrivers, NoRowsDoNothing) {
    Rng rng(1);
    GuardedImage src(64, 1), dst(64, 1);
    src.fillRandom(rng);
    dst.fill(0x77);
    Watch watch;
    g_watch = &watch;
    orv::rowdrv_twoSrcOneDst(src.data(), 64, 0, 128, src.data(), 128, dst.data(), 128, 128, nullptr, kTwo);
    orv::rowdrv_oneSrcOneDst(src.data(), 64, 0, 128, dst.data(), 128, 128, nullptr, kOne);
    g_watch = nullptr;
    EXPECT_EQ(watch.calls, 0u);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(dst.data()[i], 0x77);
}

// The row copies move exactly one row, whatever the strides say.
TEST(RowDrivers, RowCopies) {
    Rng rng(5);
    for (uint32_t w : {1u, 63u, 128u, 200u}) {
        GuardedImage src(w, 2, 0, 9), aligned(w, 2, roundUp(w, 128), 0), back(w, 2, 0, 77);
        src.fillRandom(rng);
        aligned.fill(0);
        back.fill(0);
        orv::wmuCopyRowToAligned(src.data(), w, src.stride(), 128, aligned.data(), aligned.stride());
        orv::wmuCopyRowFromAligned(aligned.data(), w, aligned.stride(), 128, back.data(), back.stride());
        EXPECT_EQ(0, std::memcmp(back.data(), src.data(), w)) << w;
        for (uint32_t i = 0; i < w; ++i) ASSERT_EQ(back.row(1)[i], 0) << "second row written, w=" << w;
        EXPECT_TRUE(orvt::intact(aligned));
        EXPECT_TRUE(orvt::intact(back));
    }
}

}  // namespace
