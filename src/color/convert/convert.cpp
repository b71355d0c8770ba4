// Colour conversions between packed RGB, the YCbCr layouts and LAB: the
// entries. Each replaces zero strides by its planes' defaults, logs its
// call, checks its planes and runs its rows: on the caller's thread, or for
// a large image in bands on the pool's workers (every row is computed alike
// wherever it runs).
#include "color/convert/convert.h"

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"

// Macros at the end generate the exported functions, which pack their arguments into layout and
// plane descriptors and call one of a few shared entry functions. Those funnel into runUnits,
// which either makes one direct call or cuts the work into bands. Work is counted in row units:
// one row, or two where 4:2:0 chroma is shared by a pair, so a band cannot split a pair. Strides
// must be filled in before the plane checks, because a stride still zero by then marks a default
// too large for 32 bits.
ORV_LOG_FILE("wrappers");

namespace orv::color {
namespace {

// Bytes read and written from which a call shares its rows with the pool,
// and bands there for each thread that takes them (the workers and the
// caller's own thread): a whole number each, so when every thread runs none
// waits on a last band of another's.
constexpr uint64_t kPoolBytes = 512 * 1024;
constexpr uint32_t kBandsPerThread = 4;
// Reports of rows too narrow for their chroma at the most in one call (an
// image of 2^32 - 1 rows would otherwise log for minutes).
constexpr uint32_t kMaxRowReports = 4096;

// Runs fn over `units` row units, on the pool when the call moves at least
// kPoolBytes (bytes per unit given) and the pool has more than one worker.
template <class F>
void runUnits(uint32_t units, uint64_t unitBytes, F&& fn) {
    // Three cases stay on the caller's thread: fewer than two workers, too few bytes to repay the
    // hand-over, and fewer than two units for each worker. With 4 workers, 7 units run directly
    // however wide the rows are.
    const uint32_t workers = poolWorkers();
    if (workers < 2 || uint64_t(units) * unitBytes < kPoolBytes || units < 2 * workers) {
        fn(0u, units);
        return;
    }
    // The caller counts as a thread, so 4 workers give (4 + 1) * 4 = 20 bands.
    const uint32_t bands = (workers + 1) * kBandsPerThread;
    // Rounded up so that the bands cover every unit: 1081 units in 20 bands give 55 units a band,
    // the last band being shorter.
    const uint32_t chunk = uint32_t((uint64_t(units) + bands - 1) / bands);  // units may be 2^32 - 1
    // The plan counts in units, not pixel rows, so fn receives a first unit and a unit count.
    // Callers that work in pairs must turn these into rows themselves.
    BandPlan plan = BandPlan::pool(kOrvLogFile, units, chunk);
    plan.coordinatorHelps = true;  // the caller's thread takes bands beside the workers
    plan.affinity = true;          // each thread its last run's bands, still in its cache
    // fn is held by reference, and the callers' lambdas in turn refer to their own locals, so this
    // relies on all bands being finished when runBands returns. Bands may run at the same time, so
    // fn must not write state shared between units.
    runBands(plan, [&](const Band& b) { fn(b.first, b.count); });
}

// A stride given by the caller is kept as it is, even if too small; planeFits judges it later. A
// default that does not fit 32 bits becomes 0 instead of being cut short: 2^30 pixels of 4 bytes
// need 2^32 bytes a row, which truncation would turn into a small, wrong stride.
inline uint32_t strideOr(uint32_t stride, uint64_t rowBytes) {
    return stride ? stride : rowBytes > UINT32_MAX ? 0 : uint32_t(rowBytes);
}

// The default strides of a YCbCr image's planes.
template <class T>
void defaultStrides(Ycc l, uint32_t w, YccPlanes<T>& p) {
    // Luma takes one byte a pixel, so its default stride is the width itself.
    p.yStride = strideOr(p.yStride, w);
    p.cbStride = strideOr(p.cbStride, chromaRowBytes(l, w));
    // A pseudo-planar image keeps both chroma components in the plane at cb, so crStride is left
    // alone and is not read by the checks either.
    if (!l.pseudo) p.crStride = strideOr(p.crStride, chromaRowBytes(l, w));
}

// A plane of `rows` rows: a pointer, and a stride holding its row.
inline bool planeFits(const void* ptr, uint32_t stride, uint64_t rowBytes) {
    // The test for a zero stride catches defaults that strideOr could not represent. The
    // comparison is 64-bit because a row's byte count can exceed any 32-bit stride.
    return ptr && stride && uint64_t(stride) >= rowBytes;
}
template <class T>
bool yccFits(Ycc l, uint32_t w, const YccPlanes<T>& p) {
    // This is the size of one chroma row in one plane; planar images need it in cb and cr alike,
    // pseudo-planar ones in cb alone, where cr may be null.
    const uint64_t c = chromaRowBytes(l, w);
    return planeFits(p.y, p.yStride, w) && planeFits(p.cb, p.cbStride, c) &&
           (l.pseudo || planeFits(p.cr, p.crStride, c));
}

// Bytes a row unit of a YCbCr image moves (both rows of a 4:2:0 pair).
uint64_t yccUnitBytes(Ycc l, uint32_t w) {
    // A 4:2:0 unit holds two luma rows but only one row of chroma. At width 640 the luma share is
    // thus 1280 bytes, against 640 for the other samplings. Planar chroma is counted twice, once
    // for each plane.
    const uint64_t rows = l.sub == Sub::S420 ? 2 : 1;
    return rows * w + chromaRowBytes(l, w) * (l.pseudo ? 1 : 2);
}

}  // namespace

// ---- packed RGB to YCbCr ----

void rgbToYccEntry(const char* name, const Packed& p, Ycc l, const uint8_t* src, uint32_t w, uint32_t h,
                   uint32_t ss, YccPlanes<uint8_t> d) {
    // Defaults are set before logging, so the log shows the strides really used. The planes struct
    // is passed by value, so the caller's copy does not change.
    ss = strideOr(ss, uint64_t(w) * p.bytes);
    defaultStrides(l, w, d);
    if (!l.pseudo) {
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstY=%p, dstCb=%p, dstCr=%p, dstYStride=%d",
                   name, (const void*)src, (int)w, (int)h, (int)ss, (void*)d.y, (void*)d.cb, (void*)d.cr,
                   (int)d.yStride);
        ORV_LOG_RT(1, "%s:dstCbStride=%d, dstCrStride=%d", name, (int)d.cbStride, (int)d.crStride);
    } else if (p.bytes == 2 && l.sub == Sub::S444) {
        // Two-byte pixels to pseudo-planar 4:4:4 have a branch of their own only for this text,
        // which differs from the general one below by the backquote after the source pointer.
        ORV_LOG_RT(1, "%s:src=%p`, srcWidth=%d, srcHeight=%d, srcStride=%d, dstY=%p, dstC=%p, dstYStride=%d, dstCStride=%d",
                   name, (const void*)src, (int)w, (int)h, (int)ss, (void*)d.y, (void*)d.cb, (int)d.yStride,
                   (int)d.cbStride);
    } else {
        ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dstY=%p, dstC=%p, dstYStride=%d, dstCStride=%d",
                   name, (const void*)src, (int)w, (int)h, (int)ss, (void*)d.y, (void*)d.cb, (int)d.yStride,
                   (int)d.cbStride);
    }
    // An empty image returns before the plane check, so null pointers are accepted with a zero
    // width or height.
    if (!w || !h) return;
    ORV_CHECK(planeFits(src, ss, uint64_t(w) * p.bytes) && yccFits(l, w, d), name);
    // Bytes read plus bytes written for one unit. For 4:2:0 two packed rows are read: 1920 pixels
    // of 3 bytes make 11520 bytes, to which the YCbCr side is added.
    const uint64_t unitBytes = (l.sub == Sub::S420 ? 2 : 1) * uint64_t(w) * p.bytes + yccUnitBytes(l, w);
    const bool pairs = l.sub == Sub::S420;
    // The unit count and unitBytes both have to follow the same 4:2:0 test; if one counted rows
    // and the other pairs, the pool threshold would be off by a factor of two.
    runUnits(rowUnits(pairs, h), unitBytes, [&](uint32_t first, uint32_t count) {
        rgbToYccRows(rgbToYccRowFast, p, l, src, ss, d, w, h, first, count);
    });
}

