// The library's aligned allocation pair over the platform heap.
#pragma once

#include <cstdint>

namespace orv {

void* _memAlign(uint32_t size, uint32_t alignment);  // logs and returns null on refusal
void _memAlignFree(void* block);                    // logs on null

// One-line fixed-alignment allocators of the files that allocate many blocks
// of one alignment.
template <uint32_t Alignment>
inline void* memAlignFixed(uint32_t size) { return _memAlign(size, Alignment); }

// A block that lives for one scope.
class ScopedBlock {
public:
    ScopedBlock() = default;
    ScopedBlock(uint32_t size, uint32_t alignment) : p_(_memAlign(size, alignment)) {}
    ~ScopedBlock() { if (p_) _memAlignFree(p_); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
    ScopedBlock(ScopedBlock&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ScopedBlock& operator=(ScopedBlock&& o) noexcept {
        if (this != &o) {
            if (p_) _memAlignFree(p_);
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    uint8_t* get() const { return static_cast<uint8_t*>(p_); }
    explicit operator bool() const { return p_ != nullptr; }
private:
    void* p_ = nullptr;
};

}  // namespace orv
