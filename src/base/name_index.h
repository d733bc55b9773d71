// NameIndex: where each name stands in a list (the user symbols, the EQU
// texts), found by open addressing. Every name of every statement is looked
// up, so the index is kept small and quick: a name of up to seven
// characters (nearly every one; labels count eight) is its own key, packed
// into the slot and compared in one step; a longer name is kept in a list
// of its own and compared there. The slots are one array, so a lookup
// touches one slot, not a chain of nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm51 {

class NameIndex {
 public:
  // A place in the list; npos stands for none.
  using Position = uint32_t;
  static constexpr Position npos = UINT32_MAX;

  // The key the index files a name under: for a name of up to seven
  // characters, short_text_key (base/short_text.h) of it.
  static uint64_t key_of(std::string_view name);

  // The position stored for `name`, or npos; `key` is key_of(name).
  Position find(std::string_view name) const { return find(name, key_of(name)); }
  Position find(std::string_view name, uint64_t key) const;

  // Stores `position` for `name` unless the name has one already (the first
  // stays). True when it was stored.
  bool emplace(std::string_view name, std::size_t position) { return emplace(name, key_of(name), position); }
  bool emplace(std::string_view name, uint64_t key, std::size_t position);

  // The position stored for `name`; a new name is stored with position 0.
  Position& operator[](std::string_view name);

  std::size_t size() const { return count_; }

  // Makes room for `names` names in all, so that they enter without the
  // index growing on the way.
  void reserve(std::size_t names);

 private:
  struct Slot {
    uint64_t key = 0;
    Position position = npos;  // npos: the slot is free
    uint32_t long_name = 0;    // for a long name: its place in long_names_
  };

  // The slot holding `name`, or the free slot where it belongs.
  Slot& slot_for(std::string_view name, uint64_t key);
  const Slot& slot_for(std::string_view name, uint64_t key) const;
  // Makes room for one more name; rehashes every name into slot_count slots.
  void reserve_one();
  void grow_to(std::size_t slot_count);

  std::vector<Slot> slots_;  // a power of two in size, at most 3/4 used
  int shift_ = 64;           // 64 - log2 of the slot count
  std::vector<std::string> long_names_;
  std::size_t count_ = 0;
};

}  // namespace kasm51