// ---- YCbCr to packed RGB ----

void yccToRgbEntry(const char* name, const char* rowName, const Packed& p, Ycc l, YccPlanes<const uint8_t> s,
                   uint32_t w, uint32_t h, uint8_t* dst, uint32_t ds, bool logGivenDstStride) {
    // Saved before the default overwrites it, since some conversions log the stride as the caller
    // passed it, zero included.
    const uint32_t givenDs = ds;
    ds = strideOr(ds, uint64_t(w) * p.bytes);
    defaultStrides(l, w, s);
    const uint32_t shownDs = logGivenDstStride ? givenDs : ds;
    if (!l.pseudo) {
        ORV_LOG_RT(1, "%s:srcY=%p, srcCb=%p, srcCr=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCbStride=%d, srcCrStride=%d",
                   name, (const void*)s.y, (const void*)s.cb, (const void*)s.cr, (int)w, (int)h, (int)s.yStride,
                   (int)s.cbStride, (int)s.crStride);
        ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", name, (void*)dst, (int)shownDs);
    } else {
        ORV_LOG_RT(1, "%s:srcY=%p, srcC=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCStride=%d, dst=%p, dstStride=%d",
                   name, (const void*)s.y, (const void*)s.cb, (int)w, (int)h, (int)s.yStride, (int)s.cbStride,
                   (void*)dst, (int)shownDs);
    }
    // The order of the next tests matters. No rows means nothing to report; a width of 0 or 1 with
    // subsampled chroma is reported row by row; and only then does a zero width, now possible for
    // 4:4:4 alone, return silently. All of this comes before the plane check, so these cases do
    // not depend on valid pointers.
    if (!h) return;
    if (l.sub != Sub::S444 && w < 2) {  // every row reports its width and writes nothing
        // The cap limits the reports only: 10000 narrow rows give 4096 reports, 100 rows give 100.
        for (uint32_t r = 0; r < h && r < kMaxRowReports; ++r) orv_err_printf(rowName, __LINE__);
        return;
    }
    if (!w) return;
    ORV_CHECK(yccFits(l, w, s) && planeFits(dst, ds, uint64_t(w) * p.bytes), name);
    const bool pairs = l.sub == Sub::S420;
    const uint64_t unitBytes = (pairs ? 2 : 1) * uint64_t(w) * p.bytes + yccUnitBytes(l, w);
    // rowName travels on to the row routine, which is thus given the same name as the reports
    // above, while name serves the log and the plane check.
    runUnits(rowUnits(pairs, h), unitBytes, [&](uint32_t first, uint32_t count) {
        yccToRgbRows(yccToRgbPairFast, p, l, s, dst, ds, w, h, first, count, rowName);
    });
}

