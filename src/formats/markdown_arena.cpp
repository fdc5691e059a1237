#include "formats/markdown_arena.h"

#include <cstdlib>
#include <cstring>

namespace quiren::markdown {

namespace {

constexpr std::size_t kArenaBlock = std::size_t{4} << 20;
// Each allocation is preceded by its size, in a header that keeps the data 16-byte aligned.
constexpr std::size_t kArenaHeader = 16;

thread_local PieceArena* current_arena = nullptr;

std::size_t& arena_size_of(void* p) {
  return *reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kArenaHeader);
}

std::size_t arena_rounded(std::size_t bytes) {
  return (bytes + kArenaHeader - 1) & ~(kArenaHeader - 1);
}

// The parser has no way to hear of a failed allocation; like the library's own allocator, give up.
void* arena_checked(void* p) {
  if (p == nullptr) std::abort();
  return p;
}

void* arena_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / 2 / size) std::abort();
  void* p = current_arena->allocate(count * size);
  std::memset(p, 0, count * size);
  return p;
}

void* arena_realloc(void* p, std::size_t bytes) {
  return current_arena->reallocate(p, bytes);
}

void arena_free(void* p) {
  if (p != nullptr && current_arena != nullptr) current_arena->release(p);
}

cmark_mem arena_mem = {arena_calloc, arena_realloc, arena_free};

}  // namespace

PieceArena::~PieceArena() {
  reset();
  for (Block& b : blocks_) std::free(b.base);
}

cmark_mem* PieceArena::mem() {
  return &arena_mem;
}

PieceArena::Use::Use(PieceArena& arena) : previous_(current_arena) {
  current_arena = &arena;
}

PieceArena::Use::~Use() {
  current_arena = previous_;
}

void PieceArena::reset() {
  for (char* p : oversize_) std::free(p);
  oversize_.clear();
  block_ = 0;
  used_ = 0;
  last_ = nullptr;
}

void* PieceArena::allocate(std::size_t bytes) {
  std::size_t need = kArenaHeader + arena_rounded(bytes == 0 ? 1 : bytes);
  if (need > kArenaBlock / 4) {
    // A long paragraph's text or a big code block: a block of its own.
    char* raw = static_cast<char*>(arena_checked(std::malloc(need)));
    oversize_.push_back(raw);
    char* p = raw + kArenaHeader;
    arena_size_of(p) = bytes;
    return p;
  }
  if (blocks_.empty() || used_ + need > blocks_[block_].size) {
    if (!blocks_.empty()) ++block_;
    if (block_ == blocks_.size())
      blocks_.push_back({static_cast<char*>(arena_checked(std::malloc(kArenaBlock))), kArenaBlock});
    used_ = 0;
  }
  char* p = blocks_[block_].base + used_ + kArenaHeader;
  used_ += need;
  arena_size_of(p) = bytes;
  last_ = p;
  return p;
}

void* PieceArena::reallocate(void* p, std::size_t bytes) {
  if (p == nullptr) return allocate(bytes);
  std::size_t old = arena_size_of(p);
  if (!oversize_.empty() && static_cast<char*>(p) - kArenaHeader == oversize_.back() &&
      kArenaHeader + arena_rounded(bytes) > kArenaBlock / 4) {
    // The text of a long block, growing line by line: the C library can often extend it in place.
    char* raw = static_cast<char*>(arena_checked(std::realloc(oversize_.back(), kArenaHeader + arena_rounded(bytes))));
    oversize_.back() = raw;
    arena_size_of(raw + kArenaHeader) = bytes;
    return raw + kArenaHeader;
  }
  if (p == last_) {
    // The latest allocation grows (or shrinks) where it is when its block has the room.
    std::size_t start = static_cast<std::size_t>(static_cast<char*>(p) - blocks_[block_].base) - kArenaHeader;
    std::size_t need = kArenaHeader + arena_rounded(bytes == 0 ? 1 : bytes);
    if (start + need <= blocks_[block_].size) {
      used_ = start + need;
      arena_size_of(p) = bytes;
      return p;
    }
  }
  void* moved = allocate(bytes);
  std::memcpy(moved, p, old < bytes ? old : bytes);
  return moved;
}

void PieceArena::release(void* p) {
  // Only the latest allocation gives its room back; the rest waits for reset().
  if (!oversize_.empty() && static_cast<char*>(p) - kArenaHeader == oversize_.back()) {
    std::free(oversize_.back());
    oversize_.pop_back();
    return;
  }
  if (p != last_) return;
  used_ = static_cast<std::size_t>(static_cast<char*>(p) - blocks_[block_].base) - kArenaHeader;
  last_ = nullptr;
}

}  // namespace quiren::markdown
