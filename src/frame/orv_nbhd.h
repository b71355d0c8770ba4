// Neighbourhood filters on the band kit: every filter whose output pixel
// reads a window of rows and columns around it (Gaussian, box, median,
// morphology, gradients, thresholds with a local mean, Canny, bilateral)
// runs here.
//
// How a filter family uses it:
//
//   1. Its row kernel. In the family's _hwy.cpp, one output row comes from
//      WindowRow (orv_nbhd_rows-inl.h): a column stage over the rows of the
//      window (a weighted sum, a sort of the column, ...) into column
//      buffers, then a row stage over the neighbouring columns; the columns
//      beyond the image's are filled once per block by the border rule
//      (Edge). The separable weighted sums are in the frame already:
//      SepStage (taps known when compiled), TapStage (taps given at run
//      time, also usable over rows outside the driver). The family wraps it in a NbhdRowFn: output row y from
//      rows[k] = source row y - above + k, where a row outside the image is
//      its nearest image row (Edge::Replicate) or null, a row of the border
//      value (Edge::Constant). The same function serves the exported WMU row
//      kernels (rows at multiples of 128 bytes) and the scalar-unit kernels
//      (rows in place at any alignment); both read and write exactly the
//      image's pixels. A kernel that carries work from one row to the next
//      of a band (the blurred row above, a ring of weights) is a
//      NbhdWorkRowFn instead: it is told the band's first row and given its
//      thread's slice of work.
//   2. Its call. A NbhdCall names the planes, the window (rows above and
//      below), the rule for rows outside, the output rows to compute and
//      the row function with its context.
//   3. Its paths. nbhdRunWmu shares the rows among the reservation's jobs
//      under WMU locks (128-byte mode, then 64-byte), staging every source
//      row that is not at a multiple of 128 bytes once into a ring of the
//      worker's scratch and computing every destination row that is not
//      into the scratch, copied out after. A worker without a context takes
//      no rows and the coordinator computes what no worker took, so every
//      row is written; nbhdRunWmuOrPool sends the whole call to the pool
//      path when the scratch is refused (nbhdRunWmu reports it, for the
//      filters that fail the call instead). nbhdRunPool shares the rows
//      among the pool's workers without the WMU; nbhdRunInline runs them on
//      the caller's thread. Band sizes: bandRows80 (bands of about 80 rows,
//      at least one per worker) and bandRowsWmu (about three bands per
//      job, an even number of rows).
//      A family whose bands carry state down their rows (the box filters'
//      running column sums) or choose their kernel by the context they run
//      under (the thresholds and the adaptive threshold's comparison, rows
//      without a window) gives its call a band stage (NbhdBandFn) instead,
//      which may still run the row functions with nbhdBand; a family with a
//      plan of its own (jobs, lock, warnings) runs the call on it with
//      nbhdRunPlan.
//   4. Its frame and its exact rounding stay in the family: the border
//      rule it maps its arguments to, and the finish of each pixel (a
//      truncating shift, a rounded reciprocal, a renormalised division by
//      the weights inside the image, insideWeight in orv_border.h).
//
// The C forms of a family are written pixel by pixel from the definition,
// independent of all this: the reference every path must equal.
#pragma once

#include <cstdint>

#include "orv_border.h"
#include "orv_buffer.h"
#include "orv_job.h"

