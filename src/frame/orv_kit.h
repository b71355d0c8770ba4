// The band kit: what every family's entries share around the band runner.
//
//   checkPlanes   stride defaults and the checks of a call's planes, once;
//   choosePath    the vector -> scalar-unit -> C choice for one band;
//   scratchSlice  a worker's scratch bytes, rounded to the vector width;
//   RowOp         a family's row operation described once (its vector row
//                 kernel, the driver that runs it and whether its rows need
//                 staging, its scalar-unit row kernel and when that fits,
//                 its C form);
//   runRowOp*     a row operation over a band, on the generic job or on the
//                 band runner, with the scratch the driver needs (none for a
//                 kernel that takes rows at any address);
//   runJob        fills and runs an orvMTjob.
//
// A family keeps its traces, its checks beyond these, its thresholds and its
// tables; everything else about running rows lives here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_mtjob.h"
#include "orv_rowdrv.h"

namespace orv {

// ---- planes ----

template <class T>
inline const T* rowAt(const T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + size_t(y) * stride);
}
template <class T>
inline T* rowAt(T* base, uint32_t y, uint32_t stride) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + size_t(y) * stride);
}

// One image of a call: its pointer, its stride (defaulted in place) and the
// bytes of one of its rows per pixel of the call's width.
struct PlaneArg {
    const void* ptr;
    uint32_t* stride;
    uint32_t pixelBytes;  // element size times elements per pixel
};

// How accepted strides are kept.
enum class Strides : uint8_t {
    AsGiven,        // as the caller gave them
    WholeElements,  // rounded down to whole elements (pixelBytes), so every path places rows alike
};

// Applies the zero-stride defaults (a packed row; a row too long for a
// stride keeps 0 and fails its check), then requires every pointer, the width
// and the height to be non-zero and every stride to hold its row (64-bit
// comparison). A failure is reported under `name` and gives false.
bool checkPlanes(const char* name, uint32_t width, uint32_t height, std::initializer_list<PlaneArg> planes,
                 Strides strides = Strides::AsGiven);

// Row bytes of `width` pixels of `pixelBytes` bytes, or 0 when they do not fit 32 bits.
inline uint32_t rowBytes(uint32_t width, uint32_t pixelBytes) {
    const uint64_t b = uint64_t(width) * pixelBytes;
    return b > UINT32_MAX ? 0 : uint32_t(b);
}

// A worker's scratch slice of at least `bytes`: a multiple of 128, or 0 when
// that does not fit 32 bits (the runner's slices are 32-bit; a caller takes
// 0 as "the scratch cannot be had").
inline uint32_t scratchSlice(uint64_t bytes) {
    if (bytes > UINT32_MAX) return 0;
    const uint64_t r = (bytes + 127) / 128 * 128;
    return r > UINT32_MAX ? 0 : uint32_t(r);
}

// ---- paths ----

enum class Path : uint8_t { Vector, ScalarUnit, C };

// A band takes the vector path when its worker holds a WMU context and, if
// the path stages rows, has its scratch; else the scalar-unit path where it
// fits; else the C form.
inline Path choosePath(int32_t vlen, const uint8_t* scratch, bool needsScratch, bool scalarUnitFits) {
    if (vlen > 0 && (scratch || !needsScratch)) return Path::Vector;
    return scalarUnitFits ? Path::ScalarUnit : Path::C;
}
inline Path choosePath(const Band& b, bool needsScratch = false, bool scalarUnitFits = true) {
    return choosePath(b.vlen, b.scratch, needsScratch, scalarUnitFits);
}

// ---- row operations ----

// Which row driver stages the vector kernel's rows (orv_rowdrv.h).
enum class RowShape : uint8_t {
    OneSrc,          // rowdrv_oneSrcOneDst: width bytes in and out
    OneSrcScalar,    // rowdrv_oneSrcScalarOneDst: with the call's scalar
    TwoSrc,          // rowdrv_twoSrcOneDst: width * sizeof(source element) bytes
    TwoSrcWideDst,   // rowdrv_twoSrcOneWideDst: 8-bit sources, 16-bit destination
    TwoMixedSrc,     // rowdrv_twoMixedSrcOneDst: 16-bit first source and destination, 8-bit second
    ThreeSrc,        // rowdrv_threeSrcOneDst: the third source a mask of src3Bytes per row (0: width)
};

// The planes of one call of a row operation, checked and defaulted. Unused
// sources are null; `params` carries the family's own arguments (a scale, a
// policy) to its kernels.
struct RowArgs {
    const void* src[3] = {};
    uint32_t srcStride[3] = {};
    void* dst = nullptr;
    uint32_t dstStride = 0;
    uint32_t width = 0;      // pixels
    uint32_t height = 0;
    int32_t scalar = 0;      // OneSrcScalar's scalar
    uint32_t src3Bytes = 0;  // ThreeSrc: bytes of a mask row when not width
    const void* params = nullptr;
};

// A row operation. `elem` is the first source's element size: the vector
// kernel of a TwoSrc operation sees width * elem bytes per row.
struct RowOp {
    using UnitRow = void (*)(const RowArgs& a, const uint8_t* const* src, uint8_t* dst);
    using CRows = void (*)(const RowArgs& a, const uint8_t* const* src, uint8_t* dst, uint32_t rows);

