// Contour finding: the four retrieval modes' point lists, hole flags and
// hierarchies against OpenCV's findContours on images with a zero frame
// (random blobs with holes, nested rings, one-pixel lines, noise), the
// preprocessing kernel on every Highway target against its definition, the
// exact cases of a few small images, the point-buffer and contour limits,
// the label image, strides and guard bytes, the handle and bad arguments.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The values index kModeNames and the modes array in cvFind, and the tests cast plain integers to
// Mode, so the order here has to match both arrays.
enum Mode { kExternal, kList, kCcomp, kTree };
const char* const kModeNames[] = {"External", "List", "Ccomp", "Tree"};

struct Pt {
    uint32_t x, y;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
    // Row first, then column, which is raster order. compareWithOpenCv needs it because Pt is the
    // key of a std::map there.
    bool operator<(const Pt& o) const { return y != o.y ? y < o.y : x < o.x; }
};

// What one call returned, copied out of the raw buffers. hier stays empty for kList, and hole is
// filled for kCcomp and kTree alone, so check the mode before indexing either.
struct Found {
    // Sentinel. The library writes count on an accepted call, so a value still equal to this one
    // means that the call was refused.
    uint32_t count = 0xDEADBEEF;
    std::vector<std::vector<Pt>> contours;
    std::vector<orvContourHierarchy> hier;
    std::vector<uint32_t> hole;
};

// One find call on img (overwritten) with a fresh handle.
Found find(Mode m, GuardedImage& img, uint32_t w, uint32_t h, uint32_t maxContours, uint32_t bufferWords,
           uint32_t strideArg) {
    Found f;
    // A strideArg of 0 stands for rows of w bytes. The handle is made for that effective stride,
    // while the calls below still receive the 0 itself.
    const uint32_t stride = strideArg ? strideArg : w;
    void* handle = orvFindContoursAllocate(stride);
    EXPECT_NE(handle, nullptr);
    // At least one element, so that the data() pointers are not null even when a test asks for 0
    // contours or 0 buffer words. The limits passed on are still the caller's own.
    const uint32_t cap = std::max<uint32_t>(maxContours, 1);
    std::vector<uint32_t> numPts(cap, 0xAAAAAAAA), hole(cap, 0xAAAAAAAA), buf(std::max<uint32_t>(bufferWords, 1));
    std::vector<uint32_t*> starts(cap, nullptr);
    // -9 differs from -1, which means "no link", so a record that was never written cannot pass
    // for a valid one.
    std::vector<orvContourHierarchy> hier(cap, orvContourHierarchy{-9, -9, -9, -9});
    switch (m) {
    case kExternal:
        orvFindContoursExternalu8(img.data(), w, h, strideArg, maxContours, &f.count, numPts.data(), starts.data(),
                                  buf.data(), bufferWords, hier.data(), handle);
        break;
    case kList:
        orvFindContoursListu8(img.data(), w, h, strideArg, maxContours, &f.count, numPts.data(), starts.data(),
                              buf.data(), bufferWords, handle);
        break;
    case kCcomp:
        orvFindContoursCcompu8(img.data(), w, h, strideArg, maxContours, &f.count, hole.data(), numPts.data(),
                               starts.data(), buf.data(), bufferWords, hier.data(), handle);
        break;
    case kTree:
        orvFindContoursTreeu8(img.data(), w, h, strideArg, maxContours, &f.count, hole.data(), numPts.data(),
                              starts.data(), buf.data(), bufferWords, hier.data(), handle);
        break;
    }
    orvFindContoursDelete(handle);
    // After a refused call the output arrays hold only their fill values, so they must not be read
    // as contours.
    if (f.count == 0xDEADBEEF) return f;
    // Contours are expected back to back in buf. starts points into this local buffer, so the
    // points are copied into f before it goes out of scope.
    uint32_t* expectStart = buf.data();
    for (uint32_t i = 0; i < f.count; ++i) {
        EXPECT_EQ(starts[i], expectStart) << "contour " << i << " does not follow the one before";
        std::vector<Pt> c;
        for (uint32_t k = 0; k < numPts[i]; ++k) c.push_back({starts[i][2 * k], starts[i][2 * k + 1]});
        // Each point takes two words, x then y: a contour of 8 points puts the next start 16 words
        // further on.
        expectStart += 2 * numPts[i];
        f.contours.push_back(c);
        if (m != kList) f.hier.push_back(hier[i]);
        if (m == kCcomp || m == kTree) f.hole.push_back(hole[i]);
    }
    return f;
}

// A blank image of guarded rows, with a frame of zeros once painted.
GuardedImage blank(uint32_t w, uint32_t h, uint32_t stride = 0, uint32_t offset = 0) {
    GuardedImage img(w, h, stride, offset);
    img.fill(0);
    return img;
}

