// Two-class SVM prediction: every kernel type against a reference built
// from the exported kernels and the documented transforms, bit for bit, over
// random sizes, strides and alignments (both dot-product orders), on every
// Highway target and with 1 to 16 workers and a refused submission, with
// guard bytes around the output; the decision values against a double
// evaluation and cv::ml::SVM; the listed values of the approximate
// exponential; the sigmoid within [-1, 1]; checks, a refused block, traces.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#endif

namespace {

// The approximate exponential as documented: the exponent y (already times
// log2 e) clamped to [-126, 128], then (y + 126.942696)·2^23 truncated and
// read as a float's bits.
float fastexpRef(float y) {
    // Written as a negated comparison so that a NaN also lands on -126 and the conversion to an
    // integer below stays defined. At -126 the sum is about 0.9427, whose bits read as a tiny
    // positive float, not as zero.
    if (!(y > -126.f)) y = -126.f;
    // 128 gives 254.94 before scaling, so the exponent field stays at 254 and the result is about
    // 3.3e38. A field of 255 would read as infinity or NaN.
    if (y > 128.f) y = 128.f;
    // The whole part of the sum becomes the exponent field and the fraction the mantissa. For y =
    // 0, 126.942696 reads as 1.942696 · 2^-1, about 0.97135, so the approximation does not return
    // 1 at zero.
    const uint32_t u = uint32_t((y + 126.942696f) * 8388608.f);
    float r;
    std::memcpy(&r, &u, 4);
    return r;
}

// The arguments of one prediction call, shared by reference() and predict() so that both see the
// same values. The pointers are borrowed; the buffers must outlive both calls.
struct Model {
    int type = 0, degree = 1;
    float gamma = 1.f, coef0 = 0.f, rho = 0.f;
    // Both strides count bytes, while svLen counts floats and svNum and vecNum count vectors.
    uint32_t svLen = 0, svNum = 0, vecNum = 0, svStride = 0, vecStride = 0;
    const float* sv = nullptr;
    const float* coef = nullptr;
    const float* vec = nullptr;
};

const float* rowOf(const float* p, uint32_t stride, uint32_t r) {
    // The stride is in bytes and its two low bits are dropped, so 27 steps by 24. The product is
    // taken in size_t, which keeps large row numbers from wrapping at 32 bits.
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(p) + size_t(r) * (stride & ~3u));
}

