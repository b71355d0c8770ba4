/*
 * Gives tests their inputs, platform conditions and verdicts. randomGeometry draws a shape,
 * planeOf turns each plane of it into an image surrounded by canary bytes, and the fill functions
 * write only its rows. Afterwards sameRows compares rows byte for byte, while intact checks
 * everything around them. The path tables supply platform configurations to repeat a test under,
 * and LogCapture exposes what was logged meanwhile. Random choices come from the caller's Rng, so
 * adding or reordering draws changes the data that follows.
 */
#include "orvt.h"

#include <hwy/targets.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace orvt {

// A stride of 0 means tightly packed rows. The whole block starts out as canary, so row contents
// are also canary until something fills them.
GuardedImage::GuardedImage(uint32_t rowBytes, uint32_t height, uint32_t stride, uint32_t offset, uint8_t canary)
    : rowBytes_(rowBytes), height_(height), stride_(stride ? stride : rowBytes), canary_(canary) {
    // The last row has no padding after it: 3 rows of 100 bytes at stride 128 take 2 * 128 + 100 =
    // 356 bytes. The further 128 bytes in the block leave room for an offset of up to 127 without
    // eating into the rear guard.
    const size_t body = height ? size_t(stride_) * (height - 1) + rowBytes : 0;
    blockBytes_ = kGuard + 128 + body + kGuard;
    // aligned_alloc wants a size that is a multiple of the alignment. The bytes added by rounding
    // lie beyond blockBytes_, so they are neither filled nor scanned.
    block_ = static_cast<uint8_t*>(std::aligned_alloc(128, (blockBytes_ + 127) / 128 * 128));
    std::memset(block_, canary_, blockBytes_);
    data_ = block_ + kGuard + (offset % 128);
}

// Assignment frees the block_ it finds, so this relies on the member starting out null.
GuardedImage::GuardedImage(GuardedImage&& o) noexcept { *this = std::move(o); }

// Takes over the block and leaves the source without one. The source keeps its sizes, so its rows
// must not be touched, but damage() and the destructor still accept it.
GuardedImage& GuardedImage::operator=(GuardedImage&& o) noexcept {
    if (this != &o) {
        std::free(block_);
        block_ = o.block_;
        blockBytes_ = o.blockBytes_;
        data_ = o.data_;
        rowBytes_ = o.rowBytes_;
        height_ = o.height_;
        stride_ = o.stride_;
        canary_ = o.canary_;
        o.block_ = nullptr;
        o.data_ = nullptr;
    }
    return *this;
}

GuardedImage::~GuardedImage() { std::free(block_); }

void GuardedImage::fillRandom(Rng& rng) {
    for (uint32_t y = 0; y < height_; ++y) rng.fill(row(y), rowBytes_);
}

void GuardedImage::fill(uint8_t v) {
    for (uint32_t y = 0; y < height_; ++y) std::memset(row(y), v, rowBytes_);
}

// Copies the overlap of the two shapes; strides may differ, and padding on both sides is left
// alone.
void GuardedImage::copyRowsFrom(const GuardedImage& o) {
    for (uint32_t y = 0; y < height_ && y < o.height_; ++y)
        std::memcpy(row(y), o.row(y), rowBytes_ < o.rowBytes_ ? rowBytes_ : o.rowBytes_);
}

// Scans the whole block in address order and describes the first changed byte outside the rows; an
// empty string means none was found.
std::string GuardedImage::damage() const {
    if (!block_) return {};
    auto inRow = [&](size_t i) {
        const uint8_t* p = block_ + i;
        // Bytes of the front guard must be ruled out first, since the difference below is
        // converted to unsigned.
        if (p < data_ || height_ == 0) return false;
        const size_t rel = size_t(p - data_);
        const size_t y = rel / stride_;
        return y < height_ && rel % stride_ < rowBytes_;
    };
    const size_t start = size_t(data_ - block_);
    for (size_t i = 0; i < blockBytes_; ++i) {
        if (block_[i] == canary_) continue;
        // With stride 128 and 100-byte rows, a changed byte 130 past the start moves i to 128 +
        // 100 - 1 = 227, and the loop's increment resumes at 228, the first padding byte of row 1.
        if (inRow(i)) {
            // On past the rest of the row.
            i = start + (i - start) / stride_ * stride_ + rowBytes_ - 1;
            continue;
        }
        std::ostringstream os;
        const ptrdiff_t rel = (block_ + i) - data_;
        os << "canary changed at byte " << rel << " from the image start";
        // A byte number of rowBytes_ or more means the padding after that row.
        if (rel >= 0 && height_) os << " (row " << rel / stride_ << ", byte " << rel % stride_ << ")";
        os << ": 0x" << std::hex << int(block_[i]);
        return os.str();
    }
    return {};
}