// Both corners are inclusive and parts outside the image are clipped, so callers may pass negative
// or oversized coordinates.
void paintRect(GuardedImage& img, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = std::max(y0, 0); y <= y1 && y < int(img.height()); ++y)
        for (int x = std::max(x0, 0); x <= x1 && x < int(img.rowBytes()); ++x) img.row(y)[x] = v;
}

void paintEllipse(GuardedImage& img, int cx, int cy, int rx, int ry, uint8_t v) {
    for (int y = cy - ry; y <= cy + ry; ++y)
        for (int x = cx - rx; x <= cx + rx; ++x) {
            if (y < 0 || x < 0 || y >= int(img.height()) || x >= int(img.rowBytes())) continue;
            // The extra half pixel keeps the ends of the axes inside and avoids dividing by zero
            // for a radius of 0. With rx = ry = 1 the corner gives 0.44 + 0.44 = 0.89, so a full
            // 3x3 square is painted; with radii of 2 the corner gives 1.28 and is left out.
            const double a = double(x - cx) / (rx + 0.5), b = double(y - cy) / (ry + 0.5);
            if (a * a + b * b <= 1.0) img.row(y)[x] = v;
        }
}

// Kinds of test image: blobs with holes and islands, nested rings, random
// one-pixel lines, sparse noise, dense noise (many tiny regions touching
// the frame).
enum Kind { kBlobs, kRings, kLines, kSparse, kDense, kKindCount };

void paint(GuardedImage& img, Kind kind, Rng& rng, uint32_t shapes) {
    const int w = int(img.rowBytes()), h = int(img.height());
    switch (kind) {
    case kBlobs:
        for (uint32_t i = 0; i < shapes; ++i) {
            // Shapes 2, 5, 8 and so on are painted with 0. They cut holes into what is already
            // there, and later nonzero shapes can land inside those holes as islands.
            const uint8_t v = i % 3 == 2 ? 0 : uint8_t(rng.range(1, 255));
            const int cx = int(rng.range(0, w - 1)), cy = int(rng.range(0, h - 1));
            // For a side under 4 the quarter is 0, and the outer max keeps the range from being
            // inverted.
            const int rx = int(rng.range(1, std::max(1, w / 4))), ry = int(rng.range(1, std::max(1, h / 4)));
            if (rng.range(0, 1))
                paintEllipse(img, cx, cy, rx, ry, v);
            else
                paintRect(img, cx - rx, cy - ry, cx + rx, cy + ry, v);
        }
        break;
    case kRings: {
        const int cx = w / 2, cy = h / 2;
        int r = std::min(w, h) / 2;
        // Each smaller rectangle overwrites the middle of the one before with the opposite value,
        // so what remains visible are rings 1 to 3 pixels thick, alternating between 1 and 0.
        for (uint8_t v = 1; r > 0; v ^= 1, r -= int(rng.range(1, 3))) paintRect(img, cx - r, cy - r, cx + r, cy + r, v);
        break;
    }
    case kLines:
        for (uint32_t i = 0; i < shapes; ++i) {
            int x = int(rng.range(0, w - 1)), y = int(rng.range(0, h - 1));
            // Both steps can be 0, in which case the line stays a single pixel. Otherwise it runs
            // horizontally, vertically or diagonally.
            const int dx = int(rng.range(-1, 1)), dy = int(rng.range(-1, 1));
            // Pixels outside the image are skipped, not clamped, so a line that leaves the image
            // simply ends at its edge.
            for (int k = int(rng.range(1, 40)); k > 0; --k, x += dx, y += dy)
                if (x >= 0 && y >= 0 && x < w && y < h) img.row(y)[x] = 7;
        }
        break;
    case kSparse:
    case kDense: {
        // range includes both ends, so a pixel is set with a chance of 1 in 13 for kSparse and 1
        // in 3 for kDense.
        const uint32_t per = kind == kSparse ? 12 : 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.row(y)[x] = rng.range(0, per) == 0 ? 200 : 0;
        break;
    }
    default:
        break;
    }
}

#if ORVIK_HAVE_OPENCV
struct CvFound {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hier;
};

// Works on a copy in a cv::Mat, leaving img unchanged. It has to be given the image as it was
// before find, which overwrites its input with labels.
CvFound cvFind(Mode m, const GuardedImage& img, uint32_t w, uint32_t h) {
    cv::Mat mat(int(h), int(w), CV_8UC1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The library clears the outermost rows and columns before it scans, so OpenCV must
            // get the same zero frame or shapes touching the edge would give different borders.
            const bool frame = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
            mat.at<uint8_t>(int(y), int(x)) = frame ? 0 : img.row(y)[x];
        }
    // Listed in the order of Mode, which is the index.
    const int modes[] = {cv::RETR_EXTERNAL, cv::RETR_LIST, cv::RETR_CCOMP, cv::RETR_TREE};
    CvFound r;
    // CHAIN_APPROX_NONE keeps every border point. The other approximations drop points on straight
    // runs, and the lists could not be compared one to one.
    cv::findContours(mat, r.contours, r.hier, modes[m], cv::CHAIN_APPROX_NONE);
    return r;
}

