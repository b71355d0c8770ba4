// Integral images, patch and line integrals: entries, checks and paths. Large
// integrals run on the pool in one band of rows per worker: the bands' column
// totals first, then every band's rows from the row the bands above carry.
#include <algorithm>

#include "arith/integral/integral.h"
#include "orv_rowsum.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"

// Builds integral images of u8 pixels, plain, squared and tilted, and sums over patches and lines.
// The public image and patch entries turn a zero stride into the packed one before they check it,
// then pick a path by alignment. The plain and squared integrals describe their work in a job
// struct with a totals and a band callback, which bandedIntegral runs either as one call over all
// rows or as two passes on the pool. The totals pass must end before the band pass, because a
// band's starting row is derived from the totals of all bands above it. Zero-bordered forms also
// need the caller's row 0 cleared first, as the first band reads it.
ORV_LOG_FILE("orvikIntegrateImageZ");

namespace orv {

// The integral row above band k is the running sum along x of the column totals of bands 0 to k -
// 1, so a band can start without the finished rows above it. The last band's totals are needed by
// no one, hence bands - 1 regions of totals and as many of carry. With one worker, too little work
// or no scratch block, a single call does all rows with null totals and carry and no bands above.
void bandedIntegral(const IntegralBands& p, IntegralTotals totals, IntegralBand band, const void* ctx) {
    // Bands that move at least 32 KiB and 8 rows (below that a pool round
    // trip costs more than the rows), about four to a worker, so that a
    // worker the system holds back leaves its bands to the others.
    constexpr uint64_t kBandBytes = 32 * 1024, kBandRows = 8;
    // A granule of 0 counts as 1, since it divides below.
    const uint64_t granule = std::max<uint32_t>(p.granule, 1), workers = poolWorkers();
    const uint64_t most = std::min<uint64_t>(uint64_t(p.rows) * p.rowBytes / kBandBytes,
                                             p.rows / std::max(kBandRows, granule));
    // For 1000 rows of 3200 bytes and 8 workers, the byte limit gives 3200000 / 32768 = 97 and the
    // row limit 1000 / 8 = 125, so most is 97 and wanted is 4 * 8 = 32. The chunk is then 1000 /
    // 32 rounded up, 32 rows, which makes 32 bands, the last of 8 rows.
    const uint64_t wanted = std::min<uint64_t>(4 * workers, most);
    ScopedBlock scratch;
    uint64_t chunk = 0, bands = 0;
    if (workers > 1 && wanted > 1) {
        chunk = (p.rows + wanted - 1) / wanted;
        // Rounding the chunk up to whole granules can leave fewer bands than wanted, so bands is
        // counted afresh from the final chunk.
        chunk = (chunk + granule - 1) / granule * granule;
        bands = (p.rows + chunk - 1) / chunk;
        const uint64_t bytes = (bands - 1) * (p.totalBytes + p.carryBytes);
        // The block's size is passed in 32 bits; a larger need leaves scratch empty and the work
        // goes to the single call below.
        if (bands > 1 && bytes <= UINT32_MAX) scratch = ScopedBlock(uint32_t(bytes), 64);
    }
    if (!scratch) {
        band(ctx, 0, p.rows, nullptr, 0, nullptr);
        return;
    }
    uint8_t* const tot = scratch.get();
    // All totals lie first, then all carried rows. Band k writes totals region k, reads regions 0
    // to k - 1 and builds its starting row in carry region k - 1.
    uint8_t* const carry = tot + (bands - 1) * p.totalBytes;
    BandPlan plan = BandPlan::pool(kOrvLogFile, p.rows, uint32_t(chunk));
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) {
        // The band's index comes from its first row, so bands must start at multiples of chunk;
        // the same division in the second pass has to find the same index.
        const uint64_t k = b.first / chunk;
        if (k + 1 < bands) totals(ctx, b.first, b.first + b.count, tot + k * p.totalBytes);
    });
    // The totals are only read from here on, and a band writes its own carry region and its own
    // output rows, so the bands may run in any order. Band 0 has nothing above it and gets null
    // for both pointers.
    runBands(plan, [&](const Band& b) {
        const uint64_t k = b.first / chunk;
        band(ctx, b.first, b.first + b.count, k ? tot : nullptr, uint32_t(k), k ? carry + (k - 1) * p.carryBytes : nullptr);
    });
}