// The reference decision values: K(sv_i, vec_j) through the exported
// kernels (two chains when sv, vec and both strides are 8-byte multiples and
// svLen even), the documented transform, then the weighted sum through the
// kernels with svCoef in the vector role.
std::vector<float> reference(const Model& m) {
    // The choice decides the order in which products are added, and with it the last bits of the
    // sum, so it has to be the entry's own choice. With svLen 6, a stride of 27 counts as 24 and
    // allows pairs; a stride of 28 does not.
    const bool pairs = m.svLen % 2 == 0 && reinterpret_cast<uintptr_t>(m.sv) % 8 == 0 &&
                       reinterpret_cast<uintptr_t>(m.vec) % 8 == 0 && (m.svStride & ~3u) % 8 == 0 &&
                       (m.vecStride & ~3u) % 8 == 0;
    // K holds one row of svNum values per input vector, so that the weighted sum below can read a
    // row as one contiguous vector.
    std::vector<float> K(size_t(m.svNum) * m.vecNum), out(m.vecNum);
    for (uint32_t j = 0; j < m.vecNum; ++j)
        for (uint32_t i = 0; i < m.svNum; ++i) {
            // The input vector takes the kernel's vector role and the support vector the other
            // one. One vector per call means a count of 1 and an unused stride of 0.
            const float* v = rowOf(m.vec, m.vecStride, j);
            const float* s = rowOf(m.sv, m.svStride, i);
            float raw;
            if ((m.type & 0xFF) == 2)
                svm_RBF_ssd_asm(v, s, m.svLen, 1, 0, &raw);
            else if (pairs)
                DotProductf32_SVM_asm_aligned(v, s, m.svLen / 2, 1, 0, &raw, 0);
            else
                DotProductf32_SVM_asm(v, s, m.svLen, 1, 0, &raw, 0);
            // Type 0 matches no case below and keeps the plain dot product.
            float k = raw;
            switch (m.type & 0xFF) {
                case 1: {
                    const float x = m.gamma * raw + m.coef0;
                    k = 1.f;
                    float p = x;
                    // Power by repeated squaring, whose multiplication order fixes the rounding.
                    // Degree 5 (binary 101) takes x, skips x², then multiplies by x⁴. A degree of
                    // 0 or less never enters the loop and leaves 1.
                    for (int d = m.degree; d > 0; d >>= 1) {
                        if (d & 1) k = k * p;
                        p = p * p;
                    }
                    break;
                }
                // The product with gamma comes first and is rounded before the constant is
                // applied; another grouping could change the last bit.
                case 2: k = fastexpRef((raw * m.gamma) * -1.442695f); break;
                case 3: {
                    const float t = m.coef0 + raw * m.gamma;
                    // tanh(t) written as (1 - e^(-2t)) / (1 + e^(-2t)), with the approximate
                    // exponential for e^(-2t).
                    const float E = fastexpRef((t * -2.f) * 1.442695f);
                    // The upper clamp keeps E finite here. At about 3.3e38 both 1 - E and 1 + E
                    // round to E in size and the quotient is -1; an infinite E would give NaN.
                    k = (1.f - E) / (1.f + E);
                    break;
                }
            }
            K[size_t(j) * m.svNum + i] = k;
        }
    // Only the coefficients' address and the count are tested. An even svNum also puts each row of
    // K a multiple of 8 bytes from the start of the array.
    const bool coefPairs = reinterpret_cast<uintptr_t>(m.coef) % 8 == 0 && m.svNum % 2 == 0;
    for (uint32_t j = 0; j < m.vecNum; ++j) {
        float s;
        if (coefPairs)
            DotProductf32_SVM_asm_aligned(m.coef, &K[size_t(j) * m.svNum], m.svNum / 2, 1, 0, &s, 0);
        else
            DotProductf32_SVM_asm(m.coef, &K[size_t(j) * m.svNum], m.svNum, 1, 0, &s, 0);
        // rho is subtracted from the finished float sum, not used as its starting value, because
        // that would round differently.
        out[j] = s - m.rho;
    }
    return out;
}

int predict(const Model& m, float* confidence) {
    // type and svStride are passed as they are, with the high bits of the type and the low bits of
    // the stride still set, so that the entry has to drop them itself.
    return orvSVMPredict2Classf32(m.type, m.degree, m.gamma, m.coef0, m.sv, m.svLen, m.svNum, m.svStride, m.coef,
                                  m.rho, m.vec, m.vecNum, m.vecStride, confidence);
}

