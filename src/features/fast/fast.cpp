// FAST corners: the ten entries (traces, checks, the path choice), the
// suppression of scored lists and the vector drivers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "features/fast/fast.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "wrapheap.h"

// Each entry raises the border to at least 3, packs its arguments into a FastCall and returns
// without output when checkFast refuses them. Plain requests go to plainDetector, which chooses
// between the banded vectorDriver and the scalar detector behind staged. Scored and masked
// requests take the scalar detector whatever their size. With suppression on, they detect into
// tempBuf first, and the suppression then writes the caller's list. vectorDriver gives every band
// of rows its own slice of the work buffers and joins the results in band order once all bands are
// done.
ORV_LOG_FILE("orvikFastZ");

namespace orv {
namespace {

// Passed explicitly as the log file name for arcs of ten; the calls for arcs of nine use
// kOrvLogFile instead.
constexpr char kFast10File[] = "orvikFast10Z.cpp";
constexpr uint32_t kVectorMinSpan = 128;  // scanned columns from which the plain detectors take the vector path
constexpr uint32_t kBandsAbove = 9;       // the vector path's rows on workers above this height

// The circle test reads pixels up to 3 rows and 3 columns away, so a smaller border would read
// outside the image. A border of 0 becomes 3, while 5 stays 5. Applying it twice changes nothing,
// which the nested _v2 calls rely on.
inline uint32_t effectiveBorder(uint32_t border) { return border < 3 ? 3 : border; }

// The checks every entry shares; false after a report under `name`.
struct FastCall {
    // Entries fill this structure by position in a braced list, so the field order must match
    // every call below. A new field in the middle would shift the later values.
    const char* name;
    const uint8_t* im;
    uint32_t width, height;
    // Points at the entry's own stride parameter, so the default set by checkFast is what the
    // entry passes on to the detector.
    uint32_t* stride;
    // The border after effectiveBorder, not the caller's raw value.
    uint32_t b;
    const uint32_t* xy;
    const uint32_t* count;
    // Tells an entry that takes no scores at all from one whose caller passed null; only the
    // second is refused. hasMask and hasNms work the same way for their arguments.
    bool hasScores;
    const uint32_t* scores;
    bool hasMask;
    const uint8_t* mask;
    bool maskSizes;  // the mask sizes must be non-zero
    uint32_t maskWidth, maskHeight;
    bool hasNms;
    uint32_t nms;
    const uint32_t* tempBuf;
};

bool checkFast(const FastCall& c) {
    ORV_CHECK(c.im && c.xy && c.count, c.name, false);
    ORV_CHECK(!c.hasScores || c.scores, c.name, false);
    // Runs before the stride default, so a stride taken from the width can't be zero.
    ORV_CHECK(c.width && c.height, c.name, false);
    // A stride of 0 means tightly packed rows. It has to be resolved before the next check, which
    // would otherwise refuse it as narrower than the image.
    if (*c.stride == 0) *c.stride = c.width;
    ORV_CHECK(c.width <= *c.stride, c.name, false);
    // Both sides are widened because 2 * b can wrap in 32 bits: a border of 0x80000000 would
    // double to 0 and pass for any size. The strict comparison leaves at least one row and one
    // column to scan, so a border of 3 needs an image of 7 x 7 or more. Later unsigned differences
    // such as w - 2 * b depend on this.
    ORV_CHECK(uint64_t(c.height) > 2 * uint64_t(c.b) && uint64_t(c.width) > 2 * uint64_t(c.b), c.name, false);
    ORV_CHECK(!c.hasMask || c.mask, c.name, false);
    ORV_CHECK(!c.hasMask || !c.maskSizes || (c.maskWidth && c.maskHeight), c.name, false);
    // The scratch buffer is required only when suppression is switched on; with nms at 0 a null
    // tempBuf is accepted.
    ORV_CHECK(!c.hasNms || !c.nms || c.tempBuf, c.name, false);
    return true;
}

// Detection of a scored form into the caller's list, or into tempBuf and
// then the suppression into the caller's list.
template <class Detect>
void scoredWithSuppression(uint32_t* xy, uint32_t* scores, uint32_t maxCorners,
                           uint32_t* count, uint32_t nms, uint32_t* tempBuf, Detect detect) {
    // Without suppression the detector writes straight into the caller's arrays. The call leaves
    // out the third argument, so the lambda falls back to the caller's own count.
    if (!nms) {
        detect(xy, scores);
        return;
    }
    // tempBuf is carved up in 32-bit words: 2 * maxCorners for the coordinate pairs, maxCorners
    // for the scores, and the rest for the row starts of the suppression. With maxCorners = 100
    // the scores begin at word 200 and the row starts at word 300, so the caller's buffer must
    // extend beyond 3 * maxCorners words.
    uint32_t* tmpXY = tempBuf;
    uint32_t* tmpScores = tempBuf + 2 * size_t(maxCorners);
    uint32_t* rowStart = tempBuf + 3 * size_t(maxCorners);
    // A marker that remains if the detection returns without writing a count. Zero wouldn't do,
    // since it is a valid result for an image without corners.
    uint32_t found = ~0u;
    detect(tmpXY, tmpScores, &found);
    if (found == ~0u) return;  // detection ended without a list
    // Reads the temporary list and writes the caller's list and count, so input and output never
    // share the tempBuf areas.
    fast_nonmax_suppression_list(tmpXY, tmpScores, found, rowStart, xy, scores, count);
}

void staged(int n, const char* name, const char* file, const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride,
            uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t* scores, uint32_t maxCorners, uint32_t* count,
            const uint8_t* mask, uint32_t mw, uint32_t mh) {
    // Null scores or a null mask select the simpler forms of the detector. The entries return
    // nothing, so this log line is how a failed staging gets reported.
    if (!fastScalarDetect(n, src, w, h, stride, barrier, b, xy, scores, maxCorners, count, mask, mw, mh))
        ORV_LOG_AT(file, __LINE__, 4, "Memory allocation failure in %s", name);
}

// The vector driver of both tests.
void vectorDriver(int n, const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride, uint32_t barrier,
                  uint32_t b, uint32_t* xy, uint32_t maxCorners, uint32_t* count, const orvWmuInfo* info) {
    // These are the names of the exported drivers at the end, so an error is reported under the
    // same name whether the call came through plainDetector or directly.
    const char* driver = n == 9 ? "ORVIKFASTZ_fast9WMU" : "ORVIKFASTZ_fast10WMU";
    const char* file = n == 9 ? kOrvLogFile : kFast10File;
    const char* callerWarning = n == 9 ? "orvCornerFast9u8: WMU could not be locked"
                                       : "orvCornerFast10u8: WMU could not be locked";
    // Arcs of nine use one text for both cases; arcs of ten have a separate text for a failed lock
    // on a worker.
    const char* workerWarning = n == 9 ? callerWarning : "Warning - WMU could not be locked.";
    // Needed for direct calls to the exported drivers. A call through plainDetector arrives with
    // the stride already resolved by checkFast.
    if (stride == 0) stride = width;
    // colStart is b - 3 rounded down to a multiple of 128, so borders from 3 to 130 give 0 and a
    // border of 140 gives 128. A group covers 1024 columns: width 2000 with border 3 spans 1994
    // columns and takes 2 groups. Both formulas subtract 3 from b, so b must be at least 3.
    const uint32_t colStart = fastVectorColStart(b), groups = fastVectorGroups(width, b);
    const uint32_t rows = height - 2 * b;
    // Compares the full height, not the scanned rows: height 10 with border 3 is already split
    // into bands although only 4 rows are scanned.
    const bool bands = height > kBandsAbove;
    // A thread count of zero or below is raised to one, which also keeps the division on the next
    // line valid.
    const uint32_t jobs = bands ? uint32_t(std::max<int32_t>(info->numThreads, 1)) : 1;
    // Rounded up so that the bands cover every row. 14 rows on 4 jobs give r = 4 and bands of 4,
    // 4, 4 and 2 rows. With more jobs than rows r is 1 and the surplus bands are empty.
    const uint32_t r = (rows + jobs - 1) / jobs;
    // A band's buffer holds the corners it may keep: at most the maximum, and
    // never more than its pixels.
    const uint64_t room = std::min<uint64_t>(maxCorners, uint64_t(r) * (width - 2 * b));
    // Sizes are computed in 64 bits so that the limits below are tested before anything is
    // narrowed to 32 bits. A corner takes 8 bytes, two words for x and y, and a mask group takes
    // 128 bytes, one bit for each of its 1024 columns.
    const uint64_t cornerBytes = uint64_t(jobs) * room * 8, maskBytes = uint64_t(jobs) * groups * 128;
    const uint64_t coordBytes = uint64_t(jobs) * width * 2;
    auto* counts = static_cast<uint32_t*>(__wrap_malloc(size_t(jobs) * 4));
    // Each allocation is tried only if the one before succeeded, so a non-null coords proves that
    // all four buffers exist. The minimum of 8 bytes covers maxCorners = 0, where cornerBytes is 0
    // and a request for nothing could be mistaken for a failure.
    void* corners = cornerBytes <= UINT32_MAX && counts ? _memAlign(uint32_t(std::max<uint64_t>(cornerBytes, 8)), 128)
                                                        : nullptr;
    void* masks = corners && maskBytes <= UINT32_MAX ? _memAlign(uint32_t(maskBytes), 128) : nullptr;
    void* coords = masks && coordBytes <= UINT32_MAX ? __wrap_memalign(4, size_t(coordBytes)) : nullptr;
    // Each buffer goes back through the counterpart of its allocator: masks and corners through
    // _memAlignFree, coords and counts through __wrap_free. The null tests let the same code serve
    // a partly finished allocation.
    const auto release = [&] {
        if (coords) __wrap_free(coords);
        if (masks) _memAlignFree(masks);
        if (corners) _memAlignFree(corners);
        if (counts) __wrap_free(counts);
    };
    // Returns without touching *count. In a call from plainDetector it therefore stays at the 0
    // set there.
    if (!coords) {
        orv_err_printf(driver, __LINE__);
        release();
        return;
    }
    // The merge reads every entry, so a band that stores nothing must count as zero corners.
    std::memset(counts, 0, size_t(jobs) * 4);
    BandPlan plan;
    plan.file = file;
    // The plan's rows are whole bands here, not image rows: jobs items handed out one at a time,
    // each covering up to r image rows.
    plan.rows = jobs;
    plan.chunk = 1;
    plan.jobs = jobs;
    plan.lock = Lock::Mode128;
    plan.info = info;
    // Without bands the warning concerns the calling thread, so its text names the entry.
    plan.lockWarning = bands ? workerWarning : callerWarning;
    // Item i touches only slice i of masks, coords, corners and counts, so the bands need no
    // locking among themselves. The merge and the release after this call rely on all bands having
    // finished.
    runBands(plan, [&](const Band& band) {
        for (uint32_t i = band.first; i < band.first + band.count; ++i) {
            // One row's worth of flags, overwritten for each row of the band; coords is reused the
            // same way.
            uint8_t* mask = static_cast<uint8_t*>(masks) + size_t(i) * groups * 128;
            uint16_t* xs = static_cast<uint16_t*>(coords) + size_t(i) * width;
            // The step of room * 2 words matches the 8 bytes per corner in cornerBytes.
            uint32_t* out = static_cast<uint32_t*>(corners) + size_t(i) * room * 2;
            uint32_t kept = 0;
            // Clamping the end to rows shortens the last band and empties surplus ones. With b =
            // 3, 4 rows, 8 jobs and r = 1, band 5 runs from y = 8 to y = 7, so its loop never
            // starts.
            const uint64_t y0 = b + uint64_t(i) * r, y1 = b + std::min<uint64_t>(uint64_t(i + 1) * r, rows);
            // A full band stops early. Since room is at most maxCorners, or all the pixels of the
            // band, the corners it skips could not have entered the final list.
            for (uint64_t y = y0; y < y1 && kept < room; ++y) {
                // The row pointer is moved by colStart, and fast9_coord below gets colStart + 3 so
                // that the stored columns count from the image edge again.
                const uint8_t* row = src + size_t(y) * stride + colStart;
                // A worker without a context computes its rows with the C
                // form: the same corners.
                if (band.vlen > 0)
                    fastDetectRow(row, width, stride, barrier, mask, b, n);
                else
                    fastDetectRowC(row, width, stride, barrier, mask, b, n);
                // The mask is read as 32-bit words: 32 words for each group are the same 128 bytes
                // the buffer was sized with.
                const uint32_t k = fast9_coord(reinterpret_cast<const uint32_t*>(mask), 32 * groups, colStart + 3, xs);
                // Sorting comes before the cut at room, because the order decides which corners of
                // a row that overfills the buffer are kept.
                fast_sortRowX(xs, k);
                for (uint32_t j = 0; j < k && kept < room; ++j, ++kept) {
                    out[2 * kept] = xs[j];
                    out[2 * kept + 1] = uint32_t(y);
                }
            }
            counts[i] = kept;
        }
    });
    uint32_t total = 0;
    // Bands are joined in index order, so the rows stay ascending and the list doesn't depend on
    // which worker finished first. With maxCorners = 100 and counts of 60 and 70, the first band
    // gives 60 corners and the second its first 40.
    for (uint32_t i = 0; i < jobs && total < maxCorners; ++i) {
        const uint32_t take = std::min(counts[i], maxCorners - total);
        std::memcpy(xy + 2 * size_t(total), static_cast<uint32_t*>(corners) + size_t(i) * room * 2, size_t(take) * 8);
        total += take;
    }
    *count = total;
    release();
}

// The plain detectors: the count cleared, the reservation, the path.
void plainDetector(int n, const char* name, const char* file, const uint8_t* src, uint32_t w, uint32_t h,
                   uint32_t stride, uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t maxCorners,
                   uint32_t* count) {
    *count = 0;
    // Stays in scope through the vector call because the driver works from a pointer to res.info.
    WmuReservation res;
    // checkFast guarantees w > 2 * b, so the difference can't wrap. With a border of 3, width 133
    // scans 127 columns and stays scalar, while width 134 scans 128 and may take the vector path
    // if units were reserved.
    if (w - 2 * b >= kVectorMinSpan && res.hasUnits()) {
        if (n == 9) ORV_LOG_RT(2, "orvCornerFast9u8 using WMU implementation: width = %d", w);
        vectorDriver(n, src, w, h, stride, barrier, b, xy, maxCorners, count, &res.info);
        return;
    }
    // Null scores and mask with zero mask sizes ask for coordinates only, over the whole area
    // inside the border.
    staged(n, name, file, src, w, h, stride, barrier, b, xy, nullptr, maxCorners, count, nullptr, 0, 0);
}

}  // namespace
}  // namespace orv