// ---- packed to packed, and LAB ----

void repackEntry(const char* name, const Packed& sp, const Packed& dp, const uint8_t* src, uint32_t w, uint32_t h,
                 uint32_t ss, uint8_t* dst, uint32_t ds) {
    // Source and destination take their defaults from their own pixel sizes, so the two strides
    // may differ for one width.
    ss = strideOr(ss, uint64_t(w) * sp.bytes);
    ds = strideOr(ds, uint64_t(w) * dp.bytes);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)w, (int)h, (int)ss, (void*)dst, (int)ds);
    if (!w || !h) return;
    ORV_CHECK(planeFits(src, ss, uint64_t(w) * sp.bytes) && planeFits(dst, ds, uint64_t(w) * dp.bytes), name);
    // No chroma is shared here, so a unit is a single row. From 3-byte to 4-byte pixels at width
    // 1000 a row moves 7000 bytes, and the pool threshold of 524288 is reached at 75 rows.
    runUnits(h, uint64_t(w) * (sp.bytes + dp.bytes), [&](uint32_t first, uint32_t count) {
        repackRows(repackRowFast, sp, dp, src, ss, dst, ds, w, first, count);
    });
}

// Both sides use 4 bytes a pixel, so 8 bytes move per pixel; the further factor of 8 is a weight
// for the cost of the arithmetic. The pool threshold thus falls from 65536 pixels to 8192, such as
// 128 x 64.
void labEntry(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* dst, uint32_t ds) {
    static constexpr char name[] = "orvColorRGBA8888ToLABu8";
    // Logged once before and once after the defaults, so that a zero stride from the caller can be
    // told from a computed one.
    ORV_LOG(2, "srcStr=%d,dstStr=%d", (int)ss, (int)ds);
    ss = strideOr(ss, uint64_t(w) * 4);
    ds = strideOr(ds, uint64_t(w) * 4);
    ORV_LOG(2, "srcStr=%d,dstStr=%d", (int)ss, (int)ds);
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)w, (int)h, (int)ss, (void*)dst, (int)ds);
    if (!w || !h) return;
    ORV_CHECK(planeFits(src, ss, uint64_t(w) * 4) && planeFits(dst, ds, uint64_t(w) * 4), name);
    // LAB costs far more per byte than the streaming conversions: share
    // smaller images.
    runUnits(h, uint64_t(w) * 8 * 8, [&](uint32_t first, uint32_t count) { labRows(labRowFast, src, ss, dst, ds, w, first, count); });
}