uint32_t bitsOf(float f) {
    // NaNs of differing sign or payload count as equal. Other values compare by their exact bits,
    // so +0 and -0 are different.
    if (std::isnan(f)) return 0x7FC00000u;
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class Svm : public orvt::PlatformTest {};

TEST_F(Svm, EveryTypeTargetAndWorkerCountAgainstTheKernels) {
    // One generator runs on through all targets and paths, so each combination gets its own
    // models, while the fixed seed keeps a run repeatable.
    orvt::Rng rng(6501);
    // Indexed by the first six iterations: the smallest counts, both sides of 80, and one past
    // 160.
    static const uint32_t kSvNum[] = {1, 2, 79, 80, 81, 161};
    // A failed ASSERT inside this lambda returns from the lambda only, not from the test body.
    orvt::forEachTarget([&](const char* target) {
        for (const orvt::FailurePath& path : orvt::pathsWithFailures(
                 {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers,
                  orvt::kSecondSubmissionRefused})) {
            for (int iter = 0; iter < 8; ++iter) {
                Model m;
                // Iterations 0 to 5 use types 0, 1, 2, 3, 0 and 0x301, the last being polynomial
                // by its low byte. Iterations 6 and 7 draw RBF or sigmoid, the two types that use
                // the exponential.
                m.type = int(iter < 6 ? iter % 4 : rng.range(2, 3)) + (iter == 5 ? 0x300 : 0);  // only the low byte counts
                // The range starts below zero to cover degrees for which the power loop does not
                // run and the kernel value is 1.
                m.degree = int(rng.range(-1, 6));
                m.gamma = rng.f32(0.f, 0.5f);
                m.coef0 = rng.f32(-1.f, 1.f);
                m.rho = rng.f32(-2.f, 2.f);
                if (iter >= 6) {  // exponents past both clamps
                    // A gamma of either sign drives the RBF exponent both ways: a squared distance
                    // of 100 with gamma -40 gives about 5771 before the clamp to 128.
                    m.gamma = rng.f32(-40.f, 40.f);
                    m.coef0 = rng.f32(-80.f, 80.f);
                }
                m.svLen = uint32_t(rng.range(1, iter % 2 ? 8 : 70));
                m.svNum = iter < 6 ? kSvNum[iter] : uint32_t(rng.range(1, 250));
                m.vecNum = uint32_t(rng.range(1, 40));
                // Strides and offsets of 4 or 8 bytes: both dot-product orders.
                m.svStride = 4 * m.svLen + 4 * uint32_t(rng.range(0, 3)) + uint32_t(rng.range(0, 3));
                m.vecStride = 4 * m.svLen + 4 * uint32_t(rng.range(0, 3));
                // The image is laid out with the rounded stride, so its rows lie where rowOf()
                // looks for them. The offset of 0 or 4 bytes varies the 8-byte alignment.
                orvt::GuardedImage sv(4 * m.svLen, m.svNum, m.svStride & ~3u, 4 * uint32_t(rng.range(0, 1)));
                orvt::GuardedImage vec(4 * m.svLen, m.vecNum, m.vecStride, 4 * uint32_t(rng.range(0, 1)));
                // This offset, together with the parity of svNum, selects the kernel for the
                // weighted sum, independently of the one chosen for the dot products.
                orvt::GuardedImage coef(4 * m.svNum, 1, 0, 4 * uint32_t(rng.range(0, 1)));
                orvt::GuardedImage conf(4 * m.vecNum, 1, 0, 4 * uint32_t(rng.range(0, 3)));
                const float range = m.type == 1 ? 1.f : 3.f;
                for (orvt::GuardedImage* g : {&sv, &vec})
                    for (uint32_t r = 0; r < g->height(); ++r)
                        for (uint32_t e = 0; e < m.svLen; ++e) g->row<float>(r)[e] = rng.f32(-range, range);
                for (uint32_t i = 0; i < m.svNum; ++i) coef.as<float>()[i] = rng.f32(-1.f, 1.f);
                // For RBF this gives a squared distance of 0, so that pair's kernel value is the
                // approximation's 0.97135. The copy must come before the reference is computed.
                if (m.svNum > 1 && m.vecNum > 1)  // a vector equal to a support vector
                    std::memcpy(vec.row(0), sv.row(m.svNum - 1), 4 * size_t(m.svLen));
                m.sv = sv.as<float>();
                m.vec = vec.as<float>();
                m.coef = coef.as<float>();
                // Computed before the path is applied, so that the reference does not run under a
                // reduced or failing platform.
                const std::vector<float> want = reference(m);
                path.apply();
                const int rc = predict(m, conf.as<float>());
                // The reset comes before the assertions: a failed one returns at once and would
                // otherwise leave the path in force for later tests.
                platform_reset();
                // A refused submission must not surface either: the call still returns 0 and the
                // values below must have the same bits.
                ASSERT_EQ(rc, 0);
                for (uint32_t j = 0; j < m.vecNum; ++j)
                    ASSERT_EQ(bitsOf(conf.as<float>()[j]), bitsOf(want[j]))
                        << target << " " << path.name << " type " << m.type << " svLen " << m.svLen << " svNum "
                        << m.svNum << " vec " << j << ": " << conf.as<float>()[j] << " want " << want[j];
                ASSERT_TRUE(orvt::intact(conf));
            }
        }
    });
}

// Linear and polynomial decision values against a double evaluation.
TEST_F(Svm, AgainstDouble) {
    orvt::Rng rng(6502);
    for (int type = 0; type < 2; ++type)
        for (int iter = 0; iter < 20; ++iter) {
            const uint32_t len = uint32_t(rng.range(1, 64)), n = uint32_t(rng.range(1, 200)),
                           nv = uint32_t(rng.range(1, 30));
            std::vector<float> sv(size_t(len) * n), vec(size_t(len) * nv), coef(n), conf(nv);
            for (float& x : sv) x = rng.f32(-1.f, 1.f);
            for (float& x : vec) x = rng.f32(-1.f, 1.f);
            for (float& x : coef) x = rng.f32(-1.f, 1.f);
            // The degree is passed for the linear type too, where it must have no effect.
            const int degree = int(rng.range(0, 4));
            // A small gamma keeps the powers moderate: with 64 elements the base is at most 0.1 ·
            // 64 + 0.5 = 6.9, and 6.9⁴ is about 2267.
            const float gamma = 0.1f, coef0 = 0.5f, rho = 0.25f;
            ASSERT_EQ(orvSVMPredict2Classf32(type, degree, gamma, coef0, sv.data(), len, n, 4 * len, coef.data(), rho,
                                             vec.data(), nv, 4 * len, conf.data()),
                      0);
            for (uint32_t j = 0; j < nv; ++j) {
                // mag sums the absolute terms. Float rounding error grows with those and not with
                // the result, which may be near zero after cancellation.
                double s = -double(rho), mag = 0;
                for (uint32_t i = 0; i < n; ++i) {
                    double d = 0;
                    for (uint32_t e = 0; e < len; ++e) d += double(sv[size_t(i) * len + e]) * vec[size_t(j) * len + e];
                    const double k = type == 0 ? d : std::pow(double(gamma) * d + coef0, degree);
                    s += coef[i] * k;
                    mag += std::fabs(coef[i] * k);
                }
                // The added 1 keeps the tolerance from vanishing when the terms themselves are
                // tiny.
                EXPECT_NEAR(conf[j], s, 1e-5 * (mag + 1)) << "type " << type << " vec " << j;
            }
        }
}

#if ORVIK_HAVE_OPENCV
// The raw decision value of a trained cv::ml::SVM, its support vectors,
// coefficients and rho handed over.
TEST_F(Svm, AgainstOpenCv) {
    orvt::Rng rng(6503);
    for (int type : {0, 1}) {
        const int n = 300, dim = 12;
        cv::Mat X(n, dim, CV_32F), y(n, 1, CV_32S);
        for (int i = 0; i < n; ++i) {
            float s = 0;
            // The weights repeat as -1, 0, 1, so the labels follow a plane through the origin; the
            // noise added below flips some labels close to it.
            for (int e = 0; e < dim; ++e) s += (X.at<float>(i, e) = rng.f32(-1.f, 1.f)) * (e % 3 - 1);
            y.at<int>(i) = s + 0.3f * rng.f32(-1.f, 1.f) > 0 ? 1 : -1;
        }
        auto svm = cv::ml::SVM::create();
        svm->setType(cv::ml::SVM::C_SVC);
        svm->setKernel(type == 0 ? cv::ml::SVM::LINEAR : cv::ml::SVM::POLY);
        svm->setDegree(3);
        // Degree, gamma and coef0 must equal the 3, 0.5 and 1 passed to the predictor below, or
        // the polynomial values cannot agree.
        svm->setGamma(0.5);
        svm->setCoef0(1.0);
        svm->setC(1.0);
        svm->train(X, cv::ml::ROW_SAMPLE, y);
        // For a linear kernel OpenCV folds the support vectors into one with weight 1, so that
        // round may hand over a single vector.
        const cv::Mat sv = svm->getSupportVectors();
        cv::Mat alpha, svidx;
        const double rho = svm->getDecisionFunction(0, alpha, svidx);
        std::vector<float> svs, coef;
        for (int k = 0; k < alpha.cols; ++k) {
            // svidx maps each weight to its row in sv. Copying the rows in the order of the
            // weights puts vector k next to coefficient k, as the predictor expects.
            const int i = svidx.at<int>(k);
            for (int e = 0; e < dim; ++e) svs.push_back(sv.at<float>(i, e));
            coef.push_back(float(alpha.at<double>(k)));
        }
        const int nv = 100;
        cv::Mat T(nv, dim, CV_32F), raw;
        cv::randu(T, -1.f, 1.f);
        // Without RAW_OUTPUT predict() would return class labels instead of decision values.
        svm->predict(T, raw, cv::ml::StatModel::RAW_OUTPUT);
        std::vector<float> conf(nv);
        ASSERT_EQ(orvSVMPredict2Classf32(type, 3, 0.5f, 1.f, svs.data(), dim, uint32_t(coef.size()), 4 * dim,
                                         coef.data(), float(rho), T.ptr<float>(), nv, 4 * dim, conf.data()),
                  0);
        // Σ alpha·K − rho, as OpenCV's raw output for two classes.
        for (int j = 0; j < nv; ++j)
            EXPECT_NEAR(conf[j], raw.at<float>(j), 1e-4 * (1 + std::fabs(conf[j]))) << "type " << type << " " << j;
    }
}
#endif

TEST_F(Svm, ListedValues) {
    float conf[2];
    {  // Linear: sv (1, 0), coefficient 2, rho 1; (3, 5) gives 5.
        const float sv[2] = {1, 0}, coef[1] = {2}, vec[2] = {3, 5};
        // 2 · (1·3 + 0·5) - 1 = 5. Gamma and coef0 are 0 here, which would show if the linear type
        // used them.
        ASSERT_EQ(orvSVMPredict2Classf32(0, 0, 0, 0, sv, 2, 1, 8, coef, 1.f, vec, 1, 8, conf), 0);
        EXPECT_EQ(conf[0], 5.f);
        // RBF of a vector equal to its support vector: fastexp(0) = 0.9713478.
        ASSERT_EQ(orvSVMPredict2Classf32(2, 0, 0.5f, 0, sv, 2, 1, 8, coef, 0.f, sv, 1, 8, conf), 0);
        EXPECT_EQ(conf[0], 2.f * fastexpRef(0.f));
        // The line above takes its expected value from fastexpRef(), so the helper itself is
        // pinned to a number here.
        EXPECT_NEAR(fastexpRef(0.f), 0.9713478f, 1e-7);
    }
    {  // Polynomial: degree 0 gives Σ coef − rho; degree 3, gamma 1, coef0 0 gives dot³.
        const float sv[4] = {1, 2, 0.5f, -1}, coef[2] = {0.25f, 2.f}, vec[4] = {1, 1, 2, 0.5f};
        // The kernel is 1 for both support vectors whatever gamma 3 and coef0 7 do, so each result
        // is 0.25 + 2 - 0.5 = 1.75.
        ASSERT_EQ(orvSVMPredict2Classf32(1, 0, 3.f, 7.f, sv, 2, 2, 8, coef, 0.5f, vec, 2, 8, conf), 0);
        EXPECT_EQ(conf[0], 1.75f);
        EXPECT_EQ(conf[1], 1.75f);
        ASSERT_EQ(orvSVMPredict2Classf32(1, 3, 1.f, 0.f, sv, 2, 2, 8, coef, 0.f, vec, 2, 8, conf), 0);
        // The first vector's dot products are 3 and -0.5, giving 6.75 - 0.25 = 6.5, which float
        // holds exactly.
        EXPECT_EQ(conf[0], 0.25f * 27.f + 2.f * (-0.5f * -0.5f * -0.5f));
    }
    {  // Sigmoid: t = 0 gives 0.0145343; a far negative t gives -1, never past it.
        const float sv[2] = {1, 0}, coef[1] = {1}, vec[2] = {0, 1};
        ASSERT_EQ(orvSVMPredict2Classf32(3, 0, 1.f, 0.f, sv, 2, 1, 8, coef, 0.f, vec, 1, 8, conf), 0);
        // The dot product is 0, so t is coef0. E is 0.9713478 and (1 - E) / (1 + E) = 0.0286522 /
        // 1.9713478.
        EXPECT_NEAR(conf[0], 0.0145343f, 1e-7);
        // -44 gives an exponent of about 126.96, just under the clamp; -45 gives about 129.8 and
        // is clamped, as are the others.
        for (float c0 : {-44.f, -45.f, -100.f, -1e30f}) {
            ASSERT_EQ(orvSVMPredict2Classf32(3, 0, 1.f, c0, sv, 2, 1, 8, coef, 0.f, vec, 1, 8, conf), 0);
            EXPECT_GE(conf[0], -1.f) << c0;
            EXPECT_LE(conf[0], -0.99f) << c0;
        }
        ASSERT_EQ(orvSVMPredict2Classf32(3, 0, 1.f, 200.f, sv, 2, 1, 8, coef, 0.f, vec, 1, 8, conf), 0);
        EXPECT_LE(conf[0], 1.f);
        EXPECT_GE(conf[0], 0.99f);
        // RBF with a negative gamma: large but finite.
        ASSERT_EQ(orvSVMPredict2Classf32(2, 0, -100.f, 0.f, sv, 2, 1, 8, coef, 0.f, vec, 1, 8, conf), 0);
        // The squared distance is 2, so the exponent is 2 · 100 · 1.442695, about 288.5, clamped
        // to 128. The result is about 3.3e38, still below the largest float.
        EXPECT_TRUE(std::isfinite(conf[0]));
        EXPECT_GT(conf[0], 1e38f);
    }
}

TEST_F(Svm, KernelsBothVectorsOfAPair) {
    // Three vectors (a pair and one alone), strided; outputs strided.
    const float vec[3][4] = {{1, 2, 3, 9}, {-1, 0.5f, 2, 9}, {4, 4, 4, 9}}, sv[3] = {0.5f, -1, 2};
    float out[6] = {0, 0, 0, 0, 0, 0};
    // Vectors lie 16 bytes apart, so the 9 in each fourth column must not be read. Results lie 8
    // bytes apart, in out[0], out[2] and out[4].
    DotProductf32_SVM_asm(&vec[0][0], sv, 3, 3, 16, out, 8);
    EXPECT_EQ(out[0], 4.5f);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[4], 6.f);
    // The gap between two results must keep its initial 0.
    EXPECT_EQ(out[1], 0.f);
    // The length counts pairs of floats here: 1 covers two elements, so the first result is 0.5 -
    // 2 = -1.5. Results are now packed.
    DotProductf32_SVM_asm_aligned(&vec[0][0], sv, 1, 3, 16, out, 4);
    EXPECT_EQ(out[0], -1.5f);
    EXPECT_EQ(out[1], -1.f);
    EXPECT_EQ(out[2], -2.f);
    alignas(8) float d[4] = {0, 0, 0, 7};
    svm_RBF_ssd_asm(&vec[0][0], sv, 3, 3, 16, d);
    EXPECT_EQ(d[0], 0.25f + 9.f + 1.f);
    EXPECT_EQ(d[1], 2.25f + 2.25f + 0.f);
    EXPECT_EQ(d[2], 12.25f + 25.f + 4.f);
    // The third vector has no partner and must store one float only; a pair store would overwrite
    // this 7.
    EXPECT_EQ(d[3], 7.f);
}