using namespace orv;

// Covers the arguments up to the scores. The entries write the rest in a second trace line, since
// the remaining arguments differ between them.
#define FAST9_SCORE_TRACE \
    "%s:im=%p, xsize=%d, ysize=%d, stride=%d, barrier=%d, border=%d, xyoutput=%p, scores=%p"
#define FAST9_SCORE_V2_TRACE "%s:im=%p, xsize=%d, ysize=%d, stride=%d, barrier=%d, border=%d, xy=%p, scores=%p"
#define FAST10_TRACE "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, barrier=%d, border=%d, xy=%p, nCornersMax=%d"
#define FAST10_SCORE_TRACE \
    "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, barrier=%d, border=%d, xy=%p, scores=%p"
// __LINE__ expands where the macro is used, so each trace carries the line of its entry, under the
// file name for arcs of ten.
#define FAST10_RT(level, ...) ORV_LOG_RT_AT(kFast10File, __LINE__, level, __VA_ARGS__)

extern "C" {

ORVIK_API void orvCornerFast9u8(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                uint32_t barrier, uint32_t border, uint32_t* xyoutput, uint32_t maxnumcorners,
                                uint32_t* numcorners) {
    static const char kName[] = "orvCornerFast9u8";
    // Traced before the checks, so refused calls appear too, with the border and stride as the
    // caller gave them. Pointers are cut to 32 bits to suit %X.
    ORV_LOG_RT(1, "%s: im=%X,xsize=%d,ysize=%d,stride=%d,barrier=%d,border=%d,xyoutput=%X,maxnumcorners=%d,numcorners=%X",
               kName, unsigned(uintptr_t(im)), xsize, ysize, stride, barrier, border, unsigned(uintptr_t(xyoutput)),
               maxnumcorners, unsigned(uintptr_t(numcorners)));
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xyoutput, numcorners, false, nullptr, false, nullptr,
                    false, 0, 0, false, 0, nullptr}))
        return;
    // The count is cleared inside this call, after the checks. A refused request therefore leaves
    // *numcorners as it was.
    plainDetector(9, kName, kOrvLogFile, im, xsize, ysize, stride, barrier, b, xyoutput, maxnumcorners, numcorners);
}