// ---- YCbCr layout to layout ----

void layoutEntry(const char* name, Ycc sl, Ycc dl, YccPlanes<const uint8_t> s, uint32_t w, uint32_t h,
                 YccPlanes<uint8_t> d) {
    // Each side gets defaults by its own layout, as the chroma rows of source and destination can
    // differ in length.
    defaultStrides(sl, w, s);
    defaultStrides(dl, w, d);
    // The four combinations of planar and pseudo-planar sides log different fields, split over two
    // messages each; conversion itself does not depend on this branch.
    if (!sl.pseudo) {
        ORV_LOG_RT(1, "%s:srcY=%p, srcCb=%p, srcCr=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCbStride=%d, srcCrStride=%d",
                   name, (const void*)s.y, (const void*)s.cb, (const void*)s.cr, (int)w, (int)h, (int)s.yStride,
                   (int)s.cbStride, (int)s.crStride);
        if (!dl.pseudo)
            ORV_LOG_RT(1, "%s:dstY=%p, dstCb=%p, dstCr=%p, dstYStride=%d, dstCbStride=%d, dstCrStride=%d", name,
                       (void*)d.y, (void*)d.cb, (void*)d.cr, (int)d.yStride, (int)d.cbStride, (int)d.crStride);
        else
            ORV_LOG_RT(1, "%s:dstY=%p, dstC=%p, dstYStride=%d, dstCStride=%d", name, (void*)d.y, (void*)d.cb,
                       (int)d.yStride, (int)d.cbStride);
    } else if (dl.pseudo) {
        ORV_LOG_RT(1, "%s:srcY=%p, srcC=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCStride=%d, dstY=%p, dstC=%p",
                   name, (const void*)s.y, (const void*)s.cb, (int)w, (int)h, (int)s.yStride, (int)s.cbStride,
                   (void*)d.y, (void*)d.cb);
        ORV_LOG_RT(1, "%s:dstYStride=%d, dstCStride=%d", name, (int)d.yStride, (int)d.cbStride);
    } else {
        ORV_LOG_RT(1, "%s:srcY=%p, srcC=%p, srcWidth=%d, srcHeight=%d, srcYStride=%d, srcCStride=%d, dstY=%p, dstCb=%p",
                   name, (const void*)s.y, (const void*)s.cb, (int)w, (int)h, (int)s.yStride, (int)s.cbStride,
                   (void*)d.y, (void*)d.cb);
        ORV_LOG_RT(1, "%s:dstCr=%p, dstYStride=%d, dstCbStride=%d, dstCrStride=%d", name, (void*)d.cr,
                   (int)d.yStride, (int)d.cbStride, (int)d.crStride);
    }
    if (!w || !h) return;
    ORV_CHECK(yccFits(sl, w, s) && yccFits(dl, w, d), name);
    // One 4:2:0 side is enough to make the unit a pair of rows, even if the other side has chroma
    // for every row, because both rows of the pair meet in one chroma row.
    const bool pairs = sl.sub == Sub::S420 || dl.sub == Sub::S420;
    // This figure is only weighed against kPoolBytes to choose between the direct call and the
    // pool; it sizes no buffer and does not affect the pixels.
    const uint64_t unitBytes = yccUnitBytes(sl, w) + yccUnitBytes(dl, w) + (pairs ? 2 * uint64_t(w) : 0);
    runUnits(rowUnits(pairs, h), unitBytes,
             [&](uint32_t first, uint32_t count) { layoutRows(sl, dl, s, d, w, h, first, count); });
}

}  // namespace orv::color