// Point lists equal contour by contour (matched by their first point);
// hole flags and parents equal through the match; each contour's children
// the same set.
void compareWithOpenCv(Mode m, const Found& f, const CvFound& cv, const std::string& what) {
    ASSERT_EQ(f.count, cv.contours.size()) << what;
    // The two sides may number their contours differently, so they are paired by first point. That
    // works only if no two OpenCV contours share a first point, which the loop asserts.
    std::map<Pt, int> cvByStart;
    for (size_t j = 0; j < cv.contours.size(); ++j) {
        const Pt p{uint32_t(cv.contours[j][0].x), uint32_t(cv.contours[j][0].y)};
        ASSERT_EQ(cvByStart.count(p), 0u) << what << ": two OpenCV contours start at one point";
        cvByStart[p] = int(j);
    }
    // map[i] is the OpenCV index of our contour i. It is used below to translate hierarchy links
    // between the two numberings.
    std::vector<int> map(f.count, -1);
    for (uint32_t i = 0; i < f.count; ++i) {
        ASSERT_FALSE(f.contours[i].empty()) << what;
        auto it = cvByStart.find(f.contours[i][0]);
        ASSERT_NE(it, cvByStart.end()) << what << ": contour " << i << " starts at (" << f.contours[i][0].x << ", "
                                       << f.contours[i][0].y << "), where OpenCV has none";
        map[i] = it->second;
        const auto& c = cv.contours[size_t(it->second)];
        ASSERT_EQ(f.contours[i].size(), c.size()) << what << ": contour " << i;
        for (size_t k = 0; k < c.size(); ++k)
            ASSERT_TRUE(f.contours[i][k] == (Pt{uint32_t(c[k].x), uint32_t(c[k].y)}))
                << what << ": contour " << i << " point " << k;
    }
    // For kExternal and kList the comparison ends with the point lists. There are no hole flags to
    // compare, and the links of kExternal are covered by checkLinks.
    if (m != kCcomp && m != kTree) return;
    // Counts the steps from contour j up to the top level; element 3 of an OpenCV hierarchy entry
    // is the parent, negative for none.
    auto cvDepth = [&](int j) {
        int d = 0;
        for (int p = cv.hier[size_t(j)][3]; p >= 0; p = cv.hier[size_t(p)][3]) ++d;
        return d;
    };
    std::vector<int> inverse(f.count);
    // The way back from OpenCV's numbering to ours. If our contour 0 is OpenCV's contour 2, then
    // map[0] is 2 and inverse[2] is 0, so an OpenCV parent of 2 is expected here as 0.
    for (uint32_t i = 0; i < f.count; ++i) inverse[size_t(map[i])] = int(i);
    for (uint32_t i = 0; i < f.count; ++i) {
        const int j = map[i];
        // RETR_CCOMP has two levels, so having a parent is what makes a hole. In RETR_TREE outer
        // borders and holes alternate: depth 0 is an outer border, 1 its hole, 2 an island in that
        // hole, so odd depths are holes.
        const bool cvHole = m == kCcomp ? cv.hier[size_t(j)][3] >= 0 : cvDepth(j) % 2 == 1;
        EXPECT_EQ(f.hole[i], cvHole ? 1u : 0u) << what << ": hole flag of contour " << i;
        const int cvParent = cv.hier[size_t(j)][3];
        EXPECT_EQ(f.hier[i].parent, cvParent < 0 ? -1 : inverse[size_t(cvParent)]) << what << ": parent of " << i;
    }
}
#endif