namespace {

// 4 * (entries) bytes when they fit 32 bits, else 0 (which fails every check).
inline uint32_t entryBytes(uint64_t entries, uint32_t size) {
    // The product is taken in 64 bits: 1073741824 entries of 4 bytes make 4294967296, one past the
    // 32-bit range, and give 0, while one entry fewer still fits.
    const uint64_t b = entries * size;
    return b > UINT32_MAX ? 0 : uint32_t(b);
}

// Writes the zero top row of a bordered integral, so entries counts the border column as well as
// the pixels.
void clearRow(uint32_t* row, uint32_t entries) {
    for (uint32_t x = 0; x < entries; ++x) storeAt<uint32_t>(row + x, 0);
}

// A band's totals and carried rows: every region on 64-byte lines of its own.
inline uint64_t lineBytes(uint64_t bytes) { return (bytes + 63) / 64 * 64; }

// What the two callbacks below receive as ctx. It is passed by address, so it must outlive the
// bandedIntegral call; both strides are in bytes.
struct ZeroBorderJob {
    const uint8_t* src;
    uint32_t width, srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    // Distance between two bands' totals in uint32_t elements, padding included: width 100 needs
    // 400 bytes, rounded up to 448, so 112 elements.
    uint32_t bandElems;  // totals of one band
};

// Leaves plain column sums of rows r0 to r1 - 1, one per pixel column and without a border entry;
// the running sum along x is taken later in carriedRow.
void zeroBorderTotals(const void* ctx, uint32_t r0, uint32_t r1, uint8_t* t) {
    const ZeroBorderJob& j = *static_cast<const ZeroBorderJob*>(ctx);
    columnTotals(j.src + size_t(r0) * j.srcStride, j.srcStride, r1 - r0, j.width, reinterpret_cast<uint32_t*>(t));
}

// Integral rows r0 + 1 .. r1 from source rows r0 .. r1 - 1, the first from
// the row the bands above carry (or the caller's row r0).
void zeroBorderBand(const void* ctx, uint32_t r0, uint32_t r1, const uint8_t* totals, uint32_t bandsAbove,
                    uint8_t* carry) {
    const ZeroBorderJob& j = *static_cast<const ZeroBorderJob*>(ctx);
    // Right for the first band, where r0 is 0 and the caller has cleared row 0.
    const uint32_t* above = reinterpret_cast<const uint32_t*>(j.dst + size_t(r0) * j.dstStride);
    // For a later band, row r0 of dst belongs to the band above and may not be written yet, so the
    // same row is rebuilt from the totals in this band's own carry. Its entry 0 is the border
    // column, which is why the sums start at c + 1.
    if (bandsAbove) {
        uint32_t* c = reinterpret_cast<uint32_t*>(carry);
        c[0] = 0;
        carriedRow(reinterpret_cast<const uint32_t*>(totals), j.bandElems, bandsAbove, j.width, c + 1);
        above = c;
    }
    for (uint32_t r = r0; r < r1; ++r) {
        // Source row r produces integral row r + 1 because of the zero row on top; from the second
        // row on, the row above is one this band has just written.
        uint32_t* out = reinterpret_cast<uint32_t*>(j.dst + size_t(r + 1) * j.dstStride);
        zeroBorderRow(j.src + size_t(r) * j.srcStride, j.width, above, out);
        above = out;
    }
}

// The sums and the squares, zero-bordered (entries u32) or inclusive (the
// squares u64); totals: the column sums, then the column sums of squares.
template <class TQ, bool kBorder>
struct SquaresJob {
    const uint8_t* src;
    uint32_t width, srcStride;
    uint32_t* dst;
    uint32_t dstStride;  // bytes
    TQ* dst2;
    uint32_t dst2Stride;
    // Also the byte offset of the squares inside both regions. It is sized with the border column
    // included, so that one offset serves the totals, which have no border entry, and the carry,
    // which may have one.
    uint32_t sumBytes;  // the sums' region of a band's totals and of its carry
    uint32_t totalBytes;