using namespace orv::color;

// The macro's name is also turned into the string used for logs and checks. The function's
// parameters are called s and ss because a parameter called src would be replaced by the macro's
// own argument.
#define ORV_ENTRY_RGB_TO_PLANAR(name, src, smp)                                                                  \
    ORVIK_API void name(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* y, uint8_t* cb, uint8_t* cr, \
                        uint32_t ys, uint32_t cbs, uint32_t crs) {                                                 \
        rgbToYccEntry(#name, src, Ycc{Sub::smp, false}, s, w, h, ss, {y, cb, cr, ys, cbs, crs});                   \
    }
// The single chroma plane goes into the cb slot, with a null cr and a zero cr stride that the
// pseudo flag keeps from being checked.
#define ORV_ENTRY_RGB_TO_PSEUDO(name, src, smp)                                                                  \
    ORVIK_API void name(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* y, uint8_t* c, uint32_t ys, \
                        uint32_t cs) {                                                                             \
        rgbToYccEntry(#name, src, Ycc{Sub::smp, true}, s, w, h, ss, {y, c, nullptr, ys, cs, 0});                   \
    }
// out must be usable in constant expressions, since logGiven is constexpr and reads its size. It
// is true only for 4:4:4 to 2-byte pixels.
#define ORV_ENTRY_PLANAR_TO_RGB(name, smp, out, rowName)                                                         \
    ORVIK_API void name(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h,           \
                        uint32_t ys, uint32_t cbs, uint32_t crs, uint8_t* d, uint32_t ds) {                        \
        constexpr bool logGiven = Sub::smp == Sub::S444 && out.bytes == 2; /* it shows the stride it was given */ \
        yccToRgbEntry(#name, rowName, out, Ycc{Sub::smp, false}, {y, cb, cr, ys, cbs, crs}, w, h, d, ds, logGiven); \
    }
// Passes false for the last argument, so the destination stride is logged after its default is
// filled in.
#define ORV_ENTRY_PSEUDO_TO_RGB(name, smp, out, rowName)                                                         \
    ORVIK_API void name(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs,     \
                        uint8_t* d, uint32_t ds) {                                                                 \
        yccToRgbEntry(#name, rowName, out, Ycc{Sub::smp, true}, {y, c, nullptr, ys, cs, 0}, w, h, d, ds, false);  \
    }
// The Packed descriptors carry the pixel sizes, so one function body serves every pair of packed
// formats.
#define ORV_ENTRY_REPACK(name, src, dst)                                                                         \
    ORVIK_API void name(const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {        \
        repackEntry(#name, src, dst, s, w, h, ss, d, ds);                                                          \
    }
// Here ss and ds name samplings, not strides: the preprocessor replaces them wherever they stand
// in the body, so the function's strides need other names such as ys and dys.
#define ORV_ENTRY_PLANAR_TO_PLANAR(name, ss, ds)                                                                 \
    ORVIK_API void name(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h,           \
                        uint32_t ys, uint32_t cbs, uint32_t crs, uint8_t* dy, uint8_t* dcb, uint8_t* dcr,          \
                        uint32_t dys, uint32_t dcbs, uint32_t dcrs) {                                              \
        layoutEntry(#name, Ycc{Sub::ss, false}, Ycc{Sub::ds, false}, {y, cb, cr, ys, cbs, crs}, w, h,             \
                    {dy, dcb, dcr, dys, dcbs, dcrs});                                                              \
    }
// Only the destination is pseudo-planar, so its cr is null while the source must supply all three
// planes.
#define ORV_ENTRY_PLANAR_TO_PSEUDO(name, ss, ds)                                                                 \
    ORVIK_API void name(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w, uint32_t h,           \
                        uint32_t ys, uint32_t cbs, uint32_t crs, uint8_t* dy, uint8_t* dc, uint32_t dys,           \
                        uint32_t dcs) {                                                                            \
        layoutEntry(#name, Ycc{Sub::ss, false}, Ycc{Sub::ds, true}, {y, cb, cr, ys, cbs, crs}, w, h,              \
                    {dy, dc, nullptr, dys, dcs, 0});                                                               \
    }
// Both sides leave cr empty, and both pseudo flags must be true to match.
#define ORV_ENTRY_PSEUDO_TO_PSEUDO(name, ss, ds)                                                                 \
    ORVIK_API void name(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs,     \
                        uint8_t* dy, uint8_t* dc, uint32_t dys, uint32_t dcs) {                                    \
        layoutEntry(#name, Ycc{Sub::ss, true}, Ycc{Sub::ds, true}, {y, c, nullptr, ys, cs, 0}, w, h,              \
                    {dy, dc, nullptr, dys, dcs, 0});                                                               \
    }
// The reverse case: the source has no cr, while the destination needs separate cb and cr planes
// with a stride for each.
#define ORV_ENTRY_PSEUDO_TO_PLANAR(name, ss, ds)                                                                 \
    ORVIK_API void name(const uint8_t* y, const uint8_t* c, uint32_t w, uint32_t h, uint32_t ys, uint32_t cs,     \
                        uint8_t* dy, uint8_t* dcb, uint8_t* dcr, uint32_t dys, uint32_t dcbs, uint32_t dcrs) {     \
        layoutEntry(#name, Ycc{Sub::ss, true}, Ycc{Sub::ds, false}, {y, c, nullptr, ys, cs, 0}, w, h,             \
                    {dy, dcb, dcr, dys, dcbs, dcrs});                                                              \
    }

extern "C" {

// Each list macro is handed the macro that defines its functions, so the arguments in a list must
// keep the order of that macro's parameters. With C linkage the functions cannot be overloaded, so
// every name has to be unique.
ORV_COLOR_RGB_TO_PLANAR(ORV_ENTRY_RGB_TO_PLANAR)
ORV_COLOR_RGB_TO_PSEUDO(ORV_ENTRY_RGB_TO_PSEUDO)
ORV_COLOR_PLANAR_TO_RGB(ORV_ENTRY_PLANAR_TO_RGB)
ORV_COLOR_PSEUDO_TO_RGB(ORV_ENTRY_PSEUDO_TO_RGB)
ORV_COLOR_REPACK(ORV_ENTRY_REPACK)
ORV_COLOR_PLANAR_TO_PLANAR(ORV_ENTRY_PLANAR_TO_PLANAR)
ORV_COLOR_PLANAR_TO_PSEUDO(ORV_ENTRY_PLANAR_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PSEUDO(ORV_ENTRY_PSEUDO_TO_PSEUDO)
ORV_COLOR_PSEUDO_TO_PLANAR(ORV_ENTRY_PSEUDO_TO_PLANAR)

ORVIK_API void orvColorRGBA8888ToLABu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t* dst, uint32_t dstStride) {
    // The LAB conversion has one fixed pair of formats, so it is written out by hand and passes no
    // descriptors.
    labEntry(src, srcWidth, srcHeight, srcStride, dst, dstStride);
}

}  // extern "C"