// The hierarchy's links agree with each other: siblings chained both ways
// with one parent, each child list starting at firstChild, every contour
// reached once from the top-level chain, which starts at contour 0.
void checkLinks(Mode m, const Found& f, const std::string& what) {
    const int n = int(f.count);
    if (m == kList || n == 0) return;
    std::vector<int> seen(size_t(n), 0);
    // Each entry is the first contour of a sibling chain. The loop walks that chain along next and
    // pushes the first child of every member, so the whole forest is visited without recursion.
    std::vector<int> stack{0};
    EXPECT_EQ(f.hier[0].prev, -1) << what;
    EXPECT_EQ(f.hier[0].parent, -1) << what;
    while (!stack.empty()) {
        int first = stack.back();
        stack.pop_back();
        int prev = -1;
        // The first sibling sets the parent that the rest of the chain must share. Whether it is
        // the right parent was checked when the chain was pushed, or above the loop for contour 0.
        const int parent = f.hier[size_t(first)].parent;
        for (int i = first; i >= 0; prev = i, i = f.hier[size_t(i)].next) {
            ASSERT_LT(i, n) << what;
            // This also guarantees an end: if next or firstChild led back to an earlier contour,
            // the walk would stop here instead of running in circles.
            ASSERT_EQ(seen[size_t(i)]++, 0) << what << ": contour " << i << " reached twice";
            EXPECT_EQ(f.hier[size_t(i)].prev, prev) << what << ": prev of " << i;
            EXPECT_EQ(f.hier[size_t(i)].parent, parent) << what << ": parent of " << i;
            if (f.hier[size_t(i)].firstChild >= 0) {
                EXPECT_EQ(f.hier[size_t(f.hier[size_t(i)].firstChild)].parent, i) << what;
                stack.push_back(f.hier[size_t(i)].firstChild);
            }
        }
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[size_t(i)], 1) << what << ": contour " << i << " unreachable";
    // External contours form one flat chain in index order. With three of them, next is 1, 2 and
    // -1, and none has a child.
    if (m == kExternal)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(f.hier[size_t(i)].firstChild, -1) << what;
            EXPECT_EQ(f.hier[size_t(i)].next, i + 1 < n ? i + 1 : -1) << what;
        }
}

// After a call: the frame 0, inside only 0, 1 and the labels of the mode's
// contours; every point of a contour carries a label.
void checkLabels(Mode m, const GuardedImage& img, uint32_t w, uint32_t h, const Found& f, const std::string& what) {
    const bool labelled = m == kCcomp || m == kTree;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Labels are signed bytes: a stored 254 reads as -2. Only the magnitude says which
            // label it is, so the sign is dropped below.
            const int8_t v = int8_t(img.row(y)[x]);
            const bool frame = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
            if (frame) {
                ASSERT_EQ(v, 0) << what << " at (" << x << ", " << y << ")";
                continue;
            }
            const int a = v < 0 ? -v : v;
            if (a <= 1) continue;
            // Labels in these modes count from 2, so 126 contours reach 127, the largest value an
            // int8_t holds. The bound leaves room for one label more than the count: with 3
            // contours, magnitudes 2 to 5 pass.
            if (labelled)
                ASSERT_LT(uint32_t(a - 2), std::max<uint32_t>(f.count, 1) + 1) << what << " (" << x << ", " << y << ")";
            else
                ASSERT_EQ(a, 2) << what << " (" << x << ", " << y << ")";
        }
    // The reverse check: a pixel that a contour lists must have been relabelled, not merely
    // binarised to 1.
    for (uint32_t i = 0; i < f.count; ++i)
        for (const Pt& p : f.contours[i]) {
            const int8_t v = int8_t(img.row(p.y)[p.x]);
            const int a = v < 0 ? -v : v;
            ASSERT_GE(a, 2) << what << ": contour " << i << " at an unlabelled pixel";
        }
}

class ContourTest : public orvt::PlatformTest {};

