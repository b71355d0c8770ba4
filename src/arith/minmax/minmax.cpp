// Minimum and maximum with locations: entries, the scalar and the vector
// drivers.
#include <atomic>
#include <vector>

#include "orv_check.h"
#include "orv_job.h"
#include "orv_kit.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "arith/minmax/minmax.h"
#include "orvik/frame/copy.h"
#include "wrapheap.h"

ORV_LOG_FILE("orvikArithmZ");

namespace orv {
namespace {

constexpr uint32_t kMaxRowsOneCall = 30;       // scalar driver: one kernel call up to this height
constexpr uint32_t kMinRowsVectorBands = 32;   // vector path: fewer rows run as one band
constexpr uint32_t kMinVectorWidth = 128;      // narrower images take the scalar driver
constexpr uint32_t kPartialBytes = 512;        // per vector band: four arrays of lane positions

// One integer type's entry: its name in messages, the lock warning of its
// vector workers, the alignment of pointer and stride its kernels need, its
// C form and its vector kernel.
template <class T>
struct MinMaxType {
    const char* name;
    const char* lockWarning;
    unsigned align;
    orvStatus (*cform)(ORV_MINMAX_PARAMS(T));
    void (*vector)(ORV_MINMAX_VECTOR_PARAMS(T));
};

#define ORV_LOCK_WARNING(name) "[" name "] : Warning - WMU could not be locked. Worker bailing!"
constexpr MinMaxType<uint8_t> kU8{"orvMinMaxLocu8", ORV_LOCK_WARNING("orvMinmaxLocu8"), 4, orvMinMaxLocu8C,
                                  minmaxlocu8_wmu_asm};
constexpr MinMaxType<uint16_t> kU16{"orvMinMaxLocu16", ORV_LOCK_WARNING("orvMinmaxLocu16"), 8, orvMinMaxLocu16C,
                                    minmaxlocu16_wmu_asm};
constexpr MinMaxType<int16_t> kS16{"orvMinMaxLocs16", ORV_LOCK_WARNING("orvMinmaxLocs16"), 8, orvMinMaxLocs16C,
                                   minmaxlocs16_wmu_asm};
constexpr MinMaxType<uint32_t> kU32{"orvMinMaxLocu32", ORV_LOCK_WARNING("orvMinmaxLocu32"), 8, orvMinMaxLocu32C,
                                    minmaxlocu32_wmu_asm};
constexpr MinMaxType<int32_t> kS32{"orvMinMaxLocs32", ORV_LOCK_WARNING("orvMinmaxLocs32"), 8, orvMinMaxLocs32C,
                                   minmaxlocs32_wmu_asm};
#undef ORV_LOCK_WARNING

// Index of the static band that starts at row `first` (bands of `per` rows,
// the remainder going to the last of `jobs`).
inline uint32_t bandIndex(uint32_t first, uint32_t per, uint32_t jobs) {
    if (!per) return jobs - 1;
    const uint32_t k = first / per;
    return k < jobs ? k : jobs - 1;
}

// Scalar driver: one kernel call for short images, else one static band per
// pool worker, reduced in band order so that the earlier band wins a tie.
template <class T>
MinMaxFound<T> runScalar(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride) {
    if (height <= kMaxRowsOneCall) return minMaxBand<T>(src, width, height, stride);

    BandPlan plan = poolPlan(kOrvLogFile, height, 0);
    const uint32_t per = height / plan.jobs;
    struct Slot {
        MinMaxFound<T> f;
        bool set = false;
    };
    std::vector<Slot> bands(plan.jobs);
    runBands(plan, [&](const Band& b) {
        Slot& s = bands[bandIndex(b.first, per, plan.jobs)];
        s.f = minMaxBand<T>(rowAt(src, b.first, stride), width, b.count, stride);
        s.f.minY += b.first;
        s.f.maxY += b.first;
        s.set = true;
    });

    MinMaxFound<T> r{};
    bool any = false;
    for (const Slot& s : bands) {
        if (!s.set) continue;
        if (!any || beatsMin(s.f.minV, r.minV)) {
            r.minV = s.f.minV;
            r.minX = s.f.minX;
            r.minY = s.f.minY;
        }
        if (!any || beatsMax(s.f.maxV, r.maxV)) {
            r.maxV = s.f.maxV;
            r.maxX = s.f.maxX;
            r.maxY = s.f.maxY;
        }
        any = true;
    }
    return r;
}

// Bytes of the staged copy of a whole image: its rows at `stagedStride`,
// the last one only as long as its row bytes (rounded to whole vectors).
// Computed in 64 bits; the caller refuses what does not fit one block.
inline uint64_t stagedImageBytes(uint64_t stagedStride, uint32_t height, uint32_t rowBytes) {
    return stagedStride * (height - 1) + (uint64_t(rowBytes) + 127) / 128 * 128;
}

// Vector path: one static band per worker, each reduced to one position per
// lane and extreme; the coordinator then reduces the lanes of every band.
// Returns false, with nothing computed, when the path cannot be taken or a
// worker could not lock the WMU; the caller then runs the scalar driver.
template <class T>
bool runVector(const MinMaxType<T>& type, const T* src, uint32_t width, uint32_t height, uint32_t stride,
               uint8_t* flag, MinMaxFound<T>& r) {
    using Idx = MinMaxIdx<T>;
    constexpr uint32_t L = kMinMaxLanes<T>;
    constexpr uint32_t e = sizeof(T);
    constexpr uint32_t kTableEntries = 128 / e;

    WmuReservation res(2);
    if (!res.hasUnits()) return false;
    const uint32_t n = height < kMinRowsVectorBands ? 1 : res.jobs();
    const uint32_t per = height / n;
    const uint32_t lastRows = height - (n - 1) * per;
    // The 8- and 16-bit kernels keep 16-bit columns and rows.
    if (sizeof(Idx) == 2 && (width > 0xffffu || lastRows > 0xffffu)) return false;

    // Images whose first row or stride is not a multiple of 128 are staged
    // whole, each band copying its rows to the same rows of the copy.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    const bool staging = !allAligned(128, src, stride);
    const uint64_t stagedStride = (uint64_t(stride) + 127) / 128 * 128;
    const uint64_t stagedBytes = staging ? stagedImageBytes(stagedStride, height, width * e) : 0;

    ScopedBlock partial(n * kPartialBytes, 128);
    ScopedBlock table, staged;
    bool ok = bool(partial);
    if (ok) {
        table = ScopedBlock(kTableEntries * sizeof(Idx), 128);
        ok = bool(table);
    }
    if (ok && staging) {
        ok = stagedStride <= UINT32_MAX && stagedBytes <= UINT32_MAX;
        if (ok) {
            staged = ScopedBlock(uint32_t(stagedBytes), 128);
            ok = bool(staged);
        }
    }
    if (!ok) {
        ORV_LOG(3, "%s WMU impl: Failure in memory allocation! Using Scalar path.", type.name);
        return false;
    }

    Idx* lanes = reinterpret_cast<Idx*>(table.get());
    for (uint32_t i = 0; i < kTableEntries; ++i) lanes[i] = Idx(i);
    std::atomic_ref<uint8_t> valid(*flag);
    valid.store(1, std::memory_order_relaxed);

    BandPlan plan = BandPlan::wmu(kOrvLogFile, res, height, 0, type.lockWarning);
    plan.jobs = n;
    plan.lock = Lock::Mode128;
    runBands(plan, [&](const Band& b) {
        if (choosePath(b) != Path::Vector) {  // no context: the whole result is recomputed on the scalar path
            valid.store(0, std::memory_order_relaxed);
            return;
        }
        const uint8_t* data = rowAt(base, b.first, stride);
        uint32_t dataStride = stride;
        if (!aligned(data, 128) || !aligned(stride, 128)) {
            uint8_t* to = staged.get() + size_t(b.first) * stagedStride;
            WMU_2Dmemcpy_to_aligned_no_prefetch(data, width * e, b.count, stride, uint32_t(b.vlen), to,
                                                uint32_t(stagedStride));
            data = to;
            dataStride = uint32_t(stagedStride);
        }
        dspcache_box_l2fetch(data, width * e, b.count, dataStride);
        Idx* out = reinterpret_cast<Idx*>(partial.get() + size_t(bandIndex(b.first, per, n)) * kPartialBytes);
        type.vector(reinterpret_cast<const T*>(data), b.count, width, dataStride, lanes, out);
    });
    if (!valid.load(std::memory_order_relaxed)) return false;

    // Lane candidates, values read again from the source: the smaller
    // (larger) value wins, then the smaller row, then the smaller column.
    T minV = std::numeric_limits<T>::max(), maxV = std::numeric_limits<T>::lowest();
    uint64_t minPos = UINT64_MAX, maxPos = UINT64_MAX;  // row << 32 | column
    for (uint32_t k = 0; k < n; ++k) {
        if ((k + 1 == n ? lastRows : per) == 0) continue;
        const Idx* part = reinterpret_cast<const Idx*>(partial.get() + size_t(k) * kPartialBytes);
        const uint64_t bandStart = uint64_t(k) * per;
        for (uint32_t i = 0; i < L; ++i) {
            const uint64_t pMin = (bandStart + part[L + i]) << 32 | part[i];
            const uint64_t pMax = (bandStart + part[3 * L + i]) << 32 | part[2 * L + i];
            const T vMin = loadAt<T>(base + (pMin >> 32) * stride + size_t(uint32_t(pMin)) * e);
            const T vMax = loadAt<T>(base + (pMax >> 32) * stride + size_t(uint32_t(pMax)) * e);
            if (vMin < minV || (vMin == minV && pMin < minPos)) {
                minV = vMin;
                minPos = pMin;
            }
            if (vMax > maxV || (vMax == maxV && pMax < maxPos)) {
                maxV = vMax;
                maxPos = pMax;
            }
        }
    }
    r = MinMaxFound<T>{minV, maxV, uint32_t(minPos), uint32_t(minPos >> 32), uint32_t(maxPos), uint32_t(maxPos >> 32)};
    return true;
}

template <class T>
void store(const MinMaxFound<T>& r, T* minVal, T* maxVal, uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX,
           uint32_t* maxLocY) {
    *minVal = r.minV;
    *maxVal = r.maxV;
    *minLocX = r.minX;
    *minLocY = r.minY;
    *maxLocX = r.maxX;
    *maxLocY = r.maxY;
}

// Trace, stride default and checks of every entry; false after a reported
// failure.
template <class T>
bool entryChecks(const char* name, const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t& srcStride,
                 T* minVal, T* maxVal, uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY) {
    ORV_LOG_RT(1, "%s:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, minVal=%p, maxVal=%p, minLocX=%p, minLocY=%p",
               name, (const void*)src, (int)srcWidth, (int)srcHeight, (int)srcStride, (void*)minVal, (void*)maxVal,
               (void*)minLocX, (void*)minLocY);
    ORV_LOG_RT(1, "%s:maxLocX=%p, maxLocY=%p", name, (void*)maxLocX, (void*)maxLocY);
    return minMaxChecks(name, src, srcWidth, srcHeight, srcStride, Strides::AsGiven,
                        {minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY});
}

template <class T>
orvStatus minMaxLoc(const MinMaxType<T>& type, ORV_MINMAX_PARAMS(T)) {
    if (!entryChecks(type.name, ORV_MINMAX_ARGS)) return ORV_BAD_ARGUMENT;
    if (!allAligned(type.align, src, srcStride)) return type.cform(ORV_MINMAX_ARGS);

    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    MinMaxFound<T> r;
    auto* flag = static_cast<uint8_t*>(__wrap_malloc(1));
    if (!flag) {
        ORV_LOG(3, "%s : Memory allocation failed for WMU processing, re-directing to Scalar Implementation!",
                type.name);
        r = runScalar<T>(base, srcWidth, srcHeight, srcStride);
    } else {
        if (srcWidth < kMinVectorWidth || !runVector(type, src, srcWidth, srcHeight, srcStride, flag, r))
            r = runScalar<T>(base, srcWidth, srcHeight, srcStride);
        __wrap_free(flag);
    }
    store(r, minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY);
    return ORV_SUCCESS;
}

// f32 has the scalar driver only.
orvStatus minMaxLocf32(ORV_MINMAX_PARAMS(float)) {
    if (!entryChecks("orvMinMaxLocf32", ORV_MINMAX_ARGS)) return ORV_BAD_ARGUMENT;
    store(runScalar<float>(reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride), minVal, maxVal,
          minLocX, minLocY, maxLocX, maxLocY);
    return ORV_SUCCESS;
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API orvStatus orvMinMaxLocu8(ORV_MINMAX_PARAMS(uint8_t)) { return minMaxLoc(kU8, ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu16(ORV_MINMAX_PARAMS(uint16_t)) { return minMaxLoc(kU16, ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs16(ORV_MINMAX_PARAMS(int16_t)) { return minMaxLoc(kS16, ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocu32(ORV_MINMAX_PARAMS(uint32_t)) { return minMaxLoc(kU32, ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocs32(ORV_MINMAX_PARAMS(int32_t)) { return minMaxLoc(kS32, ORV_MINMAX_ARGS); }
ORVIK_API orvStatus orvMinMaxLocf32(ORV_MINMAX_PARAMS(float)) { return minMaxLocf32(ORV_MINMAX_ARGS); }

}  // extern "C"