ORVIK_API void orvCornerFast9Scoreu8(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                     uint32_t barrier, uint32_t border, uint32_t* xyoutput, uint32_t* scores,
                                     uint32_t maxnumcorners, uint32_t* numcorners) {
    static const char kName[] = "orvCornerFast9Scoreu8";
    ORV_LOG_RT(1, FAST9_SCORE_TRACE, kName, im, xsize, ysize, stride, barrier, border, xyoutput, scores);
    ORV_LOG_RT(1, "%s:maxnumcorners=%d, numcorners=%p", kName, maxnumcorners, numcorners);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xyoutput, numcorners, true, scores, false, nullptr, false,
                    0, 0, false, 0, nullptr}))
        return;
    // Scores come from the scalar detector, so this entry makes no reservation and ignores the
    // width threshold.
    staged(9, kName, kOrvLogFile, im, xsize, ysize, stride, barrier, b, xyoutput, scores, maxnumcorners,
           numcorners, nullptr, 0, 0);
}

ORVIK_API void orvCornerFast9Scoreu8_v2(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                        uint32_t barrier, uint32_t border, uint32_t* xy, uint32_t* scores,
                                        uint32_t maxnumcorners, uint32_t* numcorners, uint32_t nmsEnabled,
                                        uint32_t* tempBuf) {
    static const char kName[] = "orvCornerFast9Scoreu8_v2";
    ORV_LOG_RT(1, FAST9_SCORE_V2_TRACE, kName, im, xsize, ysize, stride, barrier, border, xy, scores);
    ORV_LOG_RT(1, "%s:maxnumcorners=%d, numcorners=%p, nmsEnabled=%d, tempBuf=%p", kName, maxnumcorners, numcorners,
               nmsEnabled, tempBuf);
    const uint32_t b = effectiveBorder(border);
    // hasNms is set, so a non-zero nmsEnabled also demands a tempBuf.
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xy, numcorners, true, scores, false, nullptr, false, 0, 0,
                    true, nmsEnabled, tempBuf}))
        return;
    scoredWithSuppression(xy, scores, maxnumcorners, numcorners, nmsEnabled, tempBuf,
                          [&](uint32_t* oxy, uint32_t* osc, uint32_t* cnt = nullptr) {
                              // Detection goes through the public scored entry, so a valid call is
                              // traced and checked twice. The second pass sees the resolved stride
                              // and the raised border, and it changes neither. The default for cnt
                              // lets scoredWithSuppression call with two arguments for direct
                              // output or three to collect the count in its own variable.
                              orvCornerFast9Scoreu8(im, xsize, ysize, stride, barrier, b, oxy, osc, maxnumcorners,
                                                    cnt ? cnt : numcorners);
                          });
}

