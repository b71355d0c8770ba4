// Many NCC searches of patches of any size on rectangles of offsets, shared
// among pool jobs that claim searches from one counter. Each search takes
// its own neighbourhood's integrals; the dot products of a row of offsets
// are accumulated a patch row at a time.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <cmath>
#include <cstdint>

#include "karvo.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/arith/integral.h"
#include "orvik/features/ncc.h"
#include "ncc_internal.h"

// Finds, for each patch, the offset in a rectangle of the source image where normalised
// cross-correlation is highest. The exported entry checks the search windows, carves one scratch
// block into a part per job and submits the workers. Within a search, integrals give window sums,
// dot products give cross terms, and candidates are ranked without a division before the winner is
// scored and, if asked, refined. The output arrays need no lock because a search number goes to
// one worker only. The entry has to wait on the token before its locals and scratch go away.
ORV_LOG_FILE("orvikNCCPatchZ");

namespace {

// Scratch and window geometry of one job, reused from search to search. halfX is rx plus half the
// patch width, the reach of the outermost window from the search centre; halfY likewise.
struct Block {
    uint32_t halfX, halfY, rx, ry;
    uint32_t* acc;
    uint32_t* integral;
    uint32_t* integralSq;
    int32_t* cross;  // 2ry + 1 rows of 2rx + 1 entries
    float invN;
    uint8_t* status;
};

// The call's arguments repeated for each job. token and claim point to objects shared by the jobs,
// while block is the job's own.
struct NCCPatchesOnRectJob {
    karvo_synctoken* token;
    const uint8_t* patches;
    uint32_t patchWidth, patchHeight;
    const uint8_t* src;
    uint32_t srcWidth, srcHeight, srcStride;
    const uint32_t* searchCenterX;
    const uint32_t* searchCenterY;
    uint32_t filterLowVariance;
    uint32_t* bestX;
    uint32_t* bestY;
    int32_t* bestNCC;
    int32_t findSubPixel;
    float* subX;
    float* subY;
    uint32_t numSearches;
    std::atomic<uint32_t>* claim;
    Block* block;
};

// Both tables have one entry more per axis than the region has pixels, so that a window's far edge
// can be indexed.
struct Integrals {
    const uint32_t* I;
    const uint32_t* Q;
    uint32_t width, height;  // entries per row, rows
};

// Sums of the pw x ph window at integral position (x, y); a window outside
// the integral is reported and counts 0.
void calcSumsPatch(const Integrals& in, uint32_t x, uint32_t y, uint32_t pw, uint32_t ph, uint32_t* s,
                   uint32_t* ss) {
    // The far corner x + pw is itself read, hence >=. With rx = 2 and pw = 4 a row has 9 entries,
    // and the last offset x = 4 reads entry 8.
    if (uint64_t(x) + pw >= in.width || uint64_t(y) + ph >= in.height) {
        orv_err_printf("calcSumsPatch", __LINE__);
        *s = *ss = 0;
        return;
    }
    // a, b, c and d are the window's top left, top right, bottom left and bottom right corners.
    // The unsigned differences stay right even if table entries wrapped, as long as the window's
    // own sum fits 32 bits.
    const uint64_t a = uint64_t(y) * in.width + x, b = a + pw, c = a + uint64_t(ph) * in.width, d = c + pw;
    *s = in.I[d] - in.I[b] - in.I[c] + in.I[a];
    *ss = in.Q[d] - in.Q[b] - in.Q[c] + in.Q[a];
}

// Score of one offset from its stored cross term; x and y count from the rectangle's corner, so
// callers add rx and ry to dx and dy. Gives -127 for a filtered window and -1 for a position
// outside the integrals.
int32_t calcNCCPatch(uint32_t x, uint32_t y, uint32_t patchVar, int32_t* const* crossRows, uint32_t filterLowVariance,
                     const Integrals& in, uint32_t pw, uint32_t ph) {
    if (x >= in.width || y >= in.height) {
        orv_err_printf("calcNCCPatch", __LINE__);
        return -1;
    }
    const int32_t cross = crossRows[y][x];
    uint32_t sw, ssw;
    calcSumsPatch(in, x, y, pw, ph, &sw, &ssw);
    // This is the variance times the pixel count, in whole numbers: pixels 1, 2, 3, 4 give sw = 10
    // and ssw = 30, so 30 - 100 / 4 = 5. The search loop takes the same quantity in floats, so the
    // two may differ slightly.
    const uint32_t var = uint32_t(ssw - uint64_t(sw) * sw / (uint64_t(pw) * ph));
    // A window equal to the threshold is filtered, whereas a patch equal to it passes in
    // searchOne. A threshold of 0 turns the test off.
    if (filterLowVariance != 0 && var <= filterLowVariance) return -127;
    return orv::ncc::singleScore(patchVar, cross, var, "calcNCCPatch");
}

// One search; returns 0, 1 (degenerate window, no positive correlation,
// best window at or below the filter) or 3 (low-variance patch). A search
// that fails keeps zero outputs but for the filtered score -127.
uint8_t searchOne(const NCCPatchesOnRectJob& j, uint32_t i) {
    const Block& b = *j.block;
    const uint32_t pw = j.patchWidth, ph = j.patchHeight;
    const uint32_t cx = j.searchCenterX[i], cy = j.searchCenterY[i];
    // Equals 2 rx + pw for odd and even sizes: pw = 5 and rx = 3 give halfX = 5 and rw = 11. The
    // entry sizes the tables by the same formula, so both must change together.
    const uint32_t rw = 2 * b.halfX + (pw & 1), rh = 2 * b.halfY + (ph & 1);
    orvIntegratePatchu8_v2(j.src, j.srcWidth, j.srcHeight, j.srcStride, cx - b.halfX, cy - b.halfY, rw, rh,
                           b.integral, b.integralSq);
    const Integrals in{b.integral, b.integralSq, rw + 1, rh + 1};
    const uint64_t N = uint64_t(pw) * ph;
    // Patches lie back to back with no padding, their rows pw bytes apart.
    const uint8_t* patch = j.patches + N * i;
    uint32_t S = 0, SS = 0;  // 32-bit sums: patches of any accepted size
    for (uint64_t k = 0; k < N; ++k) {
        S += patch[k];
        SS += uint32_t(patch[k]) * patch[k];
    }
    // Also scaled by the pixel count, as the window variances are, so the scale cancels in the
    // score.
    const uint32_t patchVar = SS - uint32_t((b.invN * float(S)) * float(S));
    if (j.filterLowVariance != 0 && j.filterLowVariance > patchVar) {
        j.bestNCC[i] = -127;
        return 3;
    }
    const int32_t rx = int32_t(b.rx), ry = int32_t(b.ry), nx = 2 * rx + 1;
    // Row pointers stay on the stack up to ry = 64, that is 129 rows; taller rectangles take them
    // from the heap.
    int32_t* rows[2 * 64 + 1];
    int32_t** crossRows = rows;
    std::unique_ptr<int32_t*[]> big;
    if (2 * b.ry + 1 > std::size(rows)) {
        big.reset(new int32_t*[2 * b.ry + 1]);
        crossRows = big.get();
    }
    for (uint32_t y = 0; y < 2 * b.ry + 1; ++y) crossRows[y] = b.cross + uint64_t(y) * nx;
    bool found = false;
    // The best candidate is kept as the fraction bestC2 / bestV; found makes the first positive
    // one win whatever these start as.
    float bestC2 = 0.f, bestV = 1.f;
    int32_t bestCross = 0, bdx = 0, bdy = 0;
    const float sInvN = b.invN * float(S);
    for (int32_t dy = -ry; dy <= ry; ++dy) {
        // dotProductN_asm adds to the accumulators, so they must be cleared for each row of
        // offsets.
        for (int32_t k = 0; k < nx; ++k) b.acc[k] = 0;
        // Top left pixel of the window at dx = -rx. A negative dy wraps in 64 bits and comes out
        // right: cy = 20, dy = -3, ph = 5 give row 15.
        const uint8_t* first = j.src + (uint64_t(cy) + dy - ph / 2) * j.srcStride + (cx - b.rx - pw / 2);
        for (uint32_t pr = 0; pr < ph; ++pr)
            dotProductN_asm(patch + uint64_t(pr) * pw, first + uint64_t(pr) * j.srcStride, pw, b.acc, uint32_t(nx));
        for (int32_t dx = -rx; dx <= rx; ++dx) {
            uint32_t sw, ssw;
            calcSumsPatch(in, uint32_t(dx + rx), uint32_t(dy + ry), pw, ph, &sw, &ssw);
            // The sum of products less S sw / N. Patch 1, 2, 3, 4 on window 2, 4, 6, 8 gives 60 -
            // 2.5 * 20 = 10; on 4, 3, 2, 1 it gives 20 - 25 = -5, which the cast turns back into a
            // signed value.
            const int32_t cross = int32_t(b.acc[dx + rx] - uint32_t(sInvN * float(sw)));
            // Stored for the final score and for refine, which skips an axis when a neighbour
            // holds 0.
            crossRows[dy + ry][dx + rx] = cross > 0 ? cross : 0;
            if (cross <= 0) continue;
            const int32_t var = int32_t(ssw - uint32_t((b.invN * float(sw)) * float(sw)));
            // A positive cross term over a window without variance ends the whole search, not just
            // this offset, even if a candidate was found earlier.
            if (var <= 0) return 1;
            const float c = float(cross);
            // Compares cross² / var by cross-multiplying; patchVar is common to the candidates and
            // left out, and squaring keeps the order as cross is positive. After 10² / 20, a 12² /
            // 36 loses: 144 * 20 = 2880 against 100 * 36 = 3600. On a tie the earlier offset in
            // row order stays.
            if (!found || (c * c) * bestV > bestC2 * float(var)) {
                found = true;
                bestC2 = c * c;
                bestV = float(var);
                bestCross = cross;
                bdx = dx;
                bdy = dy;
            }
        }
    }
    // A best cross term of just 1 counts as no match.
    if (!found || bestCross == 1) return 1;
    const int32_t score = calcNCCPatch(uint32_t(bdx + rx), uint32_t(bdy + ry), patchVar, crossRows,
                                       j.filterLowVariance, in, pw, ph);
    // Written before the filter test so that a filtered search still reports -127, with its
    // position left at 0.
    j.bestNCC[i] = score;
    if (j.filterLowVariance != 0 && score == -127) return 1;
    j.bestX[i] = cx + bdx;
    j.bestY[i] = cy + bdy;
    // subX and subY are written only here, so a failed search, or a call without findSubPixel,
    // leaves the caller's values in place.
    if (j.findSubPixel)
        orv::ncc::refine(
            rx, ry, bdx, bdy, score, [&](int32_t x, int32_t y) { return crossRows[y + ry][x + rx]; },
            [&](int32_t x, int32_t y) {
                // The filter is passed as 0 so that a low-variance neighbour gives its real score;
                // -127 would distort the parabola.
                return calcNCCPatch(uint32_t(x + rx), uint32_t(y + ry), patchVar, crossRows, 0, in, pw, ph);
            },
            &j.subX[i], &j.subY[i]);
    return 0;
}

// Claims searches until none is left; a failed search is recorded in the
// job's status (the first failure kept) and the job goes on with the next.
void NCCPatchesOnRect_worker(void* arg) {
    auto& j = *static_cast<NCCPatchesOnRectJob*>(arg);
    uint8_t status = 0;
    for (;;) {
        // Hands out each index once. Every worker also draws one number past the end before it
        // stops.
        const uint32_t i = j.claim->fetch_add(1);
        if (i >= j.numSearches) break;
        const uint8_t s = searchOne(j, i);
        if (s != 0 && status == 0) status = s;
    }
    *j.block->status = status;
    // Has to come last: once all jobs have reported, the entry may return and free the job, its
    // block and the status bytes.
    karvo_worker_pool_synctoken_jobdone(j.token);
}

}  // namespace

