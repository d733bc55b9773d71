// The built-in names, find_symbol and lookup_symbol.
#include "operands/symbols.h"

#include <array>
#include <new>
#include <span>

#include "base/diagnostics.h"
#include "base/run_observer.h"
#include "base/short_text.h"
#include "base/text_case.h"
#include "isa/sfr_names.h"
#include "scan/scanner.h"

namespace kasm51 {

namespace {

// The built-in names by their short-text keys in an open-addressing table
// made at compile time: a name is found, or ruled out, in a probe or two
// (every name of every operand is looked for here first).
struct PredefinedSlot {
  uint64_t key = 0;  // 0: free (no name has the empty text's key)
  const PredefinedSymbol* symbol = nullptr;
};
constexpr std::size_t kPredefinedSlots = 128;

constexpr std::size_t predefined_home(uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 57);  // 7 bits: 128 slots
}

constexpr std::array<PredefinedSlot, kPredefinedSlots> kPredefinedTable = [] {
  static_assert(std::size(kPredefinedSymbols) < kPredefinedSlots / 2);
  std::array<PredefinedSlot, kPredefinedSlots> table{};
  for (const PredefinedSymbol& p : kPredefinedSymbols) {
    std::size_t i = predefined_home(short_text_key(p.name));
    while (table[i].key != 0) i = (i + 1) % kPredefinedSlots;
    table[i] = PredefinedSlot{short_text_key(p.name), &p};
  }
  return table;
}();

// The built-in entry of the name with this short-text key, or null.
const PredefinedSymbol* predefined_by_key(uint64_t key) {
  for (std::size_t i = predefined_home(key);; i = (i + 1) % kPredefinedSlots) {
    const PredefinedSlot& slot = kPredefinedTable[i];
    if (slot.key == key) return slot.symbol;
    if (slot.key == 0) return nullptr;
  }
}

// Every built-in name has 1 to 4 letters.
constexpr std::size_t kPredefinedMax = 4;

}  // namespace

const PredefinedSymbol* find_predefined(std::string_view name) {
  if (name.empty() || name.size() > kPredefinedMax) return nullptr;
  return predefined_by_key(short_text_key(name));
}

bool timer2_name(std::string_view name, uint16_t& address) {
  // The longest, rcap2l and cp_rl2, has 6 characters.
  if (name.empty() || name.size() > 6) return false;
  const std::string upper = ascii_upper(name);
  for (std::span<const isa::SfrName> table : {std::span<const isa::SfrName>(isa::kSfrNames),
                                              std::span<const isa::SfrName>(isa::kBitNames)}) {
    for (const isa::SfrName& n : table) {
      if (n.chip_8052 && n.name == upper) {
        address = n.address;
        return true;
      }
    }
  }
  return false;
}

bool builtin_value(AsmState& s, std::string_view name, uint16_t& value) {
  if (const PredefinedSymbol* p = find_predefined(name)) {
    value = p->value;
    return true;
  }
  if (!s.names_8052 || !timer2_name(name, value)) return false;
  const Symbol* own = find_symbol(s, name);
  return own == nullptr || own->defined == 0;
}

Symbol* find_symbol(AsmState& s, std::string_view name) {
  const NameIndex::Position at = s.symbol_index.find(name);
  return at == NameIndex::npos ? nullptr : &s.symbol_list[at];
}

namespace {

// lookup_symbol and define_value: `value` is what a new or completed
// entry stores.
uint16_t enter_symbol(AsmState& s, std::string_view name, bool define, uint16_t value, bool fixed) {
  if (uint16_t answer = 0; s.recorder && s.recorder->name(s, name, define, value, fixed, answer)) return answer;
  // One key serves both tables: a name of up to 7 characters is its own key.
  const uint64_t key = NameIndex::key_of(name);
  const PredefinedSymbol* p = !name.empty() && name.size() <= kPredefinedMax ? predefined_by_key(key) : nullptr;
  if (p != nullptr) {
    if (!define) return p->value;
    report_error(s, err::kDefinedRepeated);  // and the name still enters the user list
  } else if (uint16_t address = 0; !define && s.names_8052 && builtin_value(s, name, address)) {
    return address;  // a timer 2 name the source has not (yet) defined
  } else if (!define && s.io.observer) {
    s.io.observer->on_name_at(name, NameUse::kSymbolRef, s.cursor.line_number, s.pass, name_place(s, name));
  }
  const NameIndex::Position at = s.symbol_index.find(name, key);
  Symbol* sym = at == NameIndex::npos ? nullptr : &s.symbol_list[at];
  if (sym == nullptr) {
    try {
      s.symbol_list.push_back(Symbol{std::string(name), value, define ? uint16_t{1} : uint16_t{0}});
      try {
        s.symbol_index.emplace(s.symbol_list.back().name, key, s.symbol_list.size() - 1);
      } catch (const std::bad_alloc&) {
        s.symbol_list.pop_back();
        throw;
      }
    } catch (const std::bad_alloc&) {
      report_error(s, err::kProgramTooLong);
      return 0;
    }
    return 2;
  }
  if (sym->defined != 0) {
    if (s.pass == 0 && define) report_error(s, err::kDefinedRepeated);
    return sym->value;  // the first definition wins
  }
  sym->defined = define ? 1 : 0;
  sym->value = value;
  return 0xFFFE;
}

}  // namespace

uint16_t lookup_symbol(AsmState& s, std::string_view name, bool define) {
  return enter_symbol(s, name, define, s.cursor.location_counter, false);
}

void define_value(AsmState& s, std::string_view name, uint16_t value) {
  enter_symbol(s, name, true, value, true);
}

}  // namespace kasm51