ORVIK_API void orvCornerFast9InMasku8(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                      uint32_t barrier, uint32_t border, uint32_t* xyoutput,
                                      uint32_t maxnumcorners, uint32_t* numcorners, const uint8_t* bitMask,
                                      uint32_t maskWidth, uint32_t maskHeight) {
    static const char kName[] = "orvCornerFast9InMasku8";
    ORV_LOG_RT(1, "%s:im=%p, xsize=%d, ysize=%d, stride=%d, barrier=%d, border=%d, xyoutput=%p, maxnumcorners=%d",
               kName, im, xsize, ysize, stride, barrier, border, xyoutput, maxnumcorners);
    ORV_LOG_RT(1, "%s:numcorners=%p, bitMask=%p, maskWidth=%d, maskHeight=%d", kName, numcorners, bitMask, maskWidth,
               maskHeight);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xyoutput, numcorners, false, nullptr, true, bitMask, true,
                    maskWidth, maskHeight, false, 0, nullptr}))
        return;
    // The null in the scores position selects the unscored form, while the mask and its sizes are
    // passed on for the detector to scale against the image.
    staged(9, kName, kOrvLogFile, im, xsize, ysize, stride, barrier, b, xyoutput, nullptr, maxnumcorners,
           numcorners, bitMask, maskWidth, maskHeight);
}

