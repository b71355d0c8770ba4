// Absolute difference: entries, checks, thresholds and the family's row
// operations.
#include "arith/absdiff/absdiff.h"

#include <type_traits>

#include "orv_elementwise.h"
#include "orv_job.h"
#include "orv_log.h"

ORV_LOG_FILE("orvikAbsDiffZ");

namespace orv {
namespace {

// The C forms in the row operations' shape.
template <class T, void (*CForm)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)>
void imageCRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    CForm(reinterpret_cast<const T*>(s[0]), reinterpret_cast<const T*>(s[1]), a.width, rows, a.srcStride[0],
          reinterpret_cast<T*>(d), a.dstStride);
}
template <class T, uint32_t Ch>
void valueCRows(const RowArgs& a, const uint8_t* const* s, uint8_t* d, uint32_t rows) {
    valueRows<T>(s[0], static_cast<const T*>(a.params), Ch, a.width, rows, a.srcStride[0], d, a.dstStride,
                 AbsDiffOp{});
}

// An operation of one source (a value form) or two (an image form) of
// `pixelBytes` bytes per pixel, with a vector row kernel or none; the vector
// kernel takes rows at any address, and packed rows join.
constexpr RowOp rowOp(uint8_t sources, uint8_t pixelBytes, WmuRowKernel vector, RowOp::UnitRow unit,
                      uint32_t minWidth, uint32_t align, RowOp::CRows cform) {
    RowOp op;
    op.shape = sources == 1 ? RowShape::OneSrc : RowShape::TwoSrc;
    op.sources = sources;
    op.elem = pixelBytes;
    op.vector = vector;
    op.vectorAnyAddress = true;
    op.unit = unit;
    op.unitMinWidth = minWidth;
    op.unitAlign = align;
    op.cform = cform;
    op.joinPackedRows = true;
    return op;
}

}  // namespace

// The scalar-unit kernels take rows at multiples of 8 (f32: 4) from the
// widths given here; other rows take the C form.
constexpr RowOp kAbsDiffu8Form =
    rowOp(2, 1, AbsDiffu8ZAligned_wmu_asm, AbsDiffu8ZAligned, 32, 8, imageCRows<uint8_t, orvAbsDiffu8C>);
constinit const RowOp kAbsDiffu8Rows = kAbsDiffu8Form;
// The entry's form: the vector kernel only on 128-aligned rows.
constexpr RowOp alignedVector(RowOp op) {
    op.vectorAlign = 128;
    return op;
}
constinit const RowOp kAbsDiffu8Entry = alignedVector(kAbsDiffu8Form);
constinit const RowOp kAbsDiffs32Rows =
    rowOp(2, 4, nullptr, AbsDiffs32ZAligned, 4, 8, imageCRows<int32_t, orvAbsDiffs32C>);
constinit const RowOp kAbsDifff32Rows = rowOp(2, 4, nullptr, AbsDifff32Row, 1, 4, imageCRows<float, orvAbsDifff32C>);

constinit const RowOp kAbsDiffValueRows[3][3] = {
    {rowOp(1, 1, nullptr, AbsDiffVu8Aligned, 16, 8, valueCRows<uint8_t, 1>),
     rowOp(1, 3, nullptr, AbsDiffVc3u8Aligned, 8, 8, valueCRows<uint8_t, 3>),
     rowOp(1, 4, nullptr, AbsDiffVc4u8Aligned, 4, 8, valueCRows<uint8_t, 4>)},
    {rowOp(1, 4, nullptr, AbsDiffVs32Aligned, 8, 8, valueCRows<int32_t, 1>),
     rowOp(1, 12, nullptr, AbsDiffVc3s32Aligned, 8, 8, valueCRows<int32_t, 3>),
     rowOp(1, 16, nullptr, AbsDiffVc4s32Aligned, 8, 8, valueCRows<int32_t, 4>)},
    {rowOp(1, 4, nullptr, AbsDiffVf32Aligned, 1, 4, valueCRows<float, 1>),
     rowOp(1, 12, nullptr, AbsDiffVc3f32Aligned, 1, 4, valueCRows<float, 3>),
     rowOp(1, 16, nullptr, AbsDiffVc4f32Aligned, 1, 4, valueCRows<float, 4>)},
};

