// The band kit: plane checks, row operations over bands, the generic job's
// set-up.
#include "orv_kit.h"

#include <algorithm>

#include "orv_log.h"
#include "orvik/frame/copy.h"

// Turns a row operation, described by a RowOp and its RowArgs, into work on bands of rows.
// runRowOpJob goes through the generic job and arrives at runRowOpBand by way of rowOpJobBand,
// while runRowOpBands hands a BandPlan to runBands and arrives there from a lambda. For a band,
// runRowOpBand then settles on the vector row driver, the scalar unit or the C form, depending on
// the context length, the scratch and the alignment of pointers and strides. Scratch is sized
// before the run by rowOpScratchBytes, whose conditions must agree with what runRowOpBand stages.
ORV_LOG_FILE("orvikBandKit");

namespace orv {

bool checkPlanes(const char* name, uint32_t width, uint32_t height, std::initializer_list<PlaneArg> planes,
                 Strides strides) {
    // A zero stride means packed rows. It is filled in through the pointer before the checks, so
    // the caller's variable keeps the new value even when a later check fails.
    for (const PlaneArg& p : planes)
        if (!*p.stride) *p.stride = rowBytes(width, p.pixelBytes);
    for (const PlaneArg& p : planes) ORV_CHECK(p.ptr, name, false);
    ORV_CHECK(width, name, false);
    ORV_CHECK(height, name, false);
    // The product is taken in 64 bits: a width of 0x40000000 with 4-byte pixels would wrap to 0 in
    // 32 bits and pass with nearly any stride.
    for (const PlaneArg& p : planes)
        ORV_CHECK(*p.stride && uint64_t(*p.stride) >= uint64_t(width) * p.pixelBytes, name, false);
    // Rounding down cannot go below the row's own bytes, which are a multiple of the pixel size:
    // 25 pixels of 4 bytes with stride 103 end up with stride 100.
    if (strides == Strides::WholeElements)
        for (const PlaneArg& p : planes) *p.stride -= *p.stride % p.pixelBytes;
    return true;
}

namespace {

// The strides are tested as well as the pointers, because an aligned first row with an odd stride
// would leave the second row unaligned.
bool scalarUnitFits(const RowOp& op, const uint8_t* const* s, const uint8_t* d, const RowArgs& a) {
    if (!op.unit || a.width < op.unitMinWidth) return false;
    for (uint32_t i = 0; i < op.sources; ++i)
        if (!aligned(s[i], op.unitAlign) || !aligned(a.srcStride[i], op.unitAlign)) return false;
    return aligned(d, op.unitAlign) && aligned(a.dstStride, op.unitAlign);
}

// The row driver of the operation's shape; a null scratch hands it every
// row in place.
void vectorRows(const RowOp& op, const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows,
                uint32_t vlen, uint8_t* scratch) {
    const uint32_t w = a.width;
    switch (op.shape) {
    case RowShape::OneSrc:
        rowdrv_oneSrcOneDst(s[0], w * op.elem, rows, a.srcStride[0], d, a.dstStride, vlen, scratch, op.vector);
        break;
    case RowShape::OneSrcScalar:
        rowdrv_oneSrcScalarOneDst(s[0], w * op.elem, rows, a.srcStride[0], a.scalar, d, a.dstStride, vlen, scratch,
                                  op.vectorScalar);
        break;
    case RowShape::TwoSrc:
        rowdrv_twoSrcOneDst(s[0], w * op.elem, rows, a.srcStride[0], s[1], a.srcStride[1], d, a.dstStride, vlen,
                            scratch, op.vector);
        break;
    case RowShape::TwoSrcWideDst:
        // This shape and TwoMixedSrc pass the width in elements; the other shapes pass it in
        // bytes, w * op.elem.
        rowdrv_twoSrcOneWideDst(s[0], w, rows, a.srcStride[0], s[1], a.srcStride[1], d, a.dstStride, vlen, scratch,
                                op.vector);
        break;
    case RowShape::TwoMixedSrc:
        rowdrv_twoMixedSrcOneDst(s[0], w, rows, a.srcStride[0], s[1], a.srcStride[1], d, a.dstStride, vlen, scratch,
                                 op.vector);
        break;
    case RowShape::ThreeSrc:
        rowdrv_threeSrcOneDst(s[0], w * op.elem, rows, a.srcStride[0], s[1], a.srcStride[1], s[2], a.srcStride[2], d,
                              a.dstStride, vlen, scratch, op.vector3, a.src3Bytes);
        break;
    }
}

// Must test the same function pointer that vectorRows passes on for the shape.
bool hasVector(const RowOp& op) {
    switch (op.shape) {
    case RowShape::OneSrcScalar: return op.vectorScalar != nullptr;
    case RowShape::ThreeSrc: return op.vector3 != nullptr;
    default: return op.vector != nullptr;
    }
}

}  // namespace

// Rows needed to touch kSharedBytes, rounded up, counting the sources and the destination at
// op.elem bytes each: 100 elements of 4 bytes with two sources count 1200 bytes a row. The height
// caps the result, but minRows is applied last and wins over the height.
uint32_t sharedRows(const RowOp& op, const RowArgs& a, uint32_t minRows) {
    const uint64_t rowBytes = uint64_t(a.width) * op.elem * (op.sources + 1u);
    const uint64_t rows = rowBytes ? (kSharedBytes + rowBytes - 1) / rowBytes : 1;
    return uint32_t(std::max<uint64_t>(minRows, std::min<uint64_t>(rows, a.height)));
}

uint32_t rowOpScratchBytes(const RowOp& op, const RowArgs& a) {
    if (!hasVector(op) || op.vectorAnyAddress) return 0;
    switch (op.sources) {
    case 1: return rowdrvScratchBytes({a.srcStride[0], a.dstStride});
    case 2: return rowdrvScratchBytes({a.srcStride[0], a.srcStride[1], a.dstStride});
    default: return rowdrvScratchBytes({a.srcStride[0], a.srcStride[1], a.srcStride[2], a.dstStride});
    }
}

namespace {

// The band as one row when its rows lie end to end in every plane and the
// operation joins them (the row's bytes stay within 32 bits).
bool joinedRows(const RowOp& op, const RowArgs& a, uint32_t rows) {
    if (!op.joinPackedRows || rows < 2 || (op.shape != RowShape::OneSrc && op.shape != RowShape::TwoSrc) ||
        (hasVector(op) && !op.vectorAnyAddress) || op.prefetchSource)
        return false;
    const uint64_t srcRow = uint64_t(a.width) * op.elem;
    const uint64_t dstRow = uint64_t(a.width) * (op.dstElem ? op.dstElem : op.elem);
    for (uint32_t i = 0; i < op.sources; ++i)
        if (a.srcStride[i] != srcRow) return false;
    // The 32-bit limit also keeps the joined width, a.width * rows, from wrapping in runRowOpBand.
    return a.dstStride == dstRow && std::max(srcRow, dstRow) * rows <= UINT32_MAX;
}

}  // namespace

void runRowOpBand(const RowOp& op, const RowArgs& a, uint32_t first, uint32_t rows, int32_t vlen, uint8_t* scratch) {
    if (!rows) return;
    if (joinedRows(op, a, rows)) {
        // The strides stay (one row never steps over them).
        RowArgs one = a;
        for (uint32_t i = 0; i < op.sources; ++i) one.src[i] = rowAt(static_cast<const uint8_t*>(a.src[i]), first, a.srcStride[i]);
        one.dst = rowAt(static_cast<uint8_t*>(a.dst), first, a.dstStride);
        one.width = a.width * rows;
        one.height = 1;
        // Recurses once at most, since joinedRows refuses a single row. Five packed rows of 100
        // elements become one row of 500.
        runRowOpBand(op, one, 0, 1, vlen, scratch);
        return;
    }
    const uint8_t* s[3] = {};
    for (uint32_t i = 0; i < op.sources; ++i) s[i] = rowAt(static_cast<const uint8_t*>(a.src[i]), first, a.srcStride[i]);
    uint8_t* d = rowAt(static_cast<uint8_t*>(a.dst), first, a.dstStride);

    const bool staged = !op.vectorAnyAddress;
    // A vectorAlign of 0 asks for no alignment. When the vector form does not fit, choosePath is
    // given length 0, as if no context were held.
    const bool vectorFits =
        hasVector(op) && (!op.vectorAlign || allAligned(op.vectorAlign, s[0], d, a.srcStride[0], a.dstStride));
    switch (choosePath(vectorFits ? vlen : 0, scratch, staged, scalarUnitFits(op, s, d, a))) {
    case Path::Vector:
        vectorRows(op, a, s, d, rows, uint32_t(vlen), staged ? scratch : nullptr);
        return;
    case Path::ScalarUnit: {
        // prefetchSource counts from 1, with 0 for no prefetch, hence the subtraction.
        const uint32_t pf = op.prefetchSource ? op.prefetchSource - 1u : 0u;
        const uint32_t pfBytes = a.width * op.prefetchElem;
        for (uint32_t y = 0; y < rows; ++y) {
            // The window moves down with each row and is clipped to the band: with 10 rows and
            // prefetchRows 4, row 8 asks for only 2.
            if (op.prefetchSource)
                dspcache_box_l2fetch(s[pf], pfBytes, std::min<uint32_t>(op.prefetchRows, rows - y), a.srcStride[pf]);
            op.unit(a, s, d);
            for (uint32_t i = 0; i < op.sources; ++i) s[i] += a.srcStride[i];
            d += a.dstStride;
        }
        return;
    }
    case Path::C:
        op.cform(a, s, d, rows);
        return;
    }
}

namespace {

struct RowOpJob {
    const RowOp* op;
    const RowArgs* a;
};

// Adapts the generic job's callback to runRowOpBand; job->args must point to a RowOpJob that lives
// until the job has finished.
void rowOpJobBand(orvMTjob* job, uint32_t id) {
    const RowOpJob& j = *static_cast<const RowOpJob*>(job->args);
    const JobBand b = jobBand(job, id);
    runRowOpBand(*j.op, *j.a, b.first, b.rows, b.vlen, b.scratch);
}

}  // namespace

uint8_t runRowOpJob(const char* name, const RowOp& op, const RowArgs& a, bool shared) {
    RowOpJob j{&op, &a};
    JobSetup setup;
    setup.name = name;
    setup.rows = a.height;
    setup.args = &j;
    setup.fn = rowOpJobBand;
    setup.scratchPerWorker = rowOpScratchBytes(op, a);
    setup.coordinatorHelps = shared;
    setup.affinity = shared;
    // The minimum of 0 leaves the height as the only bound on the computed row count.
    if (shared) setup.sharedRowsPerJob = sharedRows(op, a, 0);
    return runJob(setup);
}

BandResult runRowOpBands(BandPlan plan, const RowOp& op, const RowArgs& a) {
    // Without a lock the bands carry no vector length, so staging scratch would go unused; it
    // would also stop the coordinator from helping, which runBandsImpl allows only without
    // scratch.
    plan.scratchPerWorker = plan.lock == Lock::None ? 0 : rowOpScratchBytes(op, a);
    plan.coordinatorHelps = true;
    plan.affinity = true;
    return runBands(plan, [&](const Band& b) { runRowOpBand(op, a, b.first, b.count, b.vlen, b.scratch); });
}

// Leaves the job with the caller, who can read its fields after the run; the overload below keeps
// only the status.
void runJob(const JobSetup& setup, orvMTjob* job) {
    orvMTjobInit(job, setup.rows);
    orvMTjobSetName(job, setup.name);
    job->args = setup.args;
    job->fptr = setup.fn;
    job->wmuFptr = setup.wmuFn;
    job->scalarFptr = setup.scalarFn;
    job->lockPolicy = setup.lockPolicy;
    job->userIsWMUoptimized = setup.wmuOptimized;
    job->needScratch = setup.scratchPerWorker != 0;
    job->scratchBytesPerWorker = setup.scratchPerWorker;
    job->rowsPerJobRequest = setup.rowsPerJob;
    job->forceSingleThread = setup.forceSingleThread;
    job->wholeImage = setup.wholeImage;
    job->bailOnLockFail = setup.bailOnLockFail;
    job->inlineOneJob = setup.inlineOneJob;
    job->coordinatorHelps = setup.coordinatorHelps;
    job->affinity = setup.affinity;
    job->sharedRowsPerJob = setup.sharedRowsPerJob;
    orvMTjobRun(job);
}

uint8_t runJob(const JobSetup& setup) {
    orvMTjob job;
    runJob(setup, &job);
    return job.status;
}

JobBand jobBand(orvMTjob* job, uint32_t id) {
    if (job->workerStatus[id]) job->workerStatus[id] = 0;  // the job's lines are shared: write only a change
    uint32_t first, end;
    orvMTjobRows(job, id, &first, &end);
    // The end row is exclusive, so rows 40 to 60 give a count of 20. The worker's lock result
    // serves as the band's vector length.
    return JobBand{first, end - first, orvMTjobScratch(job, id), job->lockResult[id]};
}

}  // namespace orv