    // Fills one band's region: u32 column sums at its start, then the column sums of squares as TQ
    // from byte sumBytes.
    static void totals(const void* ctx, uint32_t r0, uint32_t r1, uint8_t* t) {
        const SquaresJob& j = *static_cast<const SquaresJob*>(ctx);
        const uint8_t* s = j.src + size_t(r0) * j.srcStride;
        columnTotals(s, j.srcStride, r1 - r0, j.width, reinterpret_cast<uint32_t*>(t));
        columnSquareSums(s, j.srcStride, r1 - r0, j.width, reinterpret_cast<TQ*>(t + j.sumBytes));
    }
    // The row above the band's first row has three sources: the carry when bands lie above, the
    // caller's cleared row 0 in the bordered form, or null in the inclusive form, where the first
    // output row has nothing above it.
    static void band(const void* ctx, uint32_t r0, uint32_t r1, const uint8_t* totals, uint32_t bandsAbove,
                     uint8_t* carry) {
        const SquaresJob& j = *static_cast<const SquaresJob*>(ctx);
        constexpr uint32_t b = kBorder;  // the border column, and the row every output row is one below
        const auto rowS = [&](uint32_t y) { return rowAt(j.dst, y, j.dstStride); };
        const auto rowQ = [&](uint32_t y) { return rowAt(j.dst2, y, j.dst2Stride); };
        const uint32_t* aboveS = nullptr;
        const TQ* aboveQ = nullptr;
        if (bandsAbove) {
            uint32_t* cs = reinterpret_cast<uint32_t*>(carry);
            TQ* cq = reinterpret_cast<TQ*>(carry + j.sumBytes);
            if (kBorder) cs[0] = 0, cq[0] = 0;
            carriedRow(reinterpret_cast<const uint32_t*>(totals), j.totalBytes / 4, bandsAbove, j.width, cs + b);
            // The step between bands is given in elements of the type being summed. totalBytes is
            // a multiple of 64, so it divides evenly by either size: width 100 with u64 squares
            // takes 448 + 832 = 1280 bytes, which is 320 sums or 160 squares.
            carriedRow(reinterpret_cast<const TQ*>(totals + j.sumBytes), j.totalBytes / sizeof(TQ), bandsAbove,
                       j.width, cq + b);
            aboveS = cs;
            aboveQ = cq;
        } else if (kBorder) {  // the caller's row 0
            aboveS = rowS(0);
            aboveQ = rowQ(0);
        }
        for (uint32_t r = r0; r < r1; ++r) {
            uint32_t* s = rowS(r + b);
            TQ* q = rowQ(r + b);
            if (kBorder) {
                // The border entry is copied down from the row above, so the zero in row 0 or in
                // the carry reaches column 0 of every row of the band.
                storeAt<uint32_t>(s, loadAt<uint32_t>(aboveS));
                storeAt<TQ>(q, loadAt<TQ>(aboveQ));
            }
            // A null row above must stay null and not be shifted; it occurs in the inclusive form,
            // where b is 0. In the bordered form the shift by b skips the border column in all
            // four rows.
            prefixRowSq(j.src + size_t(r) * j.srcStride, j.width, aboveS ? aboveS + b : nullptr, s + b,
                        aboveQ ? aboveQ + b : nullptr, q + b);
            aboveS = s;
            aboveQ = q;
        }
    }
    void run(uint32_t rows) const {
        // A carried row holds width entries plus the border, whereas the totals hold width alone,
        // so its squares part is sized separately. Both parts are whole 64-byte lines.
        const uint64_t carryBytes = sumBytes + lineBytes(sizeof(TQ) * (uint64_t(width) + kBorder));
        // The row cost counts one source byte, four bytes of sum and one TQ per pixel, 13 bytes
        // with u64 squares; bandedIntegral weighs it against its smallest band.
        bandedIntegral(IntegralBands{rows, 1, totalBytes, uint32_t(std::min<uint64_t>(carryBytes, UINT32_MAX)),
                                     uint64_t(width) * (1 + 4 + sizeof(TQ))},
                       totals, band, this);
    }
};

// Works out the region sizes in 64 bits and clamps them to UINT32_MAX when stored, so that a very
// wide row does not wrap to a small size. Both strides are in bytes and must already be checked.
template <class TQ, bool kBorder>
SquaresJob<TQ, kBorder> squaresJob(const uint8_t* src, uint32_t width, uint32_t srcStride, uint32_t* dst,
                                   uint32_t dstStride, TQ* dst2, uint32_t dst2Stride) {
    const uint64_t sumBytes = lineBytes(4 * (uint64_t(width) + kBorder));
    const uint64_t totalBytes = sumBytes + lineBytes(sizeof(TQ) * uint64_t(width));
    return {src, width, srcStride, dst, dstStride, dst2, dst2Stride, uint32_t(std::min<uint64_t>(sumBytes, UINT32_MAX)),
            uint32_t(std::min<uint64_t>(totalBytes, UINT32_MAX))};
}

// The checks of the patch integrals: the planes and a patch inside the image.
bool patchArgsValid(const char* name, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                    uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH, const uint32_t* dst,
                    uint32_t dstStride1, const uint32_t* dst2, uint32_t dstStride2) {
    ORV_CHECK(src, name, false);
    ORV_CHECK(dst, name, false);
    ORV_CHECK(dst2, name, false);
    ORV_CHECK(srcWidth && srcHeight && patchW && patchH, name, false);
    ORV_CHECK(srcStride >= srcWidth, name, false);
    // Added in 64 bits: patchX 4294967295 with patchW 2 would wrap to 1 in 32 bits and pass for a
    // patch inside the image.
    ORV_CHECK(uint64_t(patchX) + patchW <= srcWidth && uint64_t(patchY) + patchH <= srcHeight, name, false);
    // One entry more than the patch is wide, for the border column: a 12-pixel patch needs 52
    // bytes. A packed stride that entryBytes reported as 0 fails the next check.
    const uint64_t rowBytes = 4 * (uint64_t(patchW) + 1);
    ORV_CHECK(dstStride1 >= rowBytes && dstStride2 >= rowBytes, name, false);
    return true;
}

// size must be 12 or 18, as whatever is not 12 selects the 18 x 18 functions. Packed images go
// through the entry without a stride, which does its own checks; padded ones are checked here and
// go to the C form. The outputs are packed, 13 or 19 entries to a row.
void fixedPatch_v2(const char* name, uint32_t size, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, dst=%p, dst2=%p", name,
               (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY, (void*)dst,
               (void*)dst2);
    if (!srcStride) srcStride = srcWidth;  // packed rows
    if (srcStride == srcWidth) {
        (size == 12 ? orvIntegratePatch12x12u8 : orvIntegratePatch18x18u8)(src, srcWidth, srcHeight, patchX, patchY,
                                                                            dst, dst2);
        return;
    }
    if (!patchArgsValid(name, src, srcWidth, srcHeight, srcStride, patchX, patchY, size, size, dst, 4 * (size + 1),
                        dst2, 4 * (size + 1)))
        return;
    (size == 12 ? orvIntegratePatch12x12u8_v2C : orvIntegratePatch18x18u8_v2C)(src, srcWidth, srcHeight, srcStride,
                                                                                patchX, patchY, dst, dst2);
}

// Logs under the caller's name and leaves the argument checks to orvIntegratePatchu8.
void fixedPatch(const char* name, uint32_t size, const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    ORV_LOG_RT(1, "%s:src=%p, width=%d, height=%d, patchX=%d, patchY=%d, dst=%p, dst2=%p", name, (const void*)src,
               (int)width, (int)height, (int)patchX, (int)patchY, (void*)dst, (void*)dst2);
    orvIntegratePatchu8(src, width, height, patchX, patchY, size, size, dst, dst2);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API void orvIntegrateImageu8(const uint8_t* imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t* integralImageOut) {
    ORV_LOG_RT(1, "%s:imageIn=%p, imageWidth=%d, imageHeight=%d, integralImageOut=%p", "orvIntegrateImageu8",
               (const void*)imageIn, (int)imageWidth, (int)imageHeight, (void*)integralImageOut);
    // A width whose row does not fit 32 bits gives stride 0 here. The callee takes that as a
    // request for the packed stride, arrives at 0 again and rejects it by its minStride check.
    orvIntegrateImageu8_v2(imageIn, imageWidth, imageHeight, imageWidth, integralImageOut,
                           entryBytes(uint64_t(imageWidth) + 1, 4));
}

ORVIK_API void orvIntegrateImageu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t* dst, uint32_t dstStride) {
    static const char* const name = "orvIntegrateImageu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    ORV_CHECK(src && srcWidth && srcHeight && dst, name);
    ORV_CHECK(srcWidth <= srcStride, name);
    const uint32_t minStride = entryBytes(uint64_t(srcWidth) + 1, 4);
    if (!dstStride) dstStride = minStride;
    // minStride is tested by itself because it is 0 for a row too long for 32 bits, and any
    // dstStride would pass a comparison with 0.
    ORV_CHECK(minStride && dstStride >= minStride, name);

    // Entries away from whole words, or rows that do not keep them whole: the C form.
    if (!aligned(dst, 8) || !aligned(dstStride, 4)) {
        orvIntegrateImageu8C(src, srcWidth, srcHeight, srcStride, dst, dstStride);
        return;
    }
    // Must come before the bands run: row 0 is the row above the first source row, and no band
    // writes it.
    clearRow(dst, srcWidth + 1);
    const uint32_t bandElems = uint32_t(lineBytes(4 * uint64_t(srcWidth)) / 4);
    const ZeroBorderJob job{src, srcWidth, srcStride, reinterpret_cast<uint8_t*>(dst), dstStride, bandElems};
    // The carry is one entry, 4 bytes, longer than the totals, for the border column. The row cost
    // is one byte read and four written per pixel.
    bandedIntegral(IntegralBands{srcHeight, 1, 4 * bandElems, 4 * bandElems + 4, 5 * uint64_t(srcWidth)},
                   zeroBorderTotals, zeroBorderBand, &job);
}

// Unlike the bordered forms, the output has as many rows and columns as the source, and entry (x,
// y) includes pixel (x, y) itself. No row is cleared beforehand, since the first band starts with
// no row above.
ORVIK_API void orvIntegrateImageu8u64(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t* dst, uint64_t* dst2, uint32_t dstIntgrlStride,
                                      uint32_t dstIntgrlSqrdStride) {
    static const char* const name = "orvIntegrateImageu8u64";
    ORV_LOG_RT(1,
               "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dst2=%p, dstIntgrlStride=%d, "
               "dstIntgrlSqrdStride=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (void*)dst2,
               (int)dstIntgrlStride, (int)dstIntgrlSqrdStride);
    if (!srcStride) srcStride = srcWidth;
    const uint32_t minI = entryBytes(srcWidth, 4), minQ = entryBytes(srcWidth, 8);
    if (!dstIntgrlStride) dstIntgrlStride = minI;
    if (!dstIntgrlSqrdStride) dstIntgrlSqrdStride = minQ;
    ORV_CHECK(srcWidth <= srcStride, name);
    // Zero width is caught here, as minI is then 0. The minimums are whole entries, so rounding a
    // stride down to 4 or 8 bytes below cannot take it under them: for width 100, stride 403
    // becomes 400.
    ORV_CHECK(minI && dstIntgrlStride >= minI, name);
    ORV_CHECK(minQ && dstIntgrlSqrdStride >= minQ, name);
    ORV_CHECK(srcHeight && srcWidth && src && dst && dst2, name);

    // Rows at whole entries of their strides.
    squaresJob<uint64_t, false>(src, srcWidth, srcStride, dst, dstIntgrlStride & ~3u, dst2, dstIntgrlSqrdStride & ~7u)
        .run(srcHeight);
}

ORVIK_API void orvTiltedIntegralu8s32(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      int32_t* dst, uint32_t dstStride) {
    static const char* const name = "orvTiltedIntegralu8s32";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, (const void*)src,
               (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)dst, (int)dstStride);
    if (!srcStride) srcStride = srcWidth;
    const uint32_t minStride = entryBytes(uint64_t(srcWidth) + 1, 4);
    if (!dstStride) dstStride = minStride;
    ORV_CHECK(minStride && dstStride >= minStride, name);
    ORV_CHECK(src && srcWidth && srcHeight && dst, name);
    ORV_CHECK(srcWidth <= srcStride, name);
    // One row of srcWidth + 1 entries of 4 bytes; minStride has to pass its check first because it
    // sizes this block.
    ScopedBlock scratch(minStride, 8);
    ORV_CHECK(scratch, name);
    tiltedIntegralu8s32(src, srcWidth, srcHeight, srcStride, dst, dstStride, reinterpret_cast<uint32_t*>(scratch.get()));
}