namespace {

constexpr uint32_t kChunkRows = 20;    // fewest rows per chunk of the u8 image form
constexpr uint32_t kMinRowsPool = 20;  // u8 image form: fewer rows run on the caller's thread

constexpr char kLockWarning[] =
    "Warning - WMU could not be locked. Worker bailing! lockresult=%d dptr->wmuInfo->numUnits=%d";

// How a scalar-unit form runs: the name its checks report, the height from
// which it shares rows on the pool and in chunks of at least how many, whether rows
// not at multiples of 4 run the C form on the caller's thread, and the note
// it logs before the pool.
struct Form {
    const char* checkName;
    uint32_t poolFrom, chunk;
    bool wholeWords;
    const char* poolNote;
};
constexpr Form kS32Form{"orvAbsDiffs32", 20, 20, false, nullptr};
constexpr Form kF32Form{"orvAbsDifff32", 16, 1, true, "orvAbsDifff32 Multi threaded implemenation "};
constexpr Form kValueForms[3] = {
    {"orvAbsDiffVcXu8_MT", 20, 20, false, nullptr},
    {"orvAbsDiffVcXs32_MT", 20, 20, true, nullptr},
    {"AbsDiffVcXf32", 16, 80, true, nullptr},
};

void runForm(const Form& f, const RowOp& op, const RowArgs& a) {
    const bool words =
        allAligned(4, a.src[0], a.srcStride[0], a.dst, a.dstStride) && (op.sources < 2 || aligned(a.src[1], 4));
    if (a.height < f.poolFrom || (f.wholeWords && !words)) {
        runRowOpBand(op, a, 0, a.height, 0, nullptr);
        return;
    }
    if (f.poolNote) ORV_LOG_RT(2, "%s", f.poolNote);
    runRowOpBands(poolPlan(kOrvLogFile, a.height, sharedRows(op, a, f.chunk)), op, a);
}

RowArgs imageArgs(const void* src1, const void* src2, uint32_t width, uint32_t height, uint32_t srcStride, void* dst,
                  uint32_t dstStride) {
    return RowArgs{.src = {src1, src2}, .srcStride = {srcStride, srcStride}, .dst = dst, .dstStride = dstStride,
                   .width = width, .height = height};
}

// The entry trace and the checks of an image form, under its name.
bool imageEntry(const char* name, const void* src1, const void* src2, uint32_t width, uint32_t height,
                uint32_t& srcStride, void* dst, uint32_t& dstStride, uint32_t elem) {
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", name, src1,
               src2, (int)width, (int)height, (int)srcStride, dst, (int)dstStride);
    return checkPlanes(name, width, height,
                       {{src1, &srcStride, elem}, {src2, &srcStride, elem}, {dst, &dstStride, elem}});
}

// The s32 and f32 image forms.
template <class T>
void absDiffImage(const Form& f, const RowOp& op, const T* src1, const T* src2, uint32_t width, uint32_t height,
                  uint32_t srcStride, T* dst, uint32_t dstStride) {
    if (imageEntry(f.checkName, src1, src2, width, height, srcStride, dst, dstStride, sizeof(T)))
        runForm(f, op, imageArgs(src1, src2, width, height, srcStride, dst, dstStride));
}

// ---- value forms ----

template <class T>
constexpr int typeIndex() {
    return std::is_same_v<T, uint8_t> ? 0 : std::is_same_v<T, int32_t> ? 1 : 2;
}