ORVIK_API void orvCornerFast9InMaskScoreu8(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                           uint32_t barrier, uint32_t border, uint32_t* xyoutput, uint32_t* scores,
                                           uint32_t maxnumcorners, uint32_t* numcorners, const uint8_t* bitMask,
                                           uint32_t maskWidth, uint32_t maskHeight) {
    static const char kName[] = "orvCornerFast9InMaskScoreu8";
    ORV_LOG_RT(1, FAST9_SCORE_TRACE, kName, im, xsize, ysize, stride, barrier, border, xyoutput, scores);
    ORV_LOG_RT(1, "%s:maxnumcorners=%d, numcorners=%p, bitMask=%p, maskWidth=%d, maskHeight=%d", kName, maxnumcorners,
               numcorners, bitMask, maskWidth, maskHeight);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xyoutput, numcorners, true, scores, true, bitMask, true,
                    maskWidth, maskHeight, false, 0, nullptr}))
        return;
    staged(9, kName, kOrvLogFile, im, xsize, ysize, stride, barrier, b, xyoutput, scores, maxnumcorners,
           numcorners, bitMask, maskWidth, maskHeight);
}

ORVIK_API void orvCornerFast9InMaskScoreu8_v2(const uint8_t* im, uint32_t xsize, uint32_t ysize, uint32_t stride,
                                              uint32_t barrier, uint32_t border, uint32_t* xy, uint32_t* scores,
                                              uint32_t maxnumcorners, uint32_t* numcorners,
                                              const uint8_t* bitMask, uint32_t maskWidth, uint32_t maskHeight,
                                              uint32_t nmsEnabled, uint32_t* tempBuf) {
    static const char kName[] = "orvCornerFast9InMaskScoreu8_v2";
    ORV_LOG_RT(1, FAST9_SCORE_V2_TRACE, kName, im, xsize, ysize, stride, barrier, border, xy, scores);
    ORV_LOG_RT(1,
               "%s:maxnumcorners=%d, numcorners=%p, bitMask=%p, maskWidth=%d, maskHeight=%d, nmsEnabled=%d, "
               "tempBuf=%p",
               kName, maxnumcorners, numcorners, bitMask, maskWidth, maskHeight, nmsEnabled, tempBuf);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, im, xsize, ysize, &stride, b, xy, numcorners, true, scores, true, bitMask, true, maskWidth,
                    maskHeight, true, nmsEnabled, tempBuf}))
        return;
    scoredWithSuppression(xy, scores, maxnumcorners, numcorners, nmsEnabled, tempBuf,
                          [&](uint32_t* oxy, uint32_t* osc, uint32_t* cnt = nullptr) {
                              // Masking happens during detection, so excluded pixels never reach
                              // the suppression and can't compete with the corners that remain.
                              orvCornerFast9InMaskScoreu8(im, xsize, ysize, stride, barrier, b, oxy, osc,
                                                          maxnumcorners, cnt ? cnt : numcorners, bitMask, maskWidth,
                                                          maskHeight);
                          });
}