namespace orv {

// How the sums of a separable filter's row become its pixels (SepStage of
// orv_nbhd_rows-inl.h).
enum class SepFinish : uint8_t {
    Shift,  // sum >> shift, truncating (arithmetic for signed images)
    Recip,  // (sum * recip + 32768) >> 16 (sums below 2^16)
    Raw,    // the sum itself
};

// Rows of a window at the most (an 11 x 11 filter reads 11).
inline constexpr uint32_t kNbhdMaxRows = 16;
// ... and of a window whose rows go through a row stage (NbhdCall::stage).
inline constexpr uint32_t kNbhdMaxStagedRows = 64;

// One output row y: rows[k] is source row y - above + k (null: a row of the
// border value); writes the row at dst.
using NbhdRowFn = void (*)(const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y);

// Output rows y .. y + n - 1 in one step (n the call's rowsPerStep): rows[k]
// is source row y - above + k for k < above + below + n (null as above);
// writes row y + i at dst[i]. A kernel of several rows shares the work of
// the window's rows the output rows have in common.
using NbhdRowsFn = void (*)(const void* ctx, const uint8_t* const* rows, uint8_t* const* dst, uint32_t y);

// A row stage: source row r (at src) into its ring slot (the call's
// stageBytes bytes), for instance the first pass of a separable filter.
using NbhdStageFn = void (*)(const void* ctx, const uint8_t* src, uint32_t r, uint8_t* slot);

struct NbhdCall;

// Output rows y .. y + n - 1 as one step, a family's band stage: state
// carried down the band (running column sums, started afresh at each band),
// or a kernel chosen by the context the band runs under. vlen is the vector
// length of the worker's context (<= 0: none; always so on the pool and the
// inline paths); ring is the worker's staging scratch on the vector path of
// a call that stages rows (else null), for nbhdBand on the band's rows.
using NbhdBandFn = void (*)(const void* ctx, const NbhdCall& c, uint32_t y, uint32_t n, int32_t vlen, uint8_t* ring);

// A kernel that carries work from one output row to the next of a band (a
// ring of per-row weights, the blurred row above) takes its rows one by one
// with the band's step: fresh on the first row of every band (nothing is
// carried into it); work, the thread's slice of the call's workBytes (null
// without workBytes, or when the scratch could not be had: the kernel then
// works without it); worker, the thread's index (0 .. jobs - 1, jobs for the
// caller's thread beside or after the jobs), for a kernel that keeps slices
// of its own.
struct NbhdRowStep {
    uint8_t* work;
    uint32_t worker;
    bool fresh;
};
using NbhdWorkRowFn = void (*)(const void* ctx, const uint8_t* const* rows, uint8_t* dst, uint32_t y,
                               const NbhdRowStep& step);

struct NbhdCall {
    const uint8_t* src = nullptr;
    uint32_t srcStride = 0;
    uint8_t* dst = nullptr;
    uint32_t dstStride = 0;
    uint32_t height = 0;       // rows of the image
    uint32_t srcRowBytes = 0;  // bytes of a source row (width times element size)
    uint32_t dstRowBytes = 0;  // bytes of a destination row up to the end of those written
    uint32_t above = 1, below = 1;  // window rows above and below the output row
    Edge rowEdge = Edge::Replicate;  // rows outside the image
    uint32_t firstRow = 0, endRow = 0;  // output rows [firstRow, endRow)
    uint32_t dstFirstByte = 0;          // bytes [dstFirstByte, dstRowBytes) of a destination row are written
    NbhdRowFn row = nullptr;
    const void* ctx = nullptr;
    // Optional: rowsPerStep rows at a time where the rows are used in place
    // (the other rows, and the last rows of a band short of a step, by row).
    NbhdRowsFn rowsFn = nullptr;
    uint32_t rowsPerStep = 1;
    bool inlineOneJob = true;  // the vector path with one job runs on the caller's thread (false: on a worker)
    bool coordinatorHelps = false;  // the vector path's caller takes bands beside its jobs, without
                                    // a context, where no row is staged
    // Optional: the band stage, run on every band instead of the row
    // functions (which it may run itself with nbhdBand).
    NbhdBandFn band = nullptr;
    bool stageRows = true;        // false: every kernel of the call takes rows at any address, and the
                                  // vector path stages none (nor asks for scratch)
    bool updatesDst = false;      // the row function reads its destination row too (it updates it in
                                  // place): a staged destination row is copied in before it runs
    bool skipWithoutLock = true;  // the vector path's workers without a context take no rows; false:
                                  // they compute their bands all the same (vlen <= 0)
    const char* withoutLockNote = nullptr;  // ... and each such band of the vector path logs this
                                            // note (level 2, runtime)

    // Optional, in place of row: the rows with the band's step, and the
    // bytes of work each thread is given (rounded up to 128).
    NbhdWorkRowFn workRow = nullptr;
    uint32_t workBytes = 0;
    // The pool path's jobs (0: the pool's worker count when it runs), for a
    // kernel that keeps slices of its own per worker index.
    uint32_t poolJobs = 0;