// Checks, then the form's driver over the row operation of `ch` channels.
template <class T>
void valueForm(const T* src, const T* values, uint32_t ch, uint32_t w, uint32_t h, uint32_t ss, T* d, uint32_t ds) {
    const Form& f = kValueForms[typeIndex<T>()];
    const uint32_t pixelBytes = uint32_t(sizeof(T)) * ch;
    if (!checkPlanes(f.checkName, w, h, {{src, &ss, pixelBytes}, {d, &ds, pixelBytes}})) return;
    const RowArgs a{
        .src = {src}, .srcStride = {ss}, .dst = d, .dstStride = ds, .width = w, .height = h, .params = values};
    runForm(f, kAbsDiffValueRows[typeIndex<T>()][ch == 1 ? 0 : ch == 3 ? 1 : 2], a);
}

// Entry traces of the value forms: "%d" for integer values, "%f" for floats.
template <class T>
constexpr const char* traceV() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d"
               : "%s:src=%p, value=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d";
}
template <class T>
constexpr const char* traceVc4() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value1=%f, value2=%f, value3=%f, value4=%f, srcWidth=%d, srcHeight=%d, srcStride=%d"
               : "%s:src=%p, value1=%d, value2=%d, value3=%d, value4=%d, srcWidth=%d, srcHeight=%d, srcStride=%d";
}
template <class T>
constexpr const char* traceVc3() {
    return std::is_same_v<T, float>
               ? "%s:src=%p, value1=%f, value2=%f, value3=%f, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p"
               : "%s:src=%p, value1=%d, value2=%d, value3=%d, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p";
}
// Values as printf takes them.
inline int traceArg(uint8_t v) { return v; }
inline int traceArg(int32_t v) { return v; }
inline double traceArg(float v) { return v; }

template <class T>
void absDiffV(const char* name, const T* src, T value, uint32_t w, uint32_t h, uint32_t ss, T* dst, uint32_t ds) {
    ORV_LOG_RT(1, traceV<T>(), name, (const void*)src, traceArg(value), (int)w, (int)h, (int)ss, (void*)dst,
               (int)ds);
    const T v[] = {value};
    valueForm<T>(src, v, 1, w, h, ss, dst, ds);
}

template <class T>
void absDiffVc4(const char* name, const T* src, T v1, T v2, T v3, T v4, uint32_t w, uint32_t h, uint32_t ss,
                T* dst, uint32_t ds) {
    ORV_LOG_RT(1, traceVc4<T>(), name, (const void*)src, traceArg(v1), traceArg(v2), traceArg(v3), traceArg(v4),
               (int)w, (int)h, (int)ss);
    ORV_LOG_RT(1, "%s:dst=%p, dstStride=%d", name, (void*)dst, (int)ds);
    const T v[] = {v1, v2, v3, v4};
    valueForm<T>(src, v, 4, w, h, ss, dst, ds);
}