// ---- patch and line integrals ----

ORVIK_API int32_t orvIntegratePatchu8_v3(const uint8_t* imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t* intgrlImgOut, uint32_t dstStride1,
                                         uint32_t* intgrlSqrdImgOut, uint32_t dstStride2) {
    static const char* const name = "orvIntegratePatchu8_v3";
    ORV_LOG_RT(1, "%s:imgSrc=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d",
               name, (const void*)imgSrc, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY,
               (int)patchW, (int)patchH);
    ORV_LOG_RT(1, "%s:intgrlImgOut=%p, dstStride1=%d, intgrlSqrdImgOut=%p, dstStride2=%d", name, (void*)intgrlImgOut,
               (int)dstStride1, (void*)intgrlSqrdImgOut, (int)dstStride2);
    // Zero strides are replaced before patchArgsValid, which would reject them. A patch row too
    // long for 32 bits keeps stride 0 and is refused there, giving return value 3.
    if (!srcStride) srcStride = srcWidth;
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    if (!dstStride1) dstStride1 = packed;
    if (!dstStride2) dstStride2 = packed;
    if (!patchArgsValid(name, imgSrc, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, intgrlImgOut,
                        dstStride1, intgrlSqrdImgOut, dstStride2))
        return 3;

    if (!aligned(intgrlImgOut, 4) || !aligned(intgrlSqrdImgOut, 4))
        return orvIntegratePatchu8_v3C(imgSrc, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH,
                                       intgrlImgOut, dstStride1, intgrlSqrdImgOut, dstStride2);
    // From here the patch is treated as an image of its own, patchW wide, that keeps the full
    // image's stride: patchX 3 and patchY 2 at stride 100 start at byte 203.
    const uint8_t* origin = imgSrc + size_t(patchY) * srcStride + patchX;
    clearRow(intgrlImgOut, patchW + 1);
    clearRow(intgrlSqrdImgOut, patchW + 1);
    // The squares are u32 here, which holds at most 66051 pixels of value 255 (66051 * 65025 =
    // 4294966275).
    squaresJob<uint32_t, true>(origin, patchW, srcStride, intgrlImgOut, dstStride1, intgrlSqrdImgOut, dstStride2)
        .run(patchH);
    return 0;
}

