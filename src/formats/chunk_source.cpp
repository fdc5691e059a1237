#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/format.h"

namespace quiren {

namespace {
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
}  // namespace

ChunkSource ChunkSource::reading(Reader read, std::uint64_t expected_size, ReaderAt read_at) {
  ChunkSource source;
  source.reader_ = std::move(read);
  source.reader_at_ = std::move(read_at);
  source.expected_size_ = expected_size;
  return source;
}

std::string_view ChunkSource::operator()() const {
  if (!left_.empty()) return std::exchange(left_, {});
  if (pieces_) return pieces_();
  if (!buffer_) {
    // No larger than the file needs (one byte more, to meet its end in the same read), and not
    // zero-filled: a megabyte of zeros for a file of a few lines costs more than reading it.
    buffer_size_ = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(expected_size_ == 0 ? kPieceBytes : expected_size_ + 1, 4096, kPieceBytes));
    buffer_.reset(new char[buffer_size_]);
  }
  return {buffer_.get(), reader_(buffer_.get(), buffer_size_)};
}

std::size_t ChunkSource::read(char* into, std::size_t max) const {
  if (max == 0) return 0;
  if (reader_ && left_.empty()) return reader_(into, max);
  if (left_.empty()) left_ = pieces_();
  const std::size_t n = std::min(max, left_.size());
  std::memcpy(into, left_.data(), n);
  left_.remove_prefix(n);
  return n;
}

}  // namespace quiren
