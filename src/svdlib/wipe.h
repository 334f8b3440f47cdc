#pragma once

#include <cstddef>
#include <cstdint>

// The overwriting removal of a file, in steps the tests can reach.
namespace svd {

constexpr std::size_t kBlockSize = 4096;

// Fills the block from the system's cryptographic generator.
bool FillRandomBlock(unsigned char (&block)[kBlockSize]);

// Writes the block over the first `length` bytes of the open file `fd`,
// again and again, the last time only as much as is left. False when a
// write fails or falls short.
bool OverwriteWithBlock(int fd, const unsigned char (&block)[kBlockSize], std::uint64_t length);

// The whole removal: overwrite, flush, leave only "wiped", delete.
bool Wipe(const char* fileName);

} // namespace svd