ORVIK_API int32_t orvIntegratePatchu8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t* dst, uint32_t* dst2) {
    static const char* const name = "orvIntegratePatchu8_v2";
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (int)patchX, (int)patchY,
               (int)patchW, (int)patchH);
    ORV_LOG_RT(1, "%s:dst=%p, dst2=%p", name, (void*)dst, (void*)dst2);
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    // Passing 0 on would ask v3 for a default stride instead of stating one.
    if (!packed) {  // no packed stride describes such rows
        orv_err_printf(name, __LINE__);
        return 3;
    }
    return orvIntegratePatchu8_v3(src, srcWidth, srcHeight, srcStride, patchX, patchY, patchW, patchH, dst, packed,
                                  dst2, packed);
}

// Has no return value, so a failure code from v3 is dropped. A patchW of 0 gets past the checks
// here, its packed stride being 4, and is refused in v3.
ORVIK_API void orvIntegratePatchu8(const uint8_t* imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,
                                   uint32_t* intgrlImgOut, uint32_t* intgrlSqrdImgOut) {
    static const char* const name = "orvIntegratePatchu8";
    ORV_LOG_RT(1,
               "%s:imageIn=%p, imageWidth=%d, imageHeight=%d, patchX=%d, patchY=%d, patchW=%d, patchH=%d, "
               "intgrlImgOut=%p",
               name, (const void*)imageIn, (int)imageWidth, (int)imageHeight, (int)patchX, (int)patchY, (int)patchW,
               (int)patchH, (void*)intgrlImgOut);
    ORV_LOG_RT(1, "%s:intgrlSqrdImgOut=%p", name, (void*)intgrlSqrdImgOut);
    ORV_CHECK(patchH, name);
    ORV_CHECK(imageHeight, name);
    ORV_CHECK(imageWidth, name);
    ORV_CHECK(imageIn, name);
    ORV_CHECK(intgrlImgOut, name);
    ORV_CHECK(intgrlSqrdImgOut, name);
    const uint32_t packed = entryBytes(uint64_t(patchW) + 1, 4);
    ORV_CHECK(packed, name);
    orvIntegratePatchu8_v3(imageIn, imageWidth, imageHeight, imageWidth, patchX, patchY, patchW, patchH, intgrlImgOut,
                           packed, intgrlSqrdImgOut, packed);
}