ORVIK_API void orvCornerFast10u8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint32_t barrier, uint32_t border, uint32_t* xy, uint32_t nCornersMax,
                                 uint32_t* nCorners) {
    static const char kName[] = "orvCornerFast10u8";
    FAST10_RT(1, FAST10_TRACE, kName, src, srcWidth, srcHeight, srcStride, barrier, border, xy, nCornersMax);
    FAST10_RT(1, "%s:nCorners=%p", kName, nCorners);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, src, srcWidth, srcHeight, &srcStride, b, xy, nCorners, false, nullptr, false, nullptr,
                    false, 0, 0, false, 0, nullptr}))
        return;
    // Same route as orvCornerFast9u8, with arcs of 10 and the other log file name.
    plainDetector(10, kName, kFast10File, src, srcWidth, srcHeight, srcStride, barrier, b, xy, nCornersMax, nCorners);
}

ORVIK_API void orvCornerFast10Scoreu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                      uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t* xy,
                                      uint32_t* scores, uint32_t nCornersMax, uint32_t* nCorners,
                                      uint32_t nmsEnabled, uint32_t* tempBuf) {
    static const char kName[] = "orvCornerFast10Scoreu8";
    FAST10_RT(1, FAST10_SCORE_TRACE, kName, src, srcWidth, srcHeight, srcStride, barrier, border, xy, scores);
    FAST10_RT(1, "%s:nCornersMax=%d, nCorners=%p, nmsEnabled=%d, tempBuf=%p", kName, nCornersMax, nCorners, nmsEnabled,
              tempBuf);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, src, srcWidth, srcHeight, &srcStride, b, xy, nCorners, true, scores, false, nullptr,
                    false, 0, 0, true, nmsEnabled, tempBuf}))
        return;
    scoredWithSuppression(xy, scores, nCornersMax, nCorners, nmsEnabled, tempBuf,
                          [&](uint32_t* oxy, uint32_t* osc, uint32_t* cnt = nullptr) {
                              // Calls the scalar detector directly rather than another entry, so
                              // the request is traced and checked once. A failure is logged under
                              // this entry's name.
                              staged(10, kName, kFast10File, src, srcWidth, srcHeight, srcStride, barrier, b, oxy, osc,
                                     nCornersMax, cnt ? cnt : nCorners, nullptr, 0, 0);
                          });
}

