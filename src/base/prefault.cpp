// prefault over madvise(2), where the system has MADV_POPULATE_WRITE.
#include "base/prefault.h"

#include <cstdint>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kasm51 {

void prefault(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (size < 16 * page) return;  // smaller ranges fault in as they are written
  // Only whole pages inside the range: the pages at either end may hold
  // other data, which is present already anyway.
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // a refusal changes nothing
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace kasm51
