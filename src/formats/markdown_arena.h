#pragma once
#include <cmark-gfm.h>

#include <cstddef>
#include <vector>

// Memory for the trees of a document read in pieces. A piece's tree is built from a great many
// small allocations and dropped whole when the piece is written, so they come from blocks that
// are handed out in order and reused by the next piece: no search for free space, no lock that
// two threads reading pieces would wait on, and no fresh pages to fault in after the first piece.
namespace quiren::markdown {

class PieceArena {
 public:
  PieceArena() = default;
  ~PieceArena();
  PieceArena(const PieceArena&) = delete;
  PieceArena& operator=(const PieceArena&) = delete;

  // The allocator to give the parser. Valid on the thread that holds a `Use` of this arena, and
  // only for as long as it does.
  static cmark_mem* mem();

  // Makes `arena` the one `mem()` allocates from on this thread while the Use lives.
  class Use {
   public:
    explicit Use(PieceArena& arena);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    PieceArena* previous_;
  };

  // Forgets every allocation; the memory stays for the next piece. Nothing allocated before
  // may be used after.
  void reset();

  void* allocate(std::size_t bytes);
  void* reallocate(void* p, std::size_t bytes);
  void release(void* p);

 private:
  struct Block {
    char* base;
    std::size_t size;
  };
  std::vector<Block> blocks_;    // reused in order
  std::vector<char*> oversize_;  // allocations too large for a block, freed by reset()
  std::size_t block_ = 0;        // the block being filled
  std::size_t used_ = 0;         // bytes handed out from it
  char* last_ = nullptr;         // the latest allocation from a block, which can grow or go back
};

}  // namespace quiren::markdown