TEST_F(Svm, ChecksRefusalsAndTraces) {
    const float sv[4] = {1, 2, 3, 4}, coef[2] = {1, 1}, vec[4] = {1, 1, 1, 1};
    float conf[2] = {7, 7};
    orvt::LogCapture log;
    // The members are filled by position, and their order differs from the entry's parameters:
    // counts and strides come first, then the pointers.
    struct Case {
        uint32_t svLen, svNum, svStride, vecNum, vecStride;
        const float *sv, *coef, *vec;
        float* conf;
        int type;
    };
    // Each case departs from a valid call in one respect, so the result 3 points to one check. In
    // the third, 4 · 0x40000001 would wrap to 4 and seem to fit the stride of 8.
    const Case cases[] = {
        {2, 2, 8, 2, 4, sv, coef, vec, conf, 0},          // row wider than vecStride
        {2, 2, 4, 2, 8, sv, coef, vec, conf, 0},          // row wider than svStride
        {0x40000001u, 1, 8, 1, 8, sv, coef, vec, conf, 0}, // 4·svLen past 32 bits
        {2, 2, 8, 2, 8, nullptr, coef, vec, conf, 0},
        {0, 2, 8, 2, 8, sv, coef, vec, conf, 0},
        {2, 0, 8, 2, 8, sv, coef, vec, conf, 0},
        {2, 2, 8, 2, 8, sv, nullptr, vec, conf, 0},
        {2, 2, 8, 2, 8, sv, coef, nullptr, conf, 0},
        {2, 2, 8, 0, 8, sv, coef, vec, conf, 0},
        {2, 2, 8, 2, 8, sv, coef, vec, nullptr, 0},
        {2, 2, 8, 2, 8, sv, coef, vec, conf, 4},          // unknown kernel types
        {2, 2, 8, 2, 8, sv, coef, vec, conf, 0x1FF},
    };
    // With the heap refusing, an allocation made before the checks would show up as a failure
    // message or another return code.
    platform_heap_refuse_all(1);  // refused before anything is allocated
    for (const Case& c : cases)
        EXPECT_EQ(orvSVMPredict2Classf32(c.type, 1, 1.f, 0.f, c.sv, c.svLen, c.svNum, c.svStride, c.coef, 0.f, c.vec,
                                         c.vecNum, c.vecStride, c.conf),
                  3);
    platform_heap_refuse_all(0);
    // One assertion message for each of the twelve cases.
    EXPECT_EQ(log.count(" in: orvSVMPredict2Classf32", 2), 12u) << log.dump();
    EXPECT_EQ(log.count("Allocation failed"), 0u);
    EXPECT_EQ(conf[0], 7.f);
    // The working block refused (or its size past 32 bits): 5 with the
    // assertion, nothing written.
    log.clear();
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvSVMPredict2Classf32(0, 1, 1.f, 0.f, sv, 2, 2, 8, coef, 0.f, vec, 2, 8, conf), 5);
    EXPECT_EQ(log.count(" in: orvSVMPredict2Classf32", 2), 1u);
    EXPECT_EQ(log.count("Allocation failed"), 1u);
    platform_heap_refuse_nth(0);
    // A stride of 0 does not mean packed rows here: it is below the 8-byte row and gives 3,
    // although the counts multiply to 2^32.
    EXPECT_EQ(orvSVMPredict2Classf32(0, 1, 1.f, 0.f, sv, 2, 0x10000, 0, coef, 0.f, vec, 0x10000, 8, conf), 3);
    // This time the strides are valid and the size alone is too large. The arrays hold just two
    // vectors, so the refusal has to come before any support vector is read.
    EXPECT_EQ(orvSVMPredict2Classf32(0, 1, 1.f, 0.f, sv, 2, 0xFFFFFFFFu, 8, coef, 0.f, vec, 1, 8, conf), 5);
    EXPECT_EQ(conf[0], 7.f);
    // Traces.
    log.clear();
    ASSERT_EQ(orvSVMPredict2Classf32(0, 1, 1.f, 0.f, sv, 2, 2, 8, coef, 0.f, vec, 2, 8, conf), 0);
    // The printed pointers vary from run to run, so the searched text stops at each pointer and
    // the next search starts after it.
    EXPECT_EQ(log.count("orvSVMPredict2Classf32:kernelType=0, degree=1, gamma=1.000000, coef0=0.000000, sv=", 1), 1u)
        << log.dump();
    EXPECT_EQ(log.count("svLen=2, svNum=2, svStride=8", 1), 1u);
    EXPECT_EQ(log.count("orvSVMPredict2Classf32:svCoef=", 1), 1u);
    EXPECT_EQ(log.count("vecNum=2, vecStride=8, confidence=", 1), 1u);
}

}  // namespace
