#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace quiren::memory {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages, for a
// large buffer that is about to be written from end to end (a reply of tens of megabytes). Each
// first touch of a page costs a fault, and faults are dear under virtualisation: one per 2 MiB
// instead of one per 4 KiB. Only a hint: where huge pages are off it changes nothing.
inline void advise_huge_pages(const char* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace quiren::memory
