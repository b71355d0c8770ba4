// Minimum and maximum with locations: entries, the scalar and vector
// drivers, and the scalar-unit kernels.
#include <atomic>
#include <vector>

#include "orv_check.h"
#include "orv_job.h"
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

template <class T>
struct MinMaxTraits;

#define ORV_MINMAX_TRAITS(T, Suffix, IdxT, Align)                                                           \
    template <>                                                                                             \
    struct MinMaxTraits<T> {                                                                                \
        using Idx = IdxT;                                                                                   \
        static constexpr const char* name = "orvMinMaxLoc" #Suffix;                                         \
        static constexpr const char* lockWarning =                                                          \
            "[orvMinmaxLoc" #Suffix "] : Warning - WMU could not be locked. Worker bailing!";               \
        static constexpr unsigned align = Align; /* pointer and stride alignment of the kernels */          \
        static constexpr uint32_t tableEntries = 128 / sizeof(T);                                           \
        static orvStatus cform(const T* s, uint32_t w, uint32_t h, uint32_t st, T* mn, T* mx, uint32_t* a,  \
                               uint32_t* b, uint32_t* c, uint32_t* d) {                                     \
            return orvMinMaxLoc##Suffix##C(s, w, h, st, mn, mx, a, b, c, d);                                \
        }                                                                                                   \
        static void wmu(const T* p, uint32_t rows, uint32_t w, uint32_t st, const Idx* t, Idx* out) {       \
            minmaxloc##Suffix##_wmu_asm(p, rows, w, st, t, out);                                            \
        }                                                                                                   \
    };
ORV_MINMAX_TRAITS(uint8_t, u8, uint16_t, 4)
ORV_MINMAX_TRAITS(uint16_t, u16, uint16_t, 8)
ORV_MINMAX_TRAITS(int16_t, s16, uint16_t, 8)
ORV_MINMAX_TRAITS(uint32_t, u32, uint32_t, 8)
ORV_MINMAX_TRAITS(int32_t, s32, uint32_t, 8)
#undef ORV_MINMAX_TRAITS

// Index of the static band that starts at row `first` (bands of `per` rows,
// the remainder going to the last of `jobs`).
inline uint32_t bandIndex(uint32_t first, uint32_t per, uint32_t jobs) {
    if (!per) return jobs - 1;
    const uint32_t k = first / per;
    return k < jobs ? k : jobs - 1;
}

// The scalar-unit kernel of a type, with element coordinates.
template <class T>
MinMaxFound<T> kernelBand(const uint8_t* src, uint32_t width, uint32_t rows, uint32_t stride) {
    if constexpr (std::is_floating_point_v<T>)
        return minMaxBandf32(src, width, rows, stride);
    else
        return scanMinMax<T>(src, width, rows, stride);
}

