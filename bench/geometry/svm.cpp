// Two-class SVM decision values of 10,000 vectors of 36 elements with 1,000
// support vectors (polynomial kernel of degree 3), beside cv::ml::SVM::predict
// with the same model (raw output).
#include <sstream>
#include <vector>

#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#endif

namespace {

// Times the decision values of one random polynomial-kernel model over a batch of vectors, in
// orvik from raw arrays and in OpenCV from a model object. Both rows build the same Model; the
// OpenCV row first writes it out as YAML text and loads that, before the timing starts. A change
// to the constants reaches both sides, since the text is generated from them.
constexpr uint32_t kSv = 1000, kVec = 10000, kDim = 36;
constexpr float kGamma = 0.05f, kCoef0 = 1.f, kRho = 0.5f;
constexpr int kDegree = 3;

void threadArgs(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime(); }

// Fixed seeds give both benchmarks identical numbers. Support vectors and input vectors are stored
// row after row, kDim floats each, so element e of row i is at i * kDim + e.
struct Model {
    std::vector<float> sv = orvb::randomFloats(size_t(kSv) * kDim, 3), coef = orvb::randomFloats(kSv, 4),
                       vec = orvb::randomFloats(size_t(kVec) * kDim, 5);
};

void SVMPredict2Classf32(benchmark::State& s) {
    orvb::label(s, "orvSVMPredict2Classf32", "orvik");
    orvb::setThreads(int(s.range(0)));
    Model m;
    std::vector<float> conf(kVec);
    for (auto _ : s) {
        // Row strides are in bytes: 4 * 36 = 144 for tightly packed floats.
        orvSVMPredict2Classf32(1, kDegree, kGamma, kCoef0, m.sv.data(), kDim, kSv, 4 * kDim, m.coef.data(), kRho,
                               m.vec.data(), kVec, 4 * kDim, conf.data());
        benchmark::ClobberMemory();
    }
    // Counts the input vectors alone, 10000 * 36 * 4 = 1,440,000 bytes; the support vectors read
    // for each of them are left out.
    orvb::setBytes(s, size_t(kVec) * kDim * 4);
}
BENCHMARK(SVMPredict2Classf32)->Apply(threadArgs);

#if ORVIK_HAVE_OPENCV
// The same model as a cv::ml::SVM, read from its stored form.
cv::Ptr<cv::ml::SVM> openCvModel(const Model& m) {
    std::ostringstream y;
    // The indentation is part of the YAML structure, so the spaces inside these strings must be
    // kept.
    y << "%YAML:1.0\n---\nm:\n   format: 3\n   svmType: C_SVC\n   kernel:\n      type: POLY\n      degree: " << kDegree
      << ".\n      gamma: " << kGamma << "\n      coef0: " << kCoef0 << "\n   C: 1.\n   var_count: " << kDim
      << "\n   class_count: 2\n   class_labels: !!opencv-matrix\n      rows: 2\n      cols: 1\n      dt: i\n"
      << "      data: [ -1, 1 ]\n   sv_total: " << kSv << "\n   support_vectors:\n";
    // Nine significant digits are enough for a float to survive the trip through text unchanged;
    // the default of six would alter the model.
    y.precision(9);
    for (uint32_t i = 0; i < kSv; ++i) {
        y << "      - [ ";
        for (uint32_t e = 0; e < kDim; ++e) y << m.sv[size_t(i) * kDim + e] << (e + 1 < kDim ? ", " : " ]\n");
    }
    y << "   decision_functions:\n      -\n         sv_count: " << kSv << "\n         rho: " << kRho
      << "\n         alpha: [ ";
    for (uint32_t i = 0; i < kSv; ++i) y << m.coef[i] << (i + 1 < kSv ? ", " : " ]\n");
    y << "         index: [ ";
    // The index list is 0 to 999 in order, which ties alpha i to support vector i.
    for (uint32_t i = 0; i < kSv; ++i) y << i << (i + 1 < kSv ? ", " : " ]\n");
    // MEMORY makes the string the document itself instead of a file name. The key read below must
    // match the top-level "m" written above.
    cv::FileStorage fs(y.str(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    auto svm = cv::ml::SVM::create();
    svm->read(fs["m"]);
    return svm;
}

void SvmPredictOpenCv(benchmark::State& s) {
    orvb::label(s, "orvSVMPredict2Classf32", "opencv");
    orvb::setThreads(int(s.range(0)));
    Model m;
    auto svm = openCvModel(m);
    const cv::Mat v(int(kVec), int(kDim), CV_32F, m.vec.data());
    cv::Mat raw;
    for (auto _ : s) {
        // RAW_OUTPUT returns the decision values; without it predict would give class labels.
        svm->predict(v, raw, cv::ml::StatModel::RAW_OUTPUT);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(kVec) * kDim * 4);
}
BENCHMARK(SvmPredictOpenCv)->Apply(threadArgs);
#endif

}  // namespace

BENCHMARK_MAIN();