ORVIK_API void orvCornerFast10InMasku8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t* xy,
                                       uint32_t nCornersMax, uint32_t* nCorners, const uint8_t* mask,
                                       uint32_t maskWidth, uint32_t maskHeight) {
    static const char kName[] = "orvCornerFast10InMasku8";
    FAST10_RT(1, FAST10_TRACE, kName, src, srcWidth, srcHeight, srcStride, barrier, border, xy, nCornersMax);
    FAST10_RT(1, "%s:nCorners=%p, mask=%p, maskWidth=%d, maskHeight=%d", kName, nCorners, mask, maskWidth, maskHeight);
    const uint32_t b = effectiveBorder(border);
    // maskSizes is false here, unlike in the other masked entries, so checkFast tests the mask
    // pointer but not the two sizes.
    if (!checkFast({kName, src, srcWidth, srcHeight, &srcStride, b, xy, nCorners, false, nullptr, true, mask, false,
                    maskWidth, maskHeight, false, 0, nullptr}))
        return;
    staged(10, kName, kFast10File, src, srcWidth, srcHeight, srcStride, barrier, b, xy, nullptr, nCornersMax,
           nCorners, mask, maskWidth, maskHeight);
}

ORVIK_API void orvCornerFast10InMaskScoreu8(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t barrier, uint32_t border, uint32_t* xy,
                                            uint32_t* scores, uint32_t nCornersMax, uint32_t* nCorners,
                                            const uint8_t* mask, uint32_t maskWidth, uint32_t maskHeight,
                                            uint32_t nmsEnabled, uint32_t* tempBuf) {
    static const char kName[] = "orvCornerFast10InMaskScoreu8";
    FAST10_RT(1, FAST10_SCORE_TRACE, kName, src, srcWidth, srcHeight, srcStride, barrier, border, xy, scores);
    FAST10_RT(1, "%s:nCornersMax=%d, nCorners=%p, mask=%p, maskWidth=%d, maskHeight=%d, nmsEnabled=%d, tempBuf=%p",
              kName, nCornersMax, nCorners, mask, maskWidth, maskHeight, nmsEnabled, tempBuf);
    const uint32_t b = effectiveBorder(border);
    if (!checkFast({kName, src, srcWidth, srcHeight, &srcStride, b, xy, nCorners, true, scores, true, mask, true,
                    maskWidth, maskHeight, true, nmsEnabled, tempBuf}))
        return;
    // If nmsEnabled is 0, the masked detection fills xy, scores and nCorners directly and tempBuf
    // is not used.
    scoredWithSuppression(xy, scores, nCornersMax, nCorners, nmsEnabled, tempBuf,
                          [&](uint32_t* oxy, uint32_t* osc, uint32_t* cnt = nullptr) {
                              staged(10, kName, kFast10File, src, srcWidth, srcHeight, srcStride, barrier, b, oxy, osc,
                                     nCornersMax, cnt ? cnt : nCorners, mask, maskWidth, maskHeight);
                          });
}

ORVIK_API void ORVIKFASTZ_fast9WMU(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                   uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t maxnumcorners,
                                   uint32_t* count, const orvWmuInfo* wmuInfo) {
    // Runs the driver without the trace, checks, reservation or clearing of the count that
    // plainDetector and its callers provide. The caller must supply b of at least 3, a width and
    // height above 2 * b, and a filled wmuInfo.
    vectorDriver(9, src, width, height, stride, barrier, b, xy, maxnumcorners, count, wmuInfo);
}

ORVIK_API void ORVIKFASTZ_fast10WMU(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                    uint32_t barrier, uint32_t b, uint32_t* xy, uint32_t maxnumcorners,
                                    uint32_t* count, const orvWmuInfo* wmuInfo) {
    // Has the same preconditions as the driver for arcs of nine. The 10 selects the longer arc in
    // the row kernels and this driver's own names in the log.
    vectorDriver(10, src, width, height, stride, barrier, b, xy, maxnumcorners, count, wmuInfo);
}

}  // extern "C"
