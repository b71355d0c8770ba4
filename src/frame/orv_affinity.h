// Chunks of a band run handed to the threads that ran the same chunks the
// last time a run of as many chunks passed them: a call on an image that a
// pool just processed (the same call repeated, or the next step of a
// pipeline over the same frame) finds each thread's rows still in its own
// cache instead of in another core's.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

class ChunkAffinity {
public:
    // Runs of more chunks than this take the runner's chunks as they are.
    static constexpr uint32_t kMaxChunks = 64;

    explicit ChunkAffinity(uint32_t chunks);

    // The chunk to compute for the chunk index the runner handed out. Every
    // call takes one chunk that no call of this run has taken, the
    // calling thread's chunks of its last run of as many chunks first; the
    // runner hands out each index once, so as many calls are made as there
    // are chunks and each chunk is computed exactly once.
    uint32_t claim(uint32_t handed);

private:
    std::atomic<uint64_t> taken_{0};
    uint32_t chunks_;
    uint64_t run_;
};

}  // namespace orv
