// Bit counts over bytes, words and 32- or 64-byte vectors, on the caller's
// thread: entries.
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/arith/bitcount.h"

// Traces each bit-count call, checks its pointers and passes the run to the kernels BitCountu8 and
// BitCountu32, which do the counting. The run entries share bitCountRun and the one-vector entries
// share bitCountVector. The four-vector entries check all their pointers first, then call the
// exported one-vector function once per input.
ORV_LOG_FILE("orvikBitCntZ");

namespace orv {
namespace {

enum class Unit { Bytes, Words };

uint32_t bitCountRun(const void* src, uint32_t len, Unit unit) {
    const char* name = unit == Unit::Bytes ? "orvBitCountu8" : "orvBitCountu32";
    ORV_LOG_RT(1, "%s:src=%p, len=%d", name, src, (int)len);
    // A null source returns 0, which a caller cannot tell from a run without set bits.
    ORV_CHECK(src, name, 0u);
    // len counts elements of the chosen unit: 3 covers 3 bytes or 12. The result is the low 32
    // bits of the total.
    return unit == Unit::Bytes ? BitCountu8(static_cast<const uint8_t*>(src), len)
                               : BitCountu32(static_cast<const uint32_t*>(src), len);
}

uint32_t bitCountVector(const uint8_t* src, uint32_t bytes) {
    // bytes must be 32 or 64; another size would be traced under the 64-byte name.
    const char* name = bytes == 32 ? "orvBitCount32x1u8" : "orvBitCount64x1u8";
    ORV_LOG_RT(1, "%s:src=%p", name, (const void*)src);
    ORV_CHECK(src, name, 0u);
    return BitCountu8(src, bytes);
}

void bitCountFour(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D, uint32_t* count,
                  uint32_t bytes) {
    const char* name = bytes == 32 ? "orvBitCount32x4u8" : "orvBitCount64x4u8";
    ORV_LOG_RT(1, "%s:A=%p, B=%p, C=%p, D=%p, count=%p", name, (const void*)A, (const void*)B, (const void*)C,
               (const void*)D, (void*)count);
    ORV_CHECK(A, name);
    ORV_CHECK(B, name);
    ORV_CHECK(C, name);
    ORV_CHECK(D, name);
    // All five checks come before the first store, so a null D leaves count untouched.
    ORV_CHECK(count, name);
    // Through the exported single-vector functions, each with its trace.
    uint32_t (*one)(const uint8_t*) = bytes == 32 ? orvBitCount32x1u8 : orvBitCount64x1u8;
    count[0] = one(A);
    count[1] = one(B);
    count[2] = one(C);
    count[3] = one(D);
}

}  // namespace
}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API uint32_t orvBitCountu8(const uint8_t* src, uint32_t len) { return bitCountRun(src, len, Unit::Bytes); }

ORVIK_API uint32_t orvBitCountu32(const uint32_t* src, uint32_t len) { return bitCountRun(src, len, Unit::Words); }

ORVIK_API uint32_t orvBitCount32x1u8(const uint8_t* src) { return bitCountVector(src, 32); }

ORVIK_API uint32_t orvBitCount64x1u8(const uint8_t* src) { return bitCountVector(src, 64); }

ORVIK_API void orvBitCount32x4u8(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
                                 uint32_t* count) {
    bitCountFour(A, B, C, D, count, 32);
}

ORVIK_API void orvBitCount64x4u8(const uint8_t* A, const uint8_t* B, const uint8_t* C, const uint8_t* D,
                                 uint32_t* count) {
    bitCountFour(A, B, C, D, count, 64);
}

}  // extern "C"