#if ORVIK_HAVE_OPENCV
TEST_F(ContourTest, EveryModeEqualsOpenCvOnRandomImages) {
    Rng rng(3801);
    for (int iter = 0; iter < 400; ++iter) {
        // The kind changes on every iteration and the mode after every five, so 20 iterations go
        // through all pairings of kind and mode and the 400 go through them 20 times.
        const Kind kind = Kind(iter % kKindCount);
        const Mode m = Mode(iter / kKindCount % 4);
        const bool levelled = m == kCcomp || m == kTree;
        // The levelled modes take at most 126 contours: small images there.
        const uint32_t w = uint32_t(rng.range(1, levelled ? 40 : 200));
        const uint32_t h = uint32_t(rng.range(1, levelled ? 30 : 120));
        // About one call in three passes stride 0, to cover the "same as width" case; the others
        // pass an explicit stride with 0 to 40 bytes of padding.
        const uint32_t stride = rng.range(0, 2) ? w + uint32_t(rng.range(0, 40)) : 0;
        GuardedImage img = blank(w, h, stride ? stride : w, uint32_t(rng.range(0, 7)));
        paint(img, kind, rng, uint32_t(rng.range(1, levelled ? 8 : 30)));
        // find replaces the pixels of img by labels, so OpenCV works from this copy taken
        // beforehand.
        GuardedImage orig(w, h);
        orig.copyRowsFrom(img);
        const std::string what = std::string(kModeNames[m]) + " kind " + std::to_string(kind) + " " +
                                 std::to_string(w) + "x" + std::to_string(h) + " iter " + std::to_string(iter);
        const CvFound cv = cvFind(m, orig, w, h);
        // Our call is limited to 126 contours and would stop there, so an image with more could
        // not match OpenCV.
        if (levelled && cv.contours.size() > 126) continue;
        // Limits generous enough not to cut the result short: the buffer holds four points per
        // pixel plus eight. A 10x10 image gets 816 words, or 408 points.
        const Found f = find(m, img, w, h, levelled ? 126 : w * h + 1, 2 * w * h * 4 + 16, stride);
        ASSERT_TRUE(img.damage().empty()) << what << ": " << img.damage();
        compareWithOpenCv(m, f, cv, what);
        checkLinks(m, f, what);
        checkLabels(m, img, w, h, f, what);
        // A fatal assertion in a helper returns from that helper only, so the test has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
}

// Rows wider than the scan's segments, in every mode: borders that start in
// one segment and relabel pixels of the next.
TEST_F(ContourTest, WideRowsEqualOpenCv) {
    Rng rng(3803);
    for (int iter = 0; iter < 16; ++iter) {
        const Kind kind = Kind(iter % kKindCount);
        // Five kinds and four modes have no common factor, so the 16 iterations give 16 different
        // pairings.
        const Mode m = Mode(iter % 4);
        const uint32_t w = 2040 + uint32_t(rng.range(0, 2200)), h = uint32_t(rng.range(3, 16));
        // The padding of 7 bytes must be the same here and in the stride given to find below.
        GuardedImage img = blank(w, h, w + 7, uint32_t(rng.range(0, 7)));
        paint(img, kind, rng, uint32_t(rng.range(1, 8)));
        GuardedImage orig(w, h);
        orig.copyRowsFrom(img);
        const std::string what = std::string(kModeNames[m]) + " kind " + std::to_string(kind) + " " +
                                 std::to_string(w) + "x" + std::to_string(h);
        const CvFound cv = cvFind(m, orig, w, h);
        const bool levelled = m == kCcomp || m == kTree;
        if (levelled && cv.contours.size() > 126) continue;
        const Found f = find(m, img, w, h, levelled ? 126 : w * h + 1, 2 * w * h * 4 + 16, w + 7);
        compareWithOpenCv(m, f, cv, what);
        checkLinks(m, f, what);
        checkLabels(m, img, w, h, f, what);
        if (HasFatalFailure()) return;
    }
}

// A large photograph-like mask in the unlimited modes.
TEST_F(ContourTest, LargeMasksEqualOpenCv) {
    ORVT_NOT_UNDER_TSAN("large single-threaded scan");
    Rng rng(3802);
    // kCcomp and kTree are left out because of their 126-contour bound. The generator carries on
    // between the modes, so each gets a mask of its own.
    for (Mode m : {kExternal, kList}) {
        const uint32_t w = 640, h = 480;
        GuardedImage img = blank(w, h, 704, 3);
        paint(img, kBlobs, rng, 120);
        paint(img, kLines, rng, 200);
        GuardedImage orig(w, h);
        orig.copyRowsFrom(img);
        const CvFound cv = cvFind(m, orig, w, h);
        // Over a million contours are allowed for 307200 pixels, and the buffer has room for two
        // points per pixel.
        const Found f = find(m, img, w, h, 1u << 20, 4 * w * h, 704);
        compareWithOpenCv(m, f, cv, kModeNames[m]);
        checkLinks(m, f, kModeNames[m]);
    }
}
#endif

// The binarisation row on every Highway target against its definition,
// widths 1..300 and around the vector sizes, the frame and the padding.
TEST_F(ContourTest, PreprocessingOnEveryTarget) {
    Rng rng(3803);
    orvt::forEachTarget([&](const char* target) {
        for (int iter = 0; iter < 150; ++iter) {
            // The first 100 iterations take each width from 1 to 100 once, so every short tail
            // length occurs on every target; the rest are drawn at random.
            const uint32_t w = uint32_t(iter < 100 ? iter + 1 : rng.range(1, 300));
            const uint32_t h = uint32_t(rng.range(1, 6));
            const uint32_t stride = w + uint32_t(rng.range(0, 9));
            GuardedImage img(w, h, stride, uint32_t(rng.range(0, 15)));
            img.fillRandom(rng);
            // Random bytes are rarely 0, so about a third of the pixels are cleared to give both
            // outcomes of the binarisation plenty of cases.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (rng.range(0, 2) == 0) img.row(y)[x] = 0;
            // The expected rows are worked out before the call because the kernel overwrites img
            // in place.
            GuardedImage want(w, h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const bool frame = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
                    want.row(y)[x] = frame ? 0 : img.row(y)[x] != 0;
                }
            Contour_preprocessu8(img.data(), int32_t(w), h, stride);
            ASSERT_TRUE(img.damage().empty()) << target << " " << w << "x" << h;
            for (uint32_t y = 0; y < h; ++y)
                ASSERT_EQ(0, std::memcmp(img.row(y), want.row(y), w)) << target << " " << w << "x" << h << " row " << y;
        }
    });
}

// The images whose results are fixed exactly.
TEST_F(ContourTest, SmallImagesExact) {
    {  // 3x3 square in a 5x5 image.
        GuardedImage img = blank(5, 5);
        paintRect(img, 1, 1, 3, 3, 9);
        const Found f = find(kExternal, img, 5, 5, 10, 100, 0);
        ASSERT_EQ(f.count, 1u);
        // The order matters as well as the set: from the first pixel in raster order down the left
        // side, along the bottom, up the right side and back along the top. The centre (2, 2) is
        // not a border point.
        const std::vector<Pt> want{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}};
        EXPECT_EQ(f.contours[0], want);
        // The interior pixel was painted 9, so a 1 shows that it was binarised and got no label.
        EXPECT_EQ(img.row(2)[2], 1);
    }
    {  // A single pixel: one point, labelled -2; a Tree record of no links.
        GuardedImage img = blank(6, 5);
        img.row(2)[3] = 1;
        const Found f = find(kTree, img, 6, 5, 10, 100, 0);
        ASSERT_EQ(f.count, 1u);
        EXPECT_EQ(f.contours[0], (std::vector<Pt>{{3, 2}}));
        EXPECT_EQ(img.row(2)[3], 254);
        EXPECT_EQ(f.hier[0].next, -1);
        EXPECT_EQ(f.hier[0].prev, -1);
        EXPECT_EQ(f.hier[0].firstChild, -1);
        EXPECT_EQ(f.hier[0].parent, -1);
    }
    {  // 3x3: only the centre survives the frame.
        GuardedImage img(3, 3);
        img.fill(5);
        const Found f = find(kList, img, 3, 3, 10, 100, 0);
        ASSERT_EQ(f.count, 1u);
        EXPECT_EQ(f.contours[0], (std::vector<Pt>{{1, 1}}));
    }
    // A width or height below 3 leaves nothing once the frame is cleared. The cases are 1x5, 2x5
    // and 7x2.
    for (uint32_t w : {1u, 2u, 7u}) {  // no interior: no contour, all zero
        const uint32_t h = w == 7 ? 2 : 5;
        GuardedImage img(w, h);
        img.fill(3);
        const Found f = find(kExternal, img, w, h, 10, 100, 0);
        EXPECT_EQ(f.count, 0u);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(img.row(y)[x], 0);
    }
    // A ring with a one-pixel hole, and a region in a larger ring's hole.
    for (Mode m : {kList, kCcomp, kTree}) {
        GuardedImage img = blank(7, 7);
        paintRect(img, 1, 1, 3, 3, 1);
        img.row(2)[2] = 0;
        const Found f = find(m, img, 7, 7, 10, 100, 0);
        ASSERT_EQ(f.count, 2u) << kModeNames[m];
        // A hole's border runs over the nonzero pixels around it, so it starts at (1, 2) and not
        // at the hole pixel (2, 2). The outer border starts a row higher and therefore comes
        // first.
        EXPECT_EQ(f.contours[1][0], (Pt{1, 2})) << "the hole starts left of it";
        if (m != kList) {
            EXPECT_EQ(f.hole[1], 1u);
            EXPECT_EQ(f.hier[1].parent, 0);
            EXPECT_EQ(f.hier[0].firstChild, 1);
        }
    }
    // In raster order the outer border is contour 0, its hole contour 1 and the island contour 2.
    // External reports just the outermost border.
    for (Mode m : {kExternal, kCcomp, kTree}) {
        GuardedImage img = blank(11, 11);
        paintRect(img, 1, 1, 9, 9, 1);
        paintRect(img, 2, 2, 8, 8, 0);
        paintRect(img, 4, 4, 6, 6, 1);
        const Found f = find(m, img, 11, 11, 10, 200, 0);
        if (m == kExternal) {
            EXPECT_EQ(f.count, 1u);
            continue;
        }
        ASSERT_EQ(f.count, 3u) << kModeNames[m];
        // Ccomp has only two levels, so the island becomes top level again; Tree hangs it under
        // the hole it lies in.
        EXPECT_EQ(f.hier[2].parent, m == kCcomp ? -1 : 1) << kModeNames[m];
    }
    {  // Side by side in Tree mode: both top level.
        GuardedImage img = blank(9, 5);
        paintRect(img, 1, 1, 2, 3, 1);
        paintRect(img, 5, 1, 7, 2, 1);
        const Found f = find(kTree, img, 9, 5, 10, 200, 0);
        ASSERT_EQ(f.count, 2u);
        EXPECT_EQ(f.hier[0].next, 1);
        EXPECT_EQ(f.hier[1].prev, 0);
        EXPECT_EQ(f.hier[0].parent, -1);
        EXPECT_EQ(f.hier[1].parent, -1);
    }
}

