// NameIndex by linear probing over packed keys.
#include "base/name_index.h"

#include <bit>

#include "base/short_text.h"

namespace kasm51 {

namespace {

// The low byte of a short name's key is its length, at most 7; a long
// name's key is a hash of it with this low byte, so the two never meet.
constexpr uint64_t kLongMark = 0xFF;


// The first slot to probe for a key, in a table of 2^(64 - shift) slots.
std::size_t home_slot(uint64_t key, int shift) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

}  // namespace

uint64_t NameIndex::key_of(std::string_view name) {
  if (name.size() <= kShortTextMax) return short_text_key(name);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return (hash & ~uint64_t{0xFF}) | kLongMark;
}

const NameIndex::Slot& NameIndex::slot_for(std::string_view name, uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = home_slot(key, shift_);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == npos) return slot;
    if (slot.key == key && ((key & 0xFF) != kLongMark || long_names_[slot.long_name] == name)) return slot;
  }
}

NameIndex::Slot& NameIndex::slot_for(std::string_view name, uint64_t key) {
  return const_cast<Slot&>(static_cast<const NameIndex*>(this)->slot_for(name, key));
}

NameIndex::Position NameIndex::find(std::string_view name, uint64_t key) const {
  if (count_ == 0) return npos;
  return slot_for(name, key).position;
}

void NameIndex::reserve(std::size_t names) {
  std::size_t slots = slots_.empty() ? 64 : slots_.size();
  while (4 * names > 3 * slots) slots *= 2;
  if (slots != slots_.size()) grow_to(slots);
}

void NameIndex::reserve_one() {
  if (4 * (count_ + 1) <= 3 * slots_.size()) return;
  grow_to(slots_.empty() ? 64 : 2 * slots_.size());
}

void NameIndex::grow_to(std::size_t slot_count) {
  std::vector<Slot> old(slot_count);
  old.swap(slots_);
  shift_ = 64 - std::countr_zero(slots_.size());
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position == npos) continue;
    std::size_t i = home_slot(slot.key, shift_);
    while (slots_[i].position != npos) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

bool NameIndex::emplace(std::string_view name, uint64_t key, std::size_t position) {
  reserve_one();
  Slot& slot = slot_for(name, key);
  if (slot.position != npos) return false;
  if ((key & 0xFF) == kLongMark) {
    slot.long_name = static_cast<uint32_t>(long_names_.size());
    long_names_.emplace_back(name);
  }
  slot.key = key;
  slot.position = static_cast<Position>(position);
  ++count_;
  return true;
}

NameIndex::Position& NameIndex::operator[](std::string_view name) {
  reserve_one();
  emplace(name, 0);
  return slot_for(name, key_of(name)).position;
}

}  // namespace kasm51
