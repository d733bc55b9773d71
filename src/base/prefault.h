// prefault: the pages of a large buffer made present before it is filled.
//
// The first write to a fresh page of memory costs a page fault of its own:
// a trap into the system, which then finds, clears and maps one page. On a
// virtual machine that is a few microseconds a page, and a run that fills
// megabytes of text pays it a few hundred times. Asked in one system call
// (Linux's MADV_POPULATE_WRITE), the system maps the pages of a whole range
// at once, at about half the cost. Where the system has no such call (or
// an older kernel refuses it) nothing happens, and the pages fault in as
// they are written, as before.
#pragma once

#include <cstddef>
#include <string>

namespace kasm51 {

// Makes the pages that lie wholly inside [data, data + size) present and
// writable. The contents do not change. Small ranges are left alone: they
// are not worth a system call.
void prefault(void* data, std::size_t size);

// The storage of `text` up to its capacity, prefaulted.
inline void prefault_capacity(std::string& text) { prefault(text.data(), text.capacity()); }

}  // namespace kasm51