extern "C" {

// Adds to acc[k] the dot product of a with b shifted by k. It reads n + count - 1 bytes of b: 4
// bytes for n = 2 and count = 3.
ORVIK_API void dotProductN_asm(const uint8_t* a, const uint8_t* b, uint32_t n, uint32_t* acc, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t s = 0;
        for (uint32_t c = 0; c < n; ++c) s += uint32_t(a[c]) * b[k + c];
        acc[k] += s;
    }
}

// Returns 0 on success, 3 for a search window outside the image and 5 when scratch can't be had.
// Otherwise it gives the first non-zero status in job order, so with mixed failures the code
// depends on which worker claimed which search.
ORVIK_API int32_t orvNCCPatchesOnRectu8(const uint8_t* patches, uint32_t patchWidth, uint32_t patchHeight,
                                        const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, const uint32_t* searchCenterX,
                                        const uint32_t* searchCenterY, uint32_t searchWidth, uint32_t searchHeight,
                                        uint32_t filterLowVariance, uint32_t* bestX, uint32_t* bestY,
                                        int32_t* bestNCC, int32_t findSubPixel, float* subX, float* subY,
                                        uint32_t numSearches) {
    static constexpr char kName[] = "orvNCCPatchesOnRectu8";
    ORV_LOG_RT(1, "%s:patches=%p, patchWidth=%d, patchHeight=%d, src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, searchCenterX=%p",
               kName, static_cast<const void*>(patches), int(patchWidth), int(patchHeight),
               static_cast<const void*>(src), int(srcWidth), int(srcHeight), int(srcStride),
               static_cast<const void*>(searchCenterX));
    ORV_LOG_RT(1, "%s:searchCenterY=%p, searchWidth=%d, searchHeight=%d, filterLowVariance=%d, bestX=%p, bestY=%p, bestNCC=%p, findSubPixel=%d",
               kName, static_cast<const void*>(searchCenterY), int(searchWidth), int(searchHeight),
               int(filterLowVariance), static_cast<void*>(bestX), static_cast<void*>(bestY),
               static_cast<void*>(bestNCC), int(findSubPixel));
    ORV_LOG_RT(1, "%s:subX=%p, subY=%p, numSearches=%d", kName, static_cast<void*>(subX), static_cast<void*>(subY),
               int(numSearches));
    const float invN = 1.f / float(uint64_t(patchWidth) * patchHeight);
    // Sizes are halved downwards and the rectangle spans 2 rx + 1 offsets, so widths 6 and 7 both
    // search 7 columns.
    const uint32_t rx = searchWidth / 2, ry = searchHeight / 2;
    const uint64_t halfX = uint64_t(rx) + patchWidth / 2, halfY = uint64_t(ry) + patchHeight / 2;
    // Outputs are cleared as the check advances, so a rejected centre leaves the entries after it
    // untouched. With halfX = 5 and srcWidth = 20, cx may run from 5 to 14. This check is what
    // keeps the unsigned subtractions in searchOne from wrapping.
    for (uint32_t i = 0; i < numSearches; ++i) {
        bestX[i] = bestY[i] = 0;
        bestNCC[i] = 0;
        const uint64_t cx = searchCenterX[i], cy = searchCenterY[i];
        if (!(halfX <= cx && cx + halfX < srcWidth && halfY <= cy && cy + halfY < srcHeight)) return 3;
    }
    const uint32_t n = std::min(karvo_num_workers, numSearches);
    // Per job: the accumulator, both integrals and the cross table, each
    // part rounded up to 16 bytes.
    const auto up4 = [](uint64_t words) { return (words + 3) / 4 * 4; };
    const uint64_t rw = 2 * halfX + (patchWidth & 1), rh = 2 * halfY + (patchHeight & 1);
    const uint64_t accW = up4(2 * uint64_t(rx) + 1), intW = up4((rw + 1) * (rh + 1));
    const uint64_t crossW = up4((2 * uint64_t(rx) + 1) * (2 * uint64_t(ry) + 1));
    const uint64_t perJob = accW + 2 * intW + crossW, bytes = perJob * 4 * n;
    // The block's size is passed as 32 bits, so a larger total is refused before the cast could
    // cut it.
    if (bytes > UINT32_MAX) return 5;
    orv::ScopedBlock scratch;
    if (n != 0) {
        scratch = orv::ScopedBlock(uint32_t(bytes), 16);
        if (!scratch.get()) return 5;
    }
    // A call with no searches ends here with 1, not 0.
    if (n == 0) return 1;
    alignas(64) karvo_synctoken token;
    karvo_worker_pool_synctoken_init(&token, n);
    std::atomic<uint32_t> claim{0};
    std::unique_ptr<NCCPatchesOnRectJob[]> jobs(new NCCPatchesOnRectJob[n]);
    std::unique_ptr<Block[]> blocks(new Block[n]);
    std::unique_ptr<uint8_t[]> status(new uint8_t[n]);
    auto* base = reinterpret_cast<uint32_t*>(scratch.get());
    for (uint32_t k = 0; k < n; ++k) {
        // Parts follow one another as acc, integral, integralSq and cross; perJob is in 32-bit
        // words, like the pointer.
        uint32_t* p = base + perJob * k;
        blocks[k] = Block{uint32_t(halfX), uint32_t(halfY), rx, ry, p, p + accW, p + accW + intW,
                          reinterpret_cast<int32_t*>(p + accW + 2 * intW), invN, &status[k]};
        status[k] = 0;
        jobs[k] = NCCPatchesOnRectJob{&token, patches, patchWidth, patchHeight, src, srcWidth, srcHeight, srcStride,
                                      searchCenterX, searchCenterY, filterLowVariance, bestX, bestY, bestNCC,
                                      findSubPixel, subX, subY, numSearches, &claim, &blocks[k]};
    }
    // A refused submission runs its job on the caller's thread once the
    // others are out, so every search is done.
    std::unique_ptr<bool[]> refused(new bool[n]);
    // The token was set up for n jobs, so a refused one must still run the worker, which reports
    // it done; otherwise the wait below would not end.
    for (uint32_t k = 0; k < n; ++k) refused[k] = karvo_worker_pool_submit(NCCPatchesOnRect_worker, &jobs[k]) != 0;
    for (uint32_t k = 0; k < n; ++k)
        if (refused[k]) NCCPatchesOnRect_worker(&jobs[k]);
    karvo_worker_pool_synctoken_wait(&token);
    for (uint32_t k = 0; k < n; ++k)
        if (status[k] != 0) return status[k];
    return 0;
}

}  // extern "C"