// The limits: maxNumContours, a point buffer of exactly the points needed
// (2 words per point), one word less, and the 126-contour bound.
TEST_F(ContourTest, Limits) {
    // Contours are found in raster order of their starts: the square, the line at x = 9, then the
    // dot on row 2. The line has 4 pixels but 6 points, because its border passes the two middle
    // ones twice. The running totals are therefore 16, 28 and 30 words.
    GuardedImage src = blank(20, 8);
    paintRect(src, 1, 1, 3, 3, 1);   // 8 points
    paintRect(src, 6, 2, 6, 2, 1);   // 1 point, found last
    paintRect(src, 9, 1, 12, 1, 1);  // 6 points, found second
    auto run = [&](Mode m, uint32_t maxC, uint32_t words) {
        // A fresh copy for each run, since find overwrites the image and src must stay as painted.
        GuardedImage img(20, 8);
        img.copyRowsFrom(src);
        Found f = find(m, img, 20, 8, maxC, words, 0);
        return f;
    };
    for (Mode m : {kExternal, kList, kCcomp, kTree}) {
        EXPECT_EQ(run(m, 10, 30).count, 3u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 29).count, 2u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 28).count, 2u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 27).count, 1u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 16).count, 1u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 15).count, 0u) << kModeNames[m];
        // Two words would hold the single dot, yet the count is 0: the search ends at the first
        // contour that does not fit and does not go on to smaller ones.
        EXPECT_EQ(run(m, 10, 2).count, 0u) << kModeNames[m];
        EXPECT_EQ(run(m, 10, 0).count, 0u) << kModeNames[m];
        EXPECT_EQ(run(m, 2, 100).count, 2u) << kModeNames[m];
        GuardedImage img(20, 8);
        img.copyRowsFrom(src);
        const Found f = find(m, img, 20, 8, 0, 100, 0);
        EXPECT_EQ(f.count, 0u);
        EXPECT_EQ(img.row(2)[2], 1) << "binarised, not labelled";
    }
    // 126 contours is the levelled modes' bound: a grid of 200 dots stops at
    // 126 points there, and 127 is refused without touching the image.
    GuardedImage dots = blank(42, 22);
    // Ten rows of 20 dots. With a step of 2 no two dots touch, even diagonally, so each is a
    // contour of its own with one point.
    for (uint32_t y = 1; y < 21; y += 2)
        for (uint32_t x = 1; x < 41; x += 2) dots.row(y)[x] = 1;
    for (Mode m : {kCcomp, kTree}) {
        GuardedImage img(42, 22);
        img.copyRowsFrom(dots);
        EXPECT_EQ(find(m, img, 42, 22, 126, 10000, 0).count, 126u);
        GuardedImage img2(42, 22);
        img2.copyRowsFrom(dots);
        orvt::LogCapture log;
        const Found f = find(m, img2, 42, 22, 127, 10000, 0);
        // Still the sentinel from Found, so the refused call did not write the count.
        EXPECT_EQ(f.count, 0xDEADBEEFu);
        EXPECT_TRUE(log.has("Assert failure encountered")) << log.dump();
        for (uint32_t y = 0; y < 22; ++y) EXPECT_EQ(0, std::memcmp(img2.row(y), dots.row(y), 42));
    }
}