template <class T>
void absDiffVc3(const char* name, const T* src, T v1, T v2, T v3, uint32_t w, uint32_t h, uint32_t ss, T* dst,
                uint32_t ds) {
    ORV_LOG_RT(1, traceVc3<T>(), name, (const void*)src, traceArg(v1), traceArg(v2), traceArg(v3), (int)w, (int)h,
               (int)ss, (void*)dst);
    ORV_LOG_RT(1, "%s:dstStride=%d", name, (int)ds);
    const T v[] = {v1, v2, v3};
    valueForm<T>(src, v, 3, w, h, ss, dst, ds);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

// The vector path: a worker that holds a context runs the vector kernel when
// src1, dst and both strides are at multiples of 128; every other band takes
// the scalar-unit kernel (on this host the same vector row) or the C form,
// as do the chunks the caller takes beside the workers. The kernel takes
// src2 at any address, so nothing is staged and no scratch is asked for.
ORVIK_API void orvAbsDiffu8(const uint8_t* src1, const uint8_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    if (!imageEntry("orvAbsDiffu8", src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride, 1)) return;
    const RowArgs a = imageArgs(src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
    const RowOp& op = kAbsDiffu8Entry;

    WmuReservation res;
    if (srcHeight < kMinRowsPool) {
        runRowOpBand(op, a, 0, srcHeight, 0, nullptr);
        return;
    }
    BandPlan plan = BandPlan::wmu(kOrvLogFile, res, srcHeight, sharedRows(op, a, kChunkRows), kLockWarning);
    plan.helpsBesideLocks = true;
    runRowOpBands(plan, op, a);
}

ORVIK_API void orvAbsDiffs32(const int32_t* src1, const int32_t* src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    absDiffImage(kS32Form, kAbsDiffs32Rows, src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvAbsDifff32(const float* src1, const float* src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, float* dst, uint32_t dstStride) {
    absDiffImage(kF32Form, kAbsDifff32Rows, src1, src2, srcWidth, srcHeight, srcStride, dst, dstStride);
}

// ---- value forms: one entry per type and channel count ----

ORVIK_API void orvAbsDiffVu8(const uint8_t* src, uint8_t value, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    absDiffV<uint8_t>("orvAbsDiffVu8", src, value, srcWidth, srcHeight, srcStride, dst, dstStride);
}
ORVIK_API void orvAbsDiffVs32(const int32_t* src, int32_t value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, int32_t* dst, uint32_t dstStride) {
    absDiffV<int32_t>("orvAbsDiffVs32", src, value, srcWidth, srcHeight, srcStride, dst, dstStride);
}
ORVIK_API void orvAbsDiffVf32(const float* src, float value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, float* dst, uint32_t dstStride) {
    absDiffV<float>("orvAbsDiffVf32", src, value, srcWidth, srcHeight, srcStride, dst, dstStride);
}

ORVIK_API void orvAbsDiffVc4u8(const uint8_t* src, uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                               uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t* dst,
                               uint32_t dstStride) {
    absDiffVc4<uint8_t>("orvAbsDiffVc4u8", src, value1, value2, value3, value4, srcWidth, srcHeight, srcStride, dst,
                        dstStride);
}
ORVIK_API void orvAbsDiffVc4s32(const int32_t* src, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t* dst,
                                uint32_t dstStride) {
    absDiffVc4<int32_t>("orvAbsDiffVc4s32", src, value1, value2, value3, value4, srcWidth, srcHeight, srcStride,
                        dst, dstStride);
}
ORVIK_API void orvAbsDiffVc4f32(const float* src, float value1, float value2, float value3, float value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float* dst,
                                uint32_t dstStride) {
    absDiffVc4<float>("orvAbsDiffVc4f32", src, value1, value2, value3, value4, srcWidth, srcHeight, srcStride, dst,
                      dstStride);
}

ORVIK_API void orvAbsDiffVc3u8(const uint8_t* src, uint8_t value1, uint8_t value2, uint8_t value3, uint32_t srcWidth,
                               uint32_t srcHeight, uint32_t srcStride, uint8_t* dst, uint32_t dstStride) {
    absDiffVc3<uint8_t>("orvAbsDiffVc3u8", src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst,
                        dstStride);
}
ORVIK_API void orvAbsDiffVc3s32(const int32_t* src, int32_t value1, int32_t value2, int32_t value3,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t* dst,
                                uint32_t dstStride) {
    absDiffVc3<int32_t>("orvAbsDiffVc3s32", src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst,
                        dstStride);
}
ORVIK_API void orvAbsDiffVc3f32(const float* src, float value1, float value2, float value3, uint32_t srcWidth,
                                uint32_t srcHeight, uint32_t srcStride, float* dst, uint32_t dstStride) {
    absDiffVc3<float>("orvAbsDiffVc3f32", src, value1, value2, value3, srcWidth, srcHeight, srcStride, dst,
                      dstStride);
}

}  // extern "C"
