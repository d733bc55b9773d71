// complete_at and signature_help_at.
#include "lang/completion.h"

#include <algorithm>

#include "lang/builtins.h"
#include "lang/hover.h"
#include "isa/instructions.h"
#include "lang/library_format.h"
#include "lang/words.h"
#include "operands/symbols.h"
#include "scan/classify.h"

namespace kasm51::lang {

using isa::find_instruction;
using isa::form_of_opcode;
using isa::Instruction;
using isa::instructions;
using isa::operand_forms;
using isa::OperandForm;
using isa::split_operands;

namespace {

// The comparison minds case: complete_at lowers the typed word first and compares it with names as
// they are stored. An empty prefix fits every name.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Needs at least one capital and no small letter; digits and signs do not matter. "R0" and "#T"
// are upper case, while "" and "@" are not, so with no letter typed the names stay as stored.
bool all_upper(std::string_view word) {
  bool letter = false;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') return false;
    letter = letter || (c >= 'A' && c <= 'Z');
  }
  return letter;
}

// The text of the cursor's line in front of the cursor.
std::string_view line_before(Document& doc, Position position) {
  const std::size_t offset = doc.offset_of(position);
  Span line = doc.lines().line(position.line);
  // A cursor outside the line gives empty text, which the callers then treat like a cursor at the
  // start of a line: the mnemonic field.
  if (offset < line.begin || offset > line.end) return {};
  return std::string_view(doc.text()).substr(line.begin, offset - line.begin);
}

// The fields of a statement in front of the cursor: the label part cut
// off, blanks and commas separating. `at` is the number of the field the
// cursor is in (or about to begin).
struct Fields {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
};

// Returns nothing only for a comment; blank text gives no fields and `at` 0. For "lab: MOV DPTR,"
// the fields are MOV and DPTR and `at` is 2, the operand about to begin. For "\tmov a, #" there
// are three fields and `at` is also 2, as the cursor still touches the last one. Field 0 is the
// mnemonic, so operand k is field k + 1.
std::optional<Fields> fields_before(std::string_view text) {
  if (text.find(';') != std::string_view::npos) return std::nullopt;  // in a comment
  std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) text.remove_prefix(colon + 1);
  Fields f;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    std::size_t begin = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    // Separators at the end of the text leave an empty stretch here, which must not become a
    // field. A run of separators, such as the comma and blank in "a, #", counts as one.
    if (i > begin) f.fields.push_back(text.substr(begin, i - begin));
  }
  f.at = f.fields.size();
  if (!text.empty() && !is_separator(text.back()) && f.at > 0) --f.at;  // still in the last field
  return f;
}

// Whether a typed operand fits an operand of a form.
bool fits(LibraryFormat& format, std::string_view operand, std::string_view field) {
  // `operand` is the kind as the instruction table spells it, `field` what was typed or the text
  // of an EQU name. The field must not be empty, since its first character is read below. The
  // class settles the fixed kinds; what is left over is told apart by name. Sizes are not checked:
  // #data and #data16 accept the same fields.
  const char c = format.operand_class(lower(field));
  if (operand == "A") return c == cls::kA;
  if (operand == "C") return c == cls::kC;
  if (operand == "DPTR") return c == cls::kDptr;
  if (operand == "@DPTR") return c == cls::kAtDptr;
  if (operand == "@A+DPTR") return c == cls::kAtADptr;
  if (operand == "@A+PC") return c == cls::kAtAPc;
  if (operand == "Rn") return c == cls::kRegister;
  if (operand == "@Ri") return c == cls::kIndirect;
  if (operand == "#data" || operand == "#data16") return c == cls::kImmediate;
  if (operand == "AB") return lower(field) == "ab";
  if (operand == "/bit") return field[0] == '/';
  if (c != cls::kOther || field[0] == '/') return false;
  // A register's bit (p1.0) or a built-in bit name is a bit, never a
  // direct address; a built-in register is a direct address, never a bit.
  const std::string name = lower(field);
  // A plain number or a name that is not built in has no info and no dot, so it fits bit, direct
  // and jump targets alike. The order of the forms then decides: "mov 30h," selects MOV direct,A
  // although MOV bit,C would fit too, whereas "mov p1.0," can only be the latter.
  const BuiltinInfo* info = builtin_info(name);
  const bool bit = name.find('.') != std::string::npos || (info && info->bit);
  const bool reg = info && !info->bit;
  if (operand == "bit") return !reg;
  if (operand == "direct") return !bit;
  return !bit && !reg;  // rel, addr11, addr16: a number or a name
}