// dst and dst2 each receive 13 * 13 = 169 entries, zero row and zero column included.
ORVIK_API void orvIntegratePatch12x12u8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    fixedPatch("orvIntegratePatch12x12u8", 12, src, width, height, patchX, patchY, dst, dst2);
}

// dst and dst2 each receive 19 * 19 = 361 entries, border included.
ORVIK_API void orvIntegratePatch18x18u8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t* dst, uint32_t* dst2) {
    fixedPatch("orvIntegratePatch18x18u8", 18, src, width, height, patchX, patchY, dst, dst2);
}

ORVIK_API void orvIntegratePatch12x12u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                           uint32_t* dst2) {
    fixedPatch_v2("orvIntegratePatch12x12u8_v2", 12, src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

ORVIK_API void orvIntegratePatch18x18u8_v2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t* dst,
                                           uint32_t* dst2) {
    fixedPatch_v2("orvIntegratePatch18x18u8_v2", 18, src, srcWidth, srcHeight, srcStride, patchX, patchY, dst, dst2);
}

// Sums whole groups of 8 pixels and returns how many at the end were left out, which the caller
// must add: n = 21 sums 16 pixels and returns 5.
ORVIK_API uint32_t integrateImageLineu8asm(const uint8_t* src, uint32_t n, uint32_t* sum, uint32_t* sumSq) {
    uint64_t s, q;
    sumSqRowsu8(src, 0, n - n % 8, 1, &s, &q);
    *sum = uint32_t(s);
    *sumSq = uint32_t(q);
    return n % 8;
}

// Unlike integrateImageLineu8asm, this takes all n pixels. The sum keeps its low 16 bits, enough
// for any 257 pixels (257 * 255 = 65535).
ORVIK_API void integrateImageLine_asm(const uint8_t* src, uint32_t n, uint16_t* sum, uint32_t* sumSq) {
    uint64_t s, q;
    sumSqRowsu8(src, 0, n, 1, &s, &q);
    *sum = uint16_t(s);
    *sumSq = uint32_t(q);
}

ORVIK_API void orvIntegrateImageLineu8(const uint8_t* imageIn, uint32_t numPxls, uint32_t* intgrl,
                                       uint32_t* intgrlSqrd) {
    static const char* const name = "orvIntegrateImageLineu8";
    ORV_LOG_RT(1, "%s:imageIn=%p, numPxls=%d, intgrl=%p, intgrlSqrd=%p", name, (const void*)imageIn, (int)numPxls,
               (void*)intgrl, (void*)intgrlSqrd);
    ORV_CHECK(imageIn && intgrl && intgrlSqrd, name);
    if (!aligned(imageIn, 4)) {
        orvIntegrateImageLineu8C(imageIn, numPxls, intgrl, intgrlSqrd);
        return;
    }
    uint32_t s, q;
    const uint32_t rest = integrateImageLineu8asm(imageIn, numPxls, &s, &q);
    // Adds the up to 7 pixels that the call above reported as not summed, which are the last ones
    // of the line.
    for (uint32_t i = numPxls - rest; i < numPxls; ++i) {
        s += imageIn[i];
        q += uint32_t(imageIn[i]) * imageIn[i];
    }
    *intgrl = s;
    *intgrlSqrd = q;
}

ORVIK_API void orvIntegrateImageLine64u8(const uint8_t* imageIn, uint16_t* intgrl, uint32_t* intgrlSqrd) {
    static const char* const name = "orvIntegrateImageLine64u8";
    ORV_LOG_RT(1, "%s:imageIn=%p, intgrl=%p, intgrlSqrd=%p", name, (const void*)imageIn, (void*)intgrl,
               (void*)intgrlSqrd);
    ORV_CHECK(imageIn && intgrl && intgrlSqrd, name);
    if (!aligned(imageIn, 4)) {
        orvIntegrateImageLine64u8C(imageIn, intgrl, intgrlSqrd);
        return;
    }
    uint32_t s;
    // 64 is a multiple of 8, so no pixels are left over and the return value can be ignored. The
    // sum is at most 64 * 255 = 16320, so narrowing it to 16 bits loses nothing.
    integrateImageLineu8asm(imageIn, 64, &s, intgrlSqrd);
    *intgrl = uint16_t(s);
}

}  // extern "C"
