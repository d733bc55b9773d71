// The built-in names, find_symbol and lookup_symbol.
#include "operands/symbols.h"

#include <array>
#include <bit>
#include <new>

#include "base/diagnostics.h"
#include "base/run_observer.h"

namespace kasm51 {

namespace {

// For each first letter, the set of built-in names (bit i:
// kPredefinedSymbols[i]) that begin with it.
constexpr std::array<uint64_t, 128> kPredefinedByFirst = [] {
  std::array<uint64_t, 128> sets{};
  for (std::size_t i = 0; i < std::size(kPredefinedSymbols); ++i)
    sets[static_cast<unsigned char>(kPredefinedSymbols[i].name[0])] |= uint64_t{1} << i;
  return sets;
}();

}  // namespace

const PredefinedSymbol* find_predefined(std::string_view name) {
  if (name.empty() || name.size() > 4) return nullptr;  // every built-in name has 1 to 4 letters
  const auto first = static_cast<unsigned char>(name[0]);
  for (uint64_t bits = first < 128 ? kPredefinedByFirst[first] : 0; bits != 0; bits &= bits - 1) {
    const PredefinedSymbol& p = kPredefinedSymbols[std::countr_zero(bits)];
    if (p.name == name) return &p;
  }
  return nullptr;
}

Symbol* find_symbol(AsmState& s, std::string_view name) {
  auto it = s.symbol_index.find(name);
  return it == s.symbol_index.end() ? nullptr : &s.symbol_list[it->second];
}

uint16_t lookup_symbol(AsmState& s, const std::string& name, bool define) {
  if (const PredefinedSymbol* p = find_predefined(name)) {
    if (!define) return p->value;
    report_error(s, err::kDefinedRepeated);  // and the name still enters the user list
  } else if (!define && s.io.observer) {
    s.io.observer->on_name(name, NameUse::kSymbolRef, s.line_number, s.pass);
  }
  Symbol* sym = find_symbol(s, name);
  if (sym == nullptr) {
    try {
      s.symbol_list.push_back(Symbol{name, s.location_counter, define ? uint16_t{1} : uint16_t{0}});
      try {
        s.symbol_index.emplace(name, s.symbol_list.size() - 1);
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
  sym->value = s.location_counter;
  return 0xFFFE;
}

}  // namespace kasm51