Signature signature_of(const OperandForm& f, std::string_view summary) {
  Signature sig;
  sig.label = upper(f.mnemonic);
  sig.documentation = std::string(summary) + " (" + std::to_string(f.bytes) + (f.bytes == 1 ? " byte, " : " bytes, ") +
                      std::to_string(f.cycles) + (f.cycles == 1 ? " machine cycle)" : " machine cycles)");
  if (f.operands.empty()) return sig;
  sig.label += " ";
  std::string_view ops[3];
  int n = split_operands(f.operands, ops);
  for (int i = 0; i < n && i < 3; ++i) {
    if (i > 0) sig.label += ",";
    // The start is taken after the comma is written and the end after the operand, so the ranges
    // leave commas out. In "CJNE A,direct,rel" they are [5,6), [7,13) and [14,17).
    auto begin = static_cast<uint32_t>(sig.label.size());
    sig.label += ops[i];
    sig.parameters.emplace_back(begin, static_cast<uint32_t>(sig.label.size()));
  }
  return sig;
}

// A directive's statement as its syntax writes it: every word but the
// directive itself is a parameter; field i of the statement stands for
// word i (the last word takes the rest).
SignatureHelp directive_help(const Instruction& ins, std::size_t field) {
  Signature sig;
  sig.label = std::string(ins.syntax);
  sig.documentation = std::string(ins.summary);
  const std::string directive = upper(ins.mnemonic);
  std::vector<Span> words;
  // Running up to and including the size gives at least one word even for an empty syntax, so
  // `words.size() - 1` below cannot wrap around. After the last word `end` is the size and the
  // next start lies beyond it, which ends the loop.
  for (std::size_t i = 0; i <= sig.label.size();) {
    std::size_t end = std::min(sig.label.find(' ', i), sig.label.size());
    words.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end)});
    i = end + 1;
  }
  // In "db 1,2," the cursor is in field 3, but "DB item,item,..." has only words 0 and 1, so word
  // 1 is used. As the directive is no parameter, that word becomes parameter 0. In "x equ " field
  // 2 is "text", which is parameter 1 behind "name".
  const std::size_t at = std::min(field, words.size() - 1);
  SignatureHelp help;
  help.active_parameter = UINT32_MAX;  // none, on the directive itself
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (sig.label.compare(words[w].begin, words[w].end - words[w].begin, directive) == 0) continue;
    if (w == at) help.active_parameter = static_cast<uint32_t>(sig.parameters.size());
    sig.parameters.emplace_back(words[w].begin, words[w].end);
  }
  // An index one past the last parameter takes the place of the marker, so that no parameter
  // counts as active.
  if (help.active_parameter == UINT32_MAX) help.active_parameter = static_cast<uint32_t>(sig.parameters.size());
  help.signatures.push_back(std::move(sig));
  return help;
}

}  // namespace