    // Optional: a row stage. Every source row a band's windows use goes
    // through it once per band into a slot of the ring (always, whatever the
    // alignment and the path: such a call needs its ring, so nbhdRunInline
    // does not run it; its destination rows are written in place), and the
    // row function (row: not rowsFn, workRow or band) sees the slots. With
    // stageContiguous every slot is held twice, a window's rows apart, so
    // that the rows of a window that lie inside the image are at consecutive
    // slots nbhdSlotBytes(stageBytes) apart (rows outside must be Constant).
    // Windows of at most kNbhdMaxStagedRows rows.
    NbhdStageFn stage = nullptr;
    uint32_t stageBytes = 0;
    bool stageContiguous = false;

    uint32_t rows() const { return endRow > firstRow ? endRow - firstRow : 0; }

    // A call over a whole image of `height` rows of `rowBytes` bytes (source
    // and destination alike): every output row, a window of `above` rows
    // above and `below` below under `rowEdge`. The family adds its row
    // function or band stage and their context.
    static NbhdCall image(const void* src, uint32_t srcStride, void* dst, uint32_t dstStride, uint32_t height,
                          uint32_t rowBytes, uint32_t above, uint32_t below, Edge rowEdge = Edge::Replicate) {
        NbhdCall c;
        c.src = static_cast<const uint8_t*>(src);
        c.srcStride = srcStride;
        c.dst = static_cast<uint8_t*>(dst);
        c.dstStride = dstStride;
        c.height = c.endRow = height;
        c.srcRowBytes = c.dstRowBytes = rowBytes;
        c.above = above;
        c.below = below;
        c.rowEdge = rowEdge;
        return c;
    }
};

// Output rows [firstRow + first, firstRow + first + count). With a ring (a
// worker's scratch of nbhdScratchBytes), source rows whose pointer or stride
// is not a multiple of 128 and destination rows that are not at one are
// staged through it; without one every row is used in place. A call with a
// row stage stages every row and always needs its ring.
// work and worker are the step's (workRow).
void nbhdBand(const NbhdCall& c, uint32_t first, uint32_t count, uint8_t* ring, uint8_t* work = nullptr,
              uint32_t worker = 0);

// True when the vector path stages rows of the call.
bool nbhdStages(const NbhdCall& c);

// Bytes of a ring slot of a row of rowBytes bytes (rounded up to 128).
inline uint64_t nbhdSlotBytes(uint32_t rowBytes) { return (uint64_t(rowBytes) + 127) & ~uint64_t(127); }

// Scratch bytes per worker of the staged vector path (a ring slot per
// window row and one destination row, each rounded up to 128 bytes; with a
// row stage, a slot of stageBytes per window row, two with stageContiguous,
// and none for the destination), or 0 when the scratch of a whole run could
// not be described in 32 bits.
uint32_t nbhdScratchBytes(const NbhdCall& c);

// Rows per band: of about 80 rows, at least one band per worker (the row
// bands of the scalar filters); and about three bands per job, an even
// number of rows, at least 2 (the WMU jobs).
inline uint32_t bandRows80(uint32_t rows, uint32_t workers) { return memcpy2DChunkRows(rows, workers); }
inline uint32_t bandRowsWmu(uint32_t rows, uint32_t jobs) { return wmuCopyChunkRows(rows, jobs); }

// The call on the caller's thread (its work in a block of its own, or none
// when that cannot be had).
void nbhdRunInline(const NbhdCall& c);

// The call in bands of `chunk` rows on the pool's workers, without the WMU
// (without the work when its scratch cannot be had).
void nbhdRunPool(const char* file, const NbhdCall& c, uint32_t chunk);

// The call's vector path on the reservation's jobs, in bands of `chunk`
// rows. ran is false when the scratch the staging and the work need could
// not be had: nothing was computed then.
BandResult nbhdRunWmu(const char* file, const NbhdCall& c, const WmuReservation& res, uint32_t chunk);

// The call on a plan of the family's own (its jobs, lock and warnings; the
// plan's rows and file as given): the staging scratch added when the plan
// locks and the call stages, and always for a call with a row stage (its
// ring). ran is false when that scratch could not be had.
BandResult nbhdRunPlan(const NbhdCall& c, BandPlan plan);

// The vector path; when its scratch cannot be had, `oomMessage` (level 3)
// and the pool path instead, so the call always completes.
void nbhdRunWmuOrPool(const char* file, const NbhdCall& c, const WmuReservation& res, uint32_t chunk,
                      const char* oomMessage);

}  // namespace orv