::testing::AssertionResult sameRows(const GuardedImage& e, const GuardedImage& g, uint32_t elemSize) {
    if (e.rowBytes() != g.rowBytes() || e.height() != g.height())
        return ::testing::AssertionFailure() << "shapes differ";
    for (uint32_t y = 0; y < e.height(); ++y) {
        if (std::memcmp(e.row(y), g.row(y), e.rowBytes()) == 0) continue;
        for (uint32_t b = 0; b < e.rowBytes(); ++b) {
            if (e.row(y)[b] == g.row(y)[b]) continue;
            const uint32_t x = b / elemSize;
            std::ostringstream ex, gx;
            // Bytes go out from the highest address down, so a little-endian element reads as a
            // number. A difference at byte 6 of 4-byte elements gives x = 1 and prints bytes 7 to
            // 4.
            for (uint32_t k = elemSize; k-- > 0;) {
                char buf[3];
                std::snprintf(buf, sizeof buf, "%02x", e.row(y)[x * elemSize + k]);
                ex << buf;
                std::snprintf(buf, sizeof buf, "%02x", g.row(y)[x * elemSize + k]);
                gx << buf;
            }
            return ::testing::AssertionFailure() << "first difference at (x=" << x << ", y=" << y << "): expected 0x"
                                                 << ex.str() << ", got 0x" << gx.str();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult intact(const GuardedImage& img) {
    const std::string d = img.damage();
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d;
}

// For a 300-byte row the choices are 300, 384, 512, or 300 plus 1 to 40 units. Only the last
// depends on unit, and it stays a multiple of it only if rowBytes is one.
uint32_t randomStride(Rng& rng, uint32_t rowBytes, uint32_t unit) {
    switch (rng.range(0, 3)) {
    case 0: return rowBytes;
    case 1: return (rowBytes + 127) / 128 * 128;
    case 2: return (rowBytes + 127) / 128 * 128 + 128;
    default: return rowBytes + unit * uint32_t(rng.range(1, 40));
    }
}

uint32_t randomOffset(Rng& rng, uint32_t unit) {
    static const uint32_t offs[] = {0, 0, 0, 1, 4, 8, 12, 64};
    const uint32_t o = offs[rng.range(0, 7)];
    // Rounds down to the unit, which must not be 0: for a unit of 8, 12 becomes 8 and 4 becomes 0.
    return o - o % unit;
}

void sprinkleFloats(uint8_t* p, uint32_t count, Rng& rng, float range) {
    static const float specials[] = {NAN,   -NAN,  INFINITY, -INFINITY, -0.0f,   0.0f,     1.0f,
                                     -1.0f, 1e-45f, 1e-40f,  -1e-40f,   3.4e38f, -3.4e38f};
    constexpr int kSpecials = int(sizeof specials / sizeof specials[0]);
    for (uint32_t x = 0; x < count; ++x) {
        // About one value in six is a special one: NaNs, infinities, signed zeros, denormals or
        // numbers near the float limit.
        const float v = rng.range(0, 5) ? rng.f32(-range, range) : specials[rng.range(0, kSpecials - 1)];
        // memcpy because an image offset may leave p unaligned for float.
        std::memcpy(p + 4 * size_t(x), &v, 4);
    }
}

void sprinkleFloats(GuardedImage& img, Rng& rng, float range) {
    for (uint32_t y = 0; y < img.height(); ++y) sprinkleFloats(img.row(y), img.rowBytes() / 4, rng, range);
}

// NaNs may differ in sign and payload and still be equally right. Applying this to both images
// before sameRows keeps such bits from counting as differences; +0 and -0 stay distinct.
void canonicalNaNs(GuardedImage& img) {
    constexpr uint32_t kCanonicalNaN = 0x7fc00000u;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x + 4 <= img.rowBytes(); x += 4) {
            float v;
            std::memcpy(&v, img.row(y) + x, 4);
            if (std::isnan(v)) std::memcpy(img.row(y) + x, &kCanonicalNaN, 4);
        }
}

// Standard paths come first with a null action; the two refusal paths follow with a default
// configuration and a function that arms the refusal, so callers must test for null before calling
// it.
std::vector<FailurePath> pathsWithFailures(PathSet only) {
    std::vector<FailurePath> v;
    for (const auto& p : standardPaths(only)) v.push_back({p.name, p, nullptr, p.id});
    if (only.has(kScratchRefused))
        v.push_back({"scratch refused", PathConfig{}, [] { platform_heap_refuse_all(1); }, kScratchRefused});
    if (only.has(kSecondSubmissionRefused))
        v.push_back({"second submission refused", PathConfig{}, [] { platform_refuse_submit(2); },
                     kSecondSubmissionRefused});
    return v;
}

// Sets every field, defaults included, so values from a previously applied path do not linger.
void PathConfig::apply() const {
    platform_set_workers(workers);
    platform_set_units(units);
    platform_set_threads(threads);
    platform_set_granted_mode(grantedMode);
    platform_fail_lock_modes(failModes);
    platform_fail_lock_threads(failThreads);
    platform_set_contexts(contexts);
}

const std::vector<PathConfig>& standardPaths() {
    static const std::vector<PathConfig> paths = [] {
        std::vector<PathConfig> v;
        auto add = [&](Path id, const char* name, auto&& edit) {
            PathConfig c;
            c.id = id;
            c.name = name;
            edit(c);
            // Keeps each entry's index equal to its Path value; a new path needs its enumerator
            // and its entry at the same position.
            if (size_t(id) != v.size()) std::abort();  // the table follows Path
            v.push_back(c);
        };
        // Edits nothing, so this is the default configuration; later entries state only what they
        // change from it.
        add(k4Workers, "4 workers", [](PathConfig&) {});
        add(k1Worker, "1 worker", [](PathConfig& c) { c.workers = 1; });
        add(k2Workers, "2 workers", [](PathConfig& c) { c.workers = 2; });
        add(k7Workers, "7 workers", [](PathConfig& c) { c.workers = 7; });
        add(k16Workers, "16 workers", [](PathConfig& c) { c.workers = 16; });
        add(kNoUnits, "no units", [](PathConfig& c) { c.units = 0; });
        add(k128ByteLocksFail, "128-byte locks fail", [](PathConfig& c) { c.failModes = 1u << 2; });
        add(kAllLocksFail, "all locks fail", [](PathConfig& c) { c.failModes = (1u << 1) | (1u << 2); });
        add(kSomeWorkersCannotLock, "some workers cannot lock", [](PathConfig& c) {
            c.failThreads = 0x5;
            c.workers = 5;
        });
        add(k64ByteGrant, "64-byte grant", [](PathConfig& c) { c.grantedMode = 1; c.failModes = 1u << 2; });
        add(k2ContextsFor6Workers, "2 contexts for 6 workers", [](PathConfig& c) { c.workers = 6; c.contexts = 2; });
        add(k3ReservedThreads, "3 reserved threads", [](PathConfig& c) { c.threads = 3; });
        return v;
    }();
    return paths;
}

std::vector<PathConfig> standardPaths(PathSet only) {
    std::vector<PathConfig> v;
    for (const PathConfig& p : standardPaths())
        if (only.has(p.id)) v.push_back(p);
    return v;
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
// The runtime ignores accesses of the calling thread only, so begin and end must be paired on the
// same thread.
void UncheckedByTsan::begin() { __tsan_ignore_thread_begin(); }
void UncheckedByTsan::end() { __tsan_ignore_thread_end(); }
#endif

void forEachTarget(const std::function<void(const char*)>& fn) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        fn(hwy::TargetName(target));
    }
    // Zero lifts the override, returning Highway to its normal choice of target.
    hwy::SetSupportedTargetsForTest(0);
}

LogCapture::LogCapture() { platform_log_capture(1); }
LogCapture::~LogCapture() { platform_log_capture(0); }

std::vector<platform_log_record> LogCapture::records() const {
    // The number of records is fixed here; any logged during the copy are left out.
    std::vector<platform_log_record> v(platform_log_count());
    for (size_t i = 0; i < v.size(); ++i) platform_log_get(i, &v[i]);
    return v;
}

// Matches text as a substring; a negative level accepts all levels, and an empty text matches
// every record.
size_t LogCapture::count(const std::string& text, int level) const {
    size_t n = 0;
    for (const auto& r : records())
        if ((level < 0 || r.level == level) && std::strstr(r.text, text.c_str())) ++n;
    return n;
}

void LogCapture::clear() { platform_log_clear(); }

std::string LogCapture::dump() const {
    std::ostringstream os;
    for (const auto& r : records()) os << "[" << r.level << "] " << r.file << ":" << r.line << ": " << r.text << "\n";
    return os.str();
}

platform_counts counts() {
    platform_counts c{};
    platform_get_counts(&c);
    return c;
}

const std::vector<uint32_t>& thresholdHeights() {
    // Besides small heights and 99, these sit one below, at and one above 16, 20, 40 and 80.
    static const std::vector<uint32_t> h = {1, 2, 3, 7, 15, 16, 17, 19, 20, 21, 39, 40, 41, 79, 80, 81, 99};
    return h;
}

Geometry randomGeometry(Rng& rng, std::initializer_list<PlaneShape> planes, const std::vector<uint32_t>& heights,
                        uint32_t maxMultiple) {
    Geometry g;
    // Half the widths are 1 to 300, the rest lie within 3 of a multiple of 128, such as 253 to 259
    // for multiple 2.
    g.w = rng.range(0, 1) ? uint32_t(rng.range(1, 300)) : uint32_t(128 * rng.range(1, maxMultiple) + rng.range(-3, 3));
    // heights must not be empty.
    g.h = heights[size_t(rng.range(0, int64_t(heights.size()) - 1))];
    for (const PlaneShape& p : planes) {
        g.stride.push_back(randomStride(rng, g.w * p.pixelBytes, p.unit));
        g.offset.push_back(randomOffset(rng, p.unit));
    }
    return g;
}

// i is the plane's position in the list given to randomGeometry, and pixelBytes must be that
// plane's, or the drawn stride may be shorter than the row.
GuardedImage planeOf(const Geometry& g, size_t i, uint32_t pixelBytes) {
    return GuardedImage(g.w * pixelBytes, g.h, g.stride[i], g.offset[i]);
}

}  // namespace orvt