std::vector<CompletionItem> complete_at(Document& doc, Position position, bool* incomplete) {
  if (incomplete) *incomplete = false;
  std::string_view before = line_before(doc, position);
  std::optional<Fields> f = fields_before(before);
  if (!f) return {};  // in a comment
  std::size_t start = before.size();
  while (start > 0 && is_name_char(before[start - 1])) --start;
  while (start > 0 && (before[start - 1] == '#' || before[start - 1] == '@')) --start;
  const std::string_view typed = before.substr(start);
  const std::string prefix = lower(typed);
  const bool shout = all_upper(typed);
  const auto line_begin = static_cast<uint32_t>(doc.offset_of(position) - before.size());
  const Span replaces{static_cast<uint32_t>(line_begin + start), static_cast<uint32_t>(line_begin + before.size())};

  std::vector<CompletionItem> items;
  auto add = [&](std::string_view name, CompletionKind kind, std::string detail) {
    if (!starts_with(name, prefix)) return;
    if (items.size() == kMaxCompletions) {
      if (incomplete) *incomplete = true;
      return;
    }
    items.push_back({shout ? upper(name) : std::string(name), kind, std::move(detail), replaces});
  };
  if (f->at == 0) {
    // The mnemonic field: instructions and directives only.
    for (const Instruction& ins : instructions())
      add(ins.mnemonic, ins.directive ? CompletionKind::kDirective : CompletionKind::kMnemonic,
          std::string(ins.summary));
    return items;
  }

  // An operand: what the forms of the mnemonic take there, of the forms
  // that the operands typed before it fit.
  const std::string mnemonic = lower(f->fields[0]);
  const bool definition = f->fields.size() >= 2 && (lower(f->fields[1]) == "equ" || lower(f->fields[1]) == "data");
  const Instruction* ins = definition ? nullptr : find_instruction(mnemonic);
  if (!definition && !ins) return {};
  const std::size_t operand = f->at - 1;
  LibraryFormat format;
  bool registers = false, indirect = false, sfrs = false, bits = false, labels = false, data = false, immediate = false;
  bool immediate16 = false;  // #data16 goes here: any value; else only a byte
  std::vector<std::string_view> keywords, taken;  // taken: every operand kind that goes here
  std::vector<std::pair<std::string_view, uint8_t>> targets;  // a jump target's kind and its form's length
  if (ins && ins->directive) {
    labels = data = mnemonic != "end";
  } else if (ins) {
    for (const OperandForm& form : operand_forms(mnemonic)) {
      std::string_view ops[3];
      const int n = split_operands(form.operands, ops);
      if (static_cast<std::size_t>(n) <= operand) continue;
      bool all = true;
      for (std::size_t i = 0; i < operand && i + 1 < f->fields.size() && all; ++i)
        all = fits(format, ops[i], f->fields[i + 1]);
      if (!all) continue;
      const std::string_view op = ops[operand];
      taken.push_back(op);
      if (op == "Rn") registers = true;
      else if (op == "@Ri") indirect = true;
      else if (op == "direct") sfrs = data = true;
      else if (op == "bit" || op == "/bit") bits = data = true;
      else if (op == "rel" || op == "addr11" || op == "addr16") labels = true, targets.emplace_back(op, form.bytes);
      else if (op == "#data" || op == "#data16") immediate = true, immediate16 = immediate16 || op == "#data16";
      else keywords.push_back(op);
    }
  }
  for (std::string_view k : keywords) {
    std::string word = lower(k);
    const bool listed = std::any_of(items.begin(), items.end(), [&](const CompletionItem& i) { return lower(i.label) == word; });
    if (!listed) add(word, CompletionKind::kKeyword, std::string(operand_keyword(word)));
  }
  if (registers)
    for (char n = '0'; n <= '7'; ++n) add(std::string("r") + n, CompletionKind::kKeyword, std::string(operand_keyword(std::string("r") + n)));
  if (indirect)
    for (const char* r : {"@r0", "@r1"}) add(r, CompletionKind::kKeyword, std::string(operand_keyword(r)));
  for (const PredefinedSymbol& p : kPredefinedSymbols) {
    const BuiltinInfo* info = builtin_info(p.name);
    const bool bit = info && info->bit;
    if (bit ? !bits : !sfrs) continue;
    add(p.name, CompletionKind::kBuiltin, format.hex_literal(p.value) + (info ? ", " + std::string(info->description) : std::string()));
  }
  // Whether a label reaches as a jump target from here: a relative jump
  // from 128 bytes before to 127 after the next instruction, an absolute
  // one within its 2 KB page. Where the statement lies is known from the
  // last assembly without errors; unknown, every label reaches.
  const std::optional<uint16_t> here = labels ? address_of_line(doc, position.line) : std::nullopt;
  auto reaches = [&](uint16_t target) {
    if (!here) return true;
    return std::any_of(targets.begin(), targets.end(), [&](const auto& t) {
      const int next = (*here + t.second) & 0xFFFF;
      if (t.first == "rel") return target - next >= -128 && target - next <= 127;
      if (t.first == "addr11") return (target & 0xF800) == (next & 0xF800);
      return true;
    });
  };
  // A byte: 0 to 0FFh, or -128 to -1 as the run keeps it.
  auto byte = [](uint16_t v) { return v <= 0xFF || v >= 0xFF80; };
  const Analysis& a = doc.analysis();
  for (const Name& n : a.names) {
    if (n.definition < 0 || !is_valid_name(n.name)) continue;
    if (n.equ) {
      // An EQU name stands for its text: offered where its text goes.
      const bool fitting = ins && ins->directive
                               ? true
                               : std::any_of(taken.begin(), taken.end(),
                                             [&](std::string_view op) { return fits(format, op, n.text); });
      if (!definition && fitting) add(n.name, CompletionKind::kEqu, "EQU " + n.text);
    } else if (n.kind == NameKind::kData ? (data || immediate) : (labels || immediate)) {
      const bool is_data = n.kind == NameKind::kData;
      const std::string detail = (is_data ? "DATA " : "label ") + format.value_literal(n.value, !is_data);
      const CompletionKind kind = is_data ? CompletionKind::kData : CompletionKind::kLabel;
      // Only what assembles here: a value that fits the immediate, a
      // DATA address within 0FFh, a label in reach of the jump.
      if (immediate && (immediate16 || byte(n.value))) add("#" + n.name, kind, detail);
      if (is_data ? data && n.value <= 0xFF : labels && reaches(n.value)) add(n.name, kind, detail);
    }
  }
  return items;
}