    RowShape shape = RowShape::TwoSrc;
    uint8_t sources = 2;
    uint8_t elem = 1;
    WmuRowKernel vector = nullptr;           // null: no vector path
    WmuRowScalarKernel vectorScalar = nullptr;  // OneSrcScalar
    WmuRow3Kernel vector3 = nullptr;         // ThreeSrc
    // The vector kernel takes rows at any address and reads and writes only
    // their bytes: its path runs on the caller's rows, needs no scratch and
    // is taken wherever the worker holds a context.
    bool vectorAnyAddress = false;
    // Such a kernel is still taken only where the first source, the
    // destination and their strides are multiples of this; 0: anywhere.
    uint16_t vectorAlign = 0;
    UnitRow unit = nullptr;                  // one row; null: no scalar-unit path
    uint32_t unitMinWidth = 1;               // the scalar-unit kernel fits from this width
    uint32_t unitAlign = 8;                  // on pointers and strides that are multiples of this
    uint8_t prefetchSource = 0;              // 1-based source the scalar-unit path prefetches; 0: none
    uint8_t prefetchRows = 0;                // rows ahead of each row it prefetches
    uint8_t prefetchElem = 1;                // element size of that source
    CRows cform = nullptr;                   // always present
    // The vector and scalar-unit kernels give rows packed end to end (every
    // stride its row's bytes) what they give one row of all their pixels:
    // such a band takes one kernel call (OneSrc and TwoSrc shapes, sources
    // of elem bytes per pixel, a destination of dstElem, 0: elem).
    bool joinPackedRows = false;
    uint8_t dstElem = 0;
};

// Rows of one share of a row operation that threads take one at a time: at
// least minRows, else as many as move about kSharedBytes (the sources read
// and the destination written; at most the call's height). Each share costs
// the thread that takes it a claim on a counter that every thread of the run
// writes (a cache line brought from another core): narrow rows in shares of
// 20 spend more time on the claims than on the rows.
inline constexpr uint64_t kSharedBytes = 256 * 1024;
uint32_t sharedRows(const RowOp& op, const RowArgs& a, uint32_t minRows);

// Scratch bytes per worker the vector path of `op` needs for these strides;
// 0 when it needs none (no vector path, or one that takes rows at any
// address) or the scratch cannot be had (no vector path then).
uint32_t rowOpScratchBytes(const RowOp& op, const RowArgs& a);

// Runs `rows` rows from row `first` on the path choosePath gives for the
// worker's vector length and scratch (the scratch is not used when the
// vector kernel takes rows at any address).
void runRowOpBand(const RowOp& op, const RowArgs& a, uint32_t first, uint32_t rows, int32_t vlen, uint8_t* scratch);

// The row operation on the generic job (lock policy 2, rows in jobs of 20,
// per-worker staging scratch where the operation needs it; a run of one
// worker on the caller's thread); returns the job's status. `shared`: once
// the rows are shared, jobs of sharedRows rows, which the caller takes
// beside the workers (a run without scratch), each thread first the jobs it
// ran the last time.
uint8_t runRowOpJob(const char* name, const RowOp& op, const RowArgs& a, bool shared = false);

// The row operation on the band runner with `plan` (its scratch is set here,
// and the caller takes chunks beside the workers of a plan without a lock).
BandResult runRowOpBands(BandPlan plan, const RowOp& op, const RowArgs& a);

// ---- the generic job ----

struct JobSetup {
    const char* name = "Not-Set";
    uint32_t rows = 0;
    void* args = nullptr;
    orvMTrowFn fn = nullptr;        // every worker
    orvMTrowFn wmuFn = nullptr;     // workers with a context, when fn is null
    orvMTrowFn scalarFn = nullptr;  // the others, when fn is null
    uint8_t lockPolicy = 2;
    bool wmuOptimized = true;
    uint32_t scratchPerWorker = 0;  // a multiple of 128; 0: none
    uint32_t rowsPerJob = 0;        // 0: the framework's 20
    bool forceSingleThread = false;
    bool wholeImage = false;
    bool bailOnLockFail = false;
    bool inlineOneJob = true;       // a run of one worker runs on the caller's thread
    bool coordinatorHelps = false;  // the caller takes jobs beside the workers (orv_mtjob.h)
    uint32_t sharedRowsPerJob = 0;  // rows of a job once the rows are shared (orv_mtjob.h)
    bool affinity = false;          // each thread first takes the jobs it ran the last time
};

// Fills an orvMTjob from setup and runs it; returns the job's status.
uint8_t runJob(const JobSetup& setup);
// The same on a job the caller keeps (to read its lock results afterwards).
void runJob(const JobSetup& setup, orvMTjob* job);

// A worker's share of a generic job: its rows, scratch slice and vector
// length. Clears the worker's status.
struct JobBand {
    uint32_t first, rows;
    uint8_t* scratch;
    int32_t vlen;
};
JobBand jobBand(orvMTjob* job, uint32_t workerID);

}  // namespace orv