// Bad arguments: each is logged, and nothing is written (not the count,
// not the image). A handle made for another stride is refused.
TEST_F(ContourTest, BadArguments) {
    GuardedImage src = blank(10, 6, 16);
    paintRect(src, 2, 2, 4, 3, 1);
    // The array sizes match the limits of 8 contours and 64 words given in the calls below.
    uint32_t count = 77, pts[8], hole[8], buf[64];
    uint32_t* starts[8];
    orvContourHierarchy hier[8];
    // handle fits the stride of 16 that most cases use. other is made for 10, so passing it with
    // stride 16 has to be refused.
    void* handle = orvFindContoursAllocate(16);
    void* other = orvFindContoursAllocate(10);
    ASSERT_NE(handle, nullptr);
    struct Case {
        const char* what;
        uint32_t w, h, stride;
        bool nullSrc, nullCount, nullHole, nullPts, nullStarts, nullBuf, nullHier, nullHandle, otherHandle;
    };
    // The flags are positional and follow the member order of Case. Except for "short stride",
    // each row spoils one thing only. In the last row stride 0 means the width of 10, which does
    // not match the handle made for 16.
    const Case cases[] = {
        {"short stride", 10, 6, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"height 0", 10, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"width 0", 0, 6, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0},      {"src", 10, 6, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"count", 10, 6, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0},       {"hole", 10, 6, 16, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {"points", 10, 6, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0},      {"starts", 10, 6, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {"buffer", 10, 6, 16, 0, 0, 0, 0, 0, 1, 0, 0, 0},      {"hierarchy", 10, 6, 16, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {"handle", 10, 6, 16, 0, 0, 0, 0, 0, 0, 0, 1, 0},      {"other stride", 10, 6, 16, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {"stride 0 for 16", 10, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        for (Mode m : {kExternal, kList, kCcomp, kTree}) {
            // External and List take no hole array, and List takes no hierarchy, so for them these
            // cases would be valid calls.
            if (c.nullHole && (m == kExternal || m == kList)) continue;
            if (c.nullHier && m == kList) continue;
            GuardedImage img(10, 6, 16);
            img.copyRowsFrom(src);
            count = 77;
            uint8_t* s = c.nullSrc ? nullptr : img.data();
            uint32_t* n = c.nullCount ? nullptr : &count;
            uint32_t* hf = c.nullHole ? nullptr : hole;
            uint32_t* np = c.nullPts ? nullptr : pts;
            uint32_t** st = c.nullStarts ? nullptr : starts;
            uint32_t* b = c.nullBuf ? nullptr : buf;
            orvContourHierarchy* hi = c.nullHier ? nullptr : hier;
            void* hd = c.nullHandle ? nullptr : c.otherHandle ? other : handle;
            // Created anew for each call, so the count below covers this call alone.
            orvt::LogCapture log;
            switch (m) {
            case kExternal: orvFindContoursExternalu8(s, c.w, c.h, c.stride, 8, n, np, st, b, 64, hi, hd); break;
            case kList: orvFindContoursListu8(s, c.w, c.h, c.stride, 8, n, np, st, b, 64, hd); break;
            case kCcomp: orvFindContoursCcompu8(s, c.w, c.h, c.stride, 8, n, hf, np, st, b, 64, hi, hd); break;
            case kTree: orvFindContoursTreeu8(s, c.w, c.h, c.stride, 8, n, hf, np, st, b, 64, hi, hd); break;
            }
            EXPECT_EQ(count, 77u) << c.what << " " << kModeNames[m];
            // Exactly one message: checking stops at the first bad argument.
            EXPECT_EQ(log.count("Assert failure encountered"), 1u) << c.what << " " << kModeNames[m] << log.dump();
            for (uint32_t y = 0; y < 6; ++y) EXPECT_EQ(0, std::memcmp(img.row(y), src.row(y), 10)) << c.what;
            EXPECT_TRUE(img.damage().empty()) << c.what;
        }
    orvFindContoursDelete(handle);
    orvFindContoursDelete(other);
    {
        orvt::LogCapture log;
        orvFindContoursDelete(nullptr);
        EXPECT_TRUE(log.has("Attempting to free null ptr")) << log.dump();
    }
}

TEST_F(ContourTest, HandleRefusedAndReused) {
    // Makes the next heap request fail, so allocation has to report that with a null handle. The
    // refusal is lifted again before the handle below is requested.
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvFindContoursAllocate(64), nullptr);
    platform_heap_refuse_all(0);
    // One handle serves many calls of its stride.
    void* handle = orvFindContoursAllocate(32);
    ASSERT_NE(handle, nullptr);
    const auto* off = static_cast<const int32_t*>(handle);
    // Byte offsets to the eight neighbours for a stride of 32, counter-clockwise from the right:
    // right, up-right (1 - 32), up, up-left, left, down-left, down, down-right.
    const int32_t want[8] = {1, 1 - 32, -32, -33, -1, 31, 32, 33};
    // The table holds the eight offsets twice, so entry 8 equals entry 0 and an index up to 15
    // needs no wrapping.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(off[i], want[i & 7]) << i;
    Rng rng(3804);
    for (int k = 0; k < 5; ++k) {
        // The image is 30 wide but its stride is 32, because the handle is tied to the stride and
        // not to the width.
        GuardedImage img = blank(30, 20, 32);
        paint(img, kBlobs, rng, 6);
        uint32_t count = 0, pts[64], buf[4096];
        uint32_t* starts[64];
        orvContourHierarchy hier[64];
        orvFindContoursExternalu8(img.data(), 30, 20, 32, 64, &count, pts, starts, buf, 4096, hier, handle);
        EXPECT_LE(count, 64u);
    }
    orvFindContoursDelete(handle);
}

}  // namespace