std::optional<SignatureHelp> signature_help_at(Document& doc, Position position) {
  // The operand at the cursor counts whole: the cursor may stand inside it.
  std::string_view before = line_before(doc, position);
  const std::size_t line_end = doc.lines().line(position.line).end;
  std::size_t end = doc.offset_of(position);
  while (!before.empty() && end < line_end && !is_separator(doc.text()[end]) && doc.text()[end] != ';') ++end;
  before = std::string_view(before.data(), before.size() + (end - doc.offset_of(position)));
  std::optional<Fields> f = fields_before(before);
  if (!f || f->at == 0) return std::nullopt;
  const std::string mnemonic = lower(f->fields[0]);
  if (f->fields.size() >= 2) {
    const std::string second = lower(f->fields[1]);
    if (second == "equ" || second == "data") return directive_help(*find_instruction(second), f->at);
  }
  const Instruction* ins = find_instruction(mnemonic);
  if (!ins) return std::nullopt;
  if (ins->directive) return directive_help(*ins, f->at);

  SignatureHelp help;
  const std::size_t operand = f->at - 1;
  LibraryFormat format;
  // The first form that the operands typed fit, the one at the cursor
  // included; else the first that those before it fit.
  std::optional<uint32_t> whole, before_cursor;
  for (const OperandForm& form : operand_forms(mnemonic)) {
    std::string_view ops[3];
    int n = split_operands(form.operands, ops);
    if (static_cast<std::size_t>(n) > operand) {
      bool all = true;
      for (std::size_t i = 0; i < operand && i + 1 < f->fields.size() && all; ++i)
        all = fits(format, ops[i], f->fields[i + 1]);
      const auto index = static_cast<uint32_t>(help.signatures.size());
      if (all && !before_cursor) before_cursor = index;
      if (all && !whole && operand + 1 < f->fields.size() && fits(format, ops[operand], f->fields[operand + 1]))
        whole = index;
    }
    help.signatures.push_back(signature_of(form, ins->summary));
  }
  help.active_signature = whole ? *whole : before_cursor.value_or(0);
  help.active_parameter = static_cast<uint32_t>(operand);
  return help;
}

}  // namespace kasm51::lang
