// Two-class SVM prediction: the support vectors transposed chunk by chunk
// of 80 on the pool, then on the pool the input vectors a chunk at a time,
// each vector's kernel values with every support vector and its weighted
// sum: the entry.
#include <cstring>

#include "geometry/svm/svm.h"
#include "orv_check.h"
#include "orv_job.h"
#include "orv_log.h"
#include "orv_mem.h"
#include "orvik/frame/control.h"
#include "orvik/geometry/svm.h"

ORV_LOG_FILE("orvikSVMPredictZ");

namespace orv {
namespace {

constexpr uint32_t kChunk = uint32_t(kSvmChunk);
constexpr uint32_t kVectorChunk = 64;

inline const float* rowAt(const float* p, size_t stride, size_t r) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(p) + r * stride);
}

// The transposed support vectors of chunk k (lanes past svNum zero).
void transposeChunk(const SvmCall& c, size_t first, size_t count, float* T) {
    for (size_t e = 0; e < c.svLen; ++e) {
        float* row = T + e * kSvmChunk;
        for (size_t l = 0; l < count; ++l) row[l] = rowAt(c.sv, c.svStride, first + l)[e];
        for (size_t l = count; l < kSvmChunk; ++l) row[l] = 0.f;
    }
}

}  // namespace

float svmRaw(const SvmCall& c, const float* v, const float* s) {
    float raw;
    if (c.type == kSvmRbf)
        svm_RBF_ssd_asm(v, s, uint32_t(c.svLen), 1, 0, &raw);
    else if (c.pairs)
        DotProductf32_SVM_asm_aligned(v, s, uint32_t(c.svLen / 2), 1, 0, &raw, 0);
    else
        DotProductf32_SVM_asm(v, s, uint32_t(c.svLen), 1, 0, &raw, 0);
    return raw;
}

}  // namespace orv

using namespace orv;

extern "C" {

ORVIK_API int orvSVMPredict2Classf32(int kernelType, int degree, float gamma, float coef0, const float* sv,
                                     uint32_t svLen, uint32_t svNum, uint32_t svStride, const float* svCoef,
                                     float rho, const float* vec, uint32_t vecNum, uint32_t vecStride,
                                     float* confidence) {
    const char* name = "orvSVMPredict2Classf32";
    ORV_LOG_RT(1, "%s:kernelType=%d, degree=%d, gamma=%f, coef0=%f, sv=%p, svLen=%d, svNum=%d, svStride=%d", name,
               kernelType, degree, double(gamma), double(coef0), (const void*)sv, (int)svLen, (int)svNum,
               (int)svStride);
    ORV_LOG_RT(1, "%s:svCoef=%p, rho=%f, vec=%p, vecNum=%d, vecStride=%d, confidence=%p", name, (const void*)svCoef,
               double(rho), (const void*)vec, (int)vecNum, (int)vecStride, (void*)confidence);
    const uint64_t rowBytes = 4 * uint64_t(svLen);
    ORV_CHECK(rowBytes <= vecStride, name, 3);
    ORV_CHECK(rowBytes <= svStride, name, 3);
    ORV_CHECK(sv, name, 3);
    ORV_CHECK(svLen != 0, name, 3);
    ORV_CHECK(svNum != 0, name, 3);
    ORV_CHECK(svStride != 0, name, 3);
    ORV_CHECK(svCoef, name, 3);
    ORV_CHECK(vec, name, 3);
    ORV_CHECK(vecNum != 0, name, 3);
    ORV_CHECK(vecStride != 0, name, 3);
    ORV_CHECK(confidence, name, 3);
    const uint8_t type = uint8_t(kernelType);
    ORV_CHECK(type <= kSvmSigmoid, name, 3);

    // The working block: per chunk of support vectors, their transpose;
    // a size past 32 bits is a refusal.
    const uint64_t chunks = (uint64_t(svNum) + kChunk - 1) / kChunk;
    const uint64_t blockBytes = 4 * chunks * kChunk * svLen;
    ORV_CHECK(blockBytes <= UINT32_MAX, name, 5);
    ScopedBlock block(uint32_t(blockBytes), 64);
    ORV_CHECK(block, name, 5);

    const SvmCall c{type,
                    degree,
                    gamma,
                    coef0,
                    sv,
                    svLen,
                    svNum,
                    svStride & ~3u,
                    vec,
                    vecNum,
                    vecStride & ~3u,
                    allAligned(8, sv, vec, svStride & ~3u, vecStride & ~3u) && svLen % 2 == 0};
    float* T = reinterpret_cast<float*>(block.get());
    runBands(BandPlan::pool(kOrvLogFile, svNum, kChunk),
             [&](const Band& b) { transposeChunk(c, b.first, b.count, T + size_t(b.first) * svLen); });
    // The vectors in chunks shared with the caller, each vector's kernel
    // values and sum together.
    const bool pairs = allAligned(8, svCoef) && svNum % 2 == 0;
    BandPlan plan = BandPlan::pool(kOrvLogFile, vecNum, kVectorChunk);
    plan.coordinatorHelps = true;
    runBands(plan, [&](const Band& b) { svmDecisions(c, T, svCoef, pairs, rho, b.first, b.count, confidence); });
    return 0;
}

}  // extern "C"
