// Two-class SVM prediction: the kernel matrix of every support vector with
// every input vector on the pool, in chunks of 80 support vectors, then the
// weighted sum of each matrix row: the entry and the stages.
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
constexpr uint32_t kDecisionRows = 256;

inline const float* rowAt(const float* p, size_t stride, size_t r) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(p) + r * stride);
}

// Matrix columns first .. first + count − 1 through the kernels: the dot
// products (or squared distances) of each support vector with every vector
// written into its column, then transformed in place.
void columnsByKernels(const SvmCall& c, size_t first, size_t count) {
    const uint32_t outStride = uint32_t(4 * count);
    float* block = svmChunkBlock(c.K, c.vecNum, first / kSvmChunk);
    for (size_t i = first; i < first + count; ++i) {
        const float* s = rowAt(c.sv, c.svStride, i);
        float* col = block + (i - first);
        if (c.type == kSvmRbf) {
            for (size_t j = 0; j < c.vecNum; ++j)
                svm_RBF_ssd_asm(rowAt(c.vec, c.vecStride, j), s, uint32_t(c.svLen), 1, 0, col + j * count);
        } else if (c.pairs) {
            DotProductf32_SVM_asm_aligned(c.vec, s, uint32_t(c.svLen / 2), uint32_t(c.vecNum), uint32_t(c.vecStride),
                                          col, outStride);
        } else {
            DotProductf32_SVM_asm(c.vec, s, uint32_t(c.svLen), uint32_t(c.vecNum), uint32_t(c.vecStride), col,
                                  outStride);
        }
        if (c.type != kSvmLinear)
            for (size_t j = 0; j < c.vecNum; ++j) col[j * count] = svmTransform(c, col[j * count]);
    }
}

}  // namespace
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

    // The kernel matrix, and per chunk the transposed support vectors of
    // the vector form; sizes past 32 bits are refusals.
    const uint64_t matrixBytes = 4 * uint64_t(svNum) * vecNum;
    const uint64_t chunks = (uint64_t(svNum) + kChunk - 1) / kChunk;
    const uint64_t scratchBytes = 4 * chunks * kChunk * svLen;
    ORV_CHECK(matrixBytes <= UINT32_MAX, name, 5);
    ScopedBlock matrix(uint32_t(matrixBytes), 16);
    ORV_CHECK(matrix, name, 5);
    if (scratchBytes > UINT32_MAX) return 5;
    ScopedBlock scratch(uint32_t(scratchBytes), 64);
    if (!scratch) return 5;

    SvmCall c{type,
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
              allAligned(8, sv, vec, svStride & ~3u, vecStride & ~3u) && svLen % 2 == 0,
              reinterpret_cast<float*>(matrix.get())};
    float* T = reinterpret_cast<float*>(scratch.get());
    runBands(BandPlan::pool(kOrvLogFile, svNum, kChunk), [&](const Band& b) {
        if (!svmColumnsVector(c, b.first, b.count, T + size_t(b.first) * svLen)) columnsByKernels(c, b.first, b.count);
    });
    const bool pairs = allAligned(8, svCoef) && svNum % 2 == 0;
    runBands(BandPlan::pool(kOrvLogFile, vecNum, kDecisionRows), [&](const Band& b) {
        svmDecisionRows(c.K, svNum, vecNum, svCoef, pairs, rho, b.first, b.count, confidence);
    });
    return 0;
}

}  // extern "C"