// Scalar driver: one kernel call for short images, else one static band per
// pool worker, reduced in band order so that the earlier band wins a tie.
template <class T>
MinMaxFound<T> runScalar(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride) {
    if (height <= kMaxRowsOneCall) return kernelBand<T>(src, width, height, stride);

    BandPlan plan = poolPlan(kOrvLogFile, height, 0);
    const uint32_t per = height / plan.jobs;
    struct Slot {
        MinMaxFound<T> f;
        bool set = false;
    };
    std::vector<Slot> bands(plan.jobs);
    runBands(plan, [&](const Band& b) {
        Slot& s = bands[bandIndex(b.first, per, plan.jobs)];
        s.f = kernelBand<T>(src + size_t(b.first) * stride, width, b.count, stride);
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

// Vector path: one static band per worker, each reduced to one position per
// lane and extreme; the coordinator then reduces the lanes of every band.
// Returns false, with nothing computed, when the path cannot be taken or a
// worker could not lock the WMU; the caller then runs the scalar driver.
template <class T>
bool runVector(const T* src, uint32_t width, uint32_t height, uint32_t stride, uint8_t* flag, MinMaxFound<T>& r) {
    using Tr = MinMaxTraits<T>;
    using Idx = typename Tr::Idx;
    constexpr uint32_t L = kMinMaxLanes<T>;
    constexpr uint32_t e = sizeof(T);

    WmuReservation res(2);
    if (!res.hasUnits()) return false;
    const uint32_t n = height < kMinRowsVectorBands ? 1 : res.jobs();
    const uint32_t per = height / n;
    const uint32_t lastRows = height - (n - 1) * per;
    // The 8- and 16-bit kernels keep 16-bit columns and rows.
    if (sizeof(Idx) == 2 && (width > 0xffffu || lastRows > 0xffffu)) return false;

    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    const bool staging = !allAligned(128, src, stride);
    const uint64_t stagedStride = (uint64_t(stride) + 127) / 128 * 128;
    const uint64_t stagedBytes = staging ? stagedStride * height : 0;

    ScopedBlock partial(n * kPartialBytes, 128);
    ScopedBlock table, staged;
    bool ok = bool(partial);
    if (ok) {
        table = ScopedBlock(Tr::tableEntries * sizeof(Idx), 128);
        ok = bool(table);
    }
    if (ok && staging) {
        ok = stagedBytes <= 0xffffffffu;
        if (ok) {
            staged = ScopedBlock(uint32_t(stagedBytes), 128);
            ok = bool(staged);
        }
    }
    if (!ok) {
        ORV_LOG(3, "%s WMU impl: Failure in memory allocation! Using Scalar path.", Tr::name);
        return false;
    }

    Idx* lanes = reinterpret_cast<Idx*>(table.get());
    for (uint32_t i = 0; i < Tr::tableEntries; ++i) lanes[i] = Idx(i);
    std::atomic_ref<uint8_t> valid(*flag);
    valid.store(1, std::memory_order_relaxed);

    BandPlan plan;
    plan.file = kOrvLogFile;
    plan.rows = height;
    plan.chunk = 0;
    plan.jobs = n;
    plan.lock = Lock::Mode128;
    plan.info = &res.info;
    plan.lockWarning = Tr::lockWarning;
    plan.lockWarningLevel = 3;
    runBands(plan, [&](const Band& b) {
        if (b.vlen <= 0) {  // no context: the whole result is recomputed on the scalar path
            valid.store(0, std::memory_order_relaxed);
            return;
        }
        const uint8_t* data = base + size_t(b.first) * stride;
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
        Tr::wmu(reinterpret_cast<const T*>(data), b.count, width, dataStride, lanes, out);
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
    if (!srcStride) srcStride = uint32_t(sizeof(T)) * srcWidth;
    ORV_CHECK(uint64_t(srcStride) >= uint64_t(sizeof(T)) * srcWidth, name, false);
    ORV_CHECK(src, name, false);
    ORV_CHECK(srcWidth, name, false);
    ORV_CHECK(srcHeight, name, false);
    ORV_CHECK(minVal, name, false);
    ORV_CHECK(maxVal, name, false);
    ORV_CHECK(minLocX, name, false);
    ORV_CHECK(minLocY, name, false);
    ORV_CHECK(maxLocX, name, false);
    ORV_CHECK(maxLocY, name, false);
    return true;
}

template <class T>
orvStatus minMaxLoc(const T* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, T* minVal, T* maxVal,
                    uint32_t* minLocX, uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY) {
    using Tr = MinMaxTraits<T>;
    if (!entryChecks(Tr::name, src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX,
                     maxLocY))
        return ORV_BAD_ARGUMENT;
    if (!allAligned(Tr::align, src, srcStride))
        return Tr::cform(src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY);

    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    MinMaxFound<T> r;
    auto* flag = static_cast<uint8_t*>(__wrap_malloc(1));
    if (!flag) {
        ORV_LOG(3, "%s : Memory allocation failed for WMU processing, re-directing to Scalar Implementation!",
                Tr::name);
        r = runScalar<T>(base, srcWidth, srcHeight, srcStride);
    } else {
        if (srcWidth < kMinVectorWidth || !runVector(src, srcWidth, srcHeight, srcStride, flag, r))
            r = runScalar<T>(base, srcWidth, srcHeight, srcStride);
        __wrap_free(flag);
    }
    store(r, minVal, maxVal, minLocX, minLocY, maxLocX, maxLocY);
    return ORV_SUCCESS;
}

// ---- scalar-unit kernels ----

template <class T>
uint32_t resultBits(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    } else if constexpr (std::is_signed_v<T>) {
        return uint32_t(int32_t(v));
    } else {
        return uint32_t(v);
    }
}

template <class T>
uint32_t resultIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t stride) {
    if constexpr (std::is_floating_point_v<T>) return 4 * (y * width + x);
    if constexpr (sizeof(T) == 1) return 2 * (y * stride + x);
    return y * stride + uint32_t(sizeof(T)) * x;
}

template <class T>
void asmKernel(const T* src, uint32_t width, uint32_t height, uint32_t stride, orvMinMaxKernelResult* minResult,
               orvMinMaxKernelResult* maxResult) {
    const MinMaxFound<T> f = kernelBand<T>(reinterpret_cast<const uint8_t*>(src), width, height, stride);
    *minResult = {resultBits(f.minV), resultIndex<T>(f.minX, f.minY, width, stride)};
    *maxResult = {resultBits(f.maxV), resultIndex<T>(f.maxX, f.maxY, width, stride)};
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// One exported entry per integer type, all on the shared body.
#define ORV_MINMAX_ENTRY(suffix, T)                                                                              \
    ORVIK_API orvStatus orvMinMaxLoc##suffix(const T* src, uint32_t srcWidth, uint32_t srcHeight,               \
                                             uint32_t srcStride, T* minVal, T* maxVal, uint32_t* minLocX,        \
                                             uint32_t* minLocY, uint32_t* maxLocX, uint32_t* maxLocY) {          \
        return minMaxLoc(src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY, maxLocX,         \
                         maxLocY);                                                                               \
    }
ORV_MINMAX_ENTRY(u8, uint8_t)
ORV_MINMAX_ENTRY(u16, uint16_t)
ORV_MINMAX_ENTRY(s16, int16_t)
ORV_MINMAX_ENTRY(u32, uint32_t)
ORV_MINMAX_ENTRY(s32, int32_t)
#undef ORV_MINMAX_ENTRY

ORVIK_API orvStatus orvMinMaxLocf32(const float* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float* minVal, float* maxVal, uint32_t* minLocX, uint32_t* minLocY,
                                    uint32_t* maxLocX, uint32_t* maxLocY) {
    if (!entryChecks("orvMinMaxLocf32", src, srcWidth, srcHeight, srcStride, minVal, maxVal, minLocX, minLocY,
                     maxLocX, maxLocY))
        return ORV_BAD_ARGUMENT;
    store(runScalar<float>(reinterpret_cast<const uint8_t*>(src), srcWidth, srcHeight, srcStride), minVal, maxVal,
          minLocX, minLocY, maxLocX, maxLocY);
    return ORV_SUCCESS;
}

ORVIK_API void orvMinMaxLocu8_asm(const uint8_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                  orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}
ORVIK_API void orvMinMaxLocu16_asm(const uint16_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}
ORVIK_API void orvMinMaxLocs16_asm(const int16_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}
ORVIK_API void orvMinMaxLocu32_asm(const uint32_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}
ORVIK_API void orvMinMaxLocs32_asm(const int32_t* src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}
ORVIK_API void orvMinMaxLocf32_asm(const float* src, uint32_t width, uint32_t height, uint32_t stride,
                                   orvMinMaxKernelResult* minResult, orvMinMaxKernelResult* maxResult) {
    asmKernel(src, width, height, stride, minResult, maxResult);
}

}  // extern "C"
