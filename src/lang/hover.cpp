// hover_at and assembled_line.
#include "lang/hover.h"

#include <algorithm>

#include "base/asm_state.h"
#include "lang/builtins.h"
#include "isa/instructions.h"
#include "lang/library_format.h"
#include "lang/words.h"
#include "operands/symbols.h"

namespace kasm51::lang {

using isa::find_instruction;
using isa::form_of_opcode;
using isa::Instruction;
using isa::instructions;
using isa::operand_forms;
using isa::OperandForm;
using isa::split_operands;

namespace {

std::string hex(uint16_t value) { return LibraryFormat().hex(value); }

unsigned record_bytes(int16_t length) {
  if (length == length::kByte) return 1;
  if (length == length::kWord) return 2;
  if (length <= 0) return 0;
  return length > 2 ? 3 : static_cast<unsigned>(length);
}

uint8_t first_opcode(const RecordFact& r) {
  if (r.length == length::kOne) return static_cast<uint8_t>(r.code & 0xFF);
  if (r.length == length::kTwo) return static_cast<uint8_t>(r.code >> 8);
  if (r.length == length::kLjmp) return 0x02;
  return static_cast<uint8_t>(r.length);
}

std::string form_name(const OperandForm& f) {
  std::string out = upper(f.mnemonic);
  if (!f.operands.empty()) out = cat({out, " ", f.operands});
  return out;
}

// The records of one piece of an analysis.
std::pair<const RecordFact*, const RecordFact*> records_of(const Analysis& a, uint32_t piece) {
  auto range = std::equal_range(a.records.begin(), a.records.end(), RecordFact{piece},
                                [](const RecordFact& x, const RecordFact& y) { return x.piece < y.piece; });
  return {a.records.data() + (range.first - a.records.begin()), a.records.data() + (range.second - a.records.begin())};
}

AssembledLine describe(const RecordFact* begin, const RecordFact* end) {
  AssembledLine line;
  LibraryFormat format;
  for (const RecordFact* r = begin; r != end; ++r) {
    unsigned bytes = record_bytes(r->length);
    if (bytes == 0) continue;
    line.listing.push_back(format.listing_fields(r->code, r->length, r->address));
    line.bytes += bytes;
    if (r->length > 0) {
      if (const OperandForm* f = form_of_opcode(first_opcode(*r))) {
        line.cycles = f->cycles;
        line.form = form_name(*f);
      }
    }
  }
  return line;
}

// The piece of an analysis that holds offset (pieces in text order).
int64_t piece_holding(const Analysis& a, std::size_t offset) {
  auto after = std::upper_bound(a.pieces.begin(), a.pieces.end(), offset,
                                [](std::size_t off, const Span& p) { return off < p.begin; });
  if (after == a.pieces.begin()) return -1;
  return after - a.pieces.begin() - 1;
}

std::string kind_word(NameKind kind) {
  switch (kind) {
    case NameKind::kLabel: return "label";
    case NameKind::kData: return "DATA name";
    case NameKind::kEqu: return "EQU name";
    case NameKind::kUndefined: break;
  }
  return "name";
}

std::string line_of(Document& doc, const Name& n) {
  if (n.definition < 0) return {};
  const Site& d = n.sites[static_cast<std::size_t>(n.definition)];
  return "defined on line " + std::to_string(doc.range_of(d.span).start.line + 1);
}

std::string name_hover(Document& doc, const Name& n, const Site& site) {
  std::string md;
  if (n.equ) {
    md = "**" + n.name + "**: EQU name, replaced by `" + n.text + "`";
  } else if (n.kind == NameKind::kUndefined) {
    md = "**" + upper(n.name) + "**: used but never defined (undefined identification)";
    // A label written longer defines only its first 8 characters.
    const Name* cut = n.name.size() > 8 ? doc.analysis().symbol(n.name.substr(0, 8)) : nullptr;
    if (cut && cut->kind == NameKind::kLabel && cut->definition >= 0) {
      const Site& d = cut->sites[static_cast<std::size_t>(cut->definition)];
      md += "\n\nOnly the first 8 characters of a label count: `" +
            std::string(doc.text().substr(d.span.begin, d.span.end - d.span.begin)) + ":` on line " +
            std::to_string(doc.range_of(d.span).start.line + 1) + " defines " + upper(cut->name) + ".";
    }
    return md;
  } else {
    md = "**" + upper(n.name) + "**: " + kind_word(n.kind) + ", value `" + hex(n.value) +
         "` (hexadecimal, as the symbol report shows it)";
  }
  if (site.definition && n.kind == NameKind::kLabel && site.span.end - site.span.begin > n.name.size())
    md += "\n\ndefines " + upper(n.name) + " (8 characters count)";
  std::string where = line_of(doc, n);
  if (!where.empty()) md += "\n\n" + where;
  return md;
}

std::string instruction_hover(const Instruction& ins, const std::optional<AssembledLine>& line) {
  std::string md = "**" + upper(ins.mnemonic) + "**: " + std::string(ins.summary);
  if (ins.directive) {
    md += "\n\n`" + std::string(ins.syntax) + "`";
  } else {
    std::span<const OperandForm> forms = operand_forms(ins.mnemonic);
    if (forms.size() == 1 && forms[0].operands.empty()) {
      md += "\n\nNo operands.";
    } else {
      md += "\n\nOperand forms:";
      for (const OperandForm& f : forms) md += cat({&f == &forms[0] ? " `" : ", `", f.operands, "`"});
    }
  }
  if (!line || line->listing.empty()) return md;
  md += line->from_earlier ? "\n\nAs last assembled without errors:\n\n```\n" : "\n\nAs assembled:\n\n```\n";
  for (const std::string& l : line->listing) md += l + "\n";
  md += "```\n\n" + std::to_string(line->bytes) + (line->bytes == 1 ? " byte" : " bytes");
  if (line->cycles != 0) {
    md += ", " + std::to_string(line->cycles) + (line->cycles == 1 ? " machine cycle" : " machine cycles");
    md += " (" + line->form + ")";
  }
  return md;
}

std::string address_text(uint16_t value) { return cat({"`", hex(value), "h`"}); }

}  // namespace

std::optional<AssembledLine> assembled_line(Document& doc, std::size_t offset) {
  const Analysis& now = doc.analysis();
  if (now.clean()) {
    int64_t piece = doc.piece_at(offset);
    if (piece < 0) return std::nullopt;
    auto [begin, end] = records_of(now, static_cast<uint32_t>(piece));
    return describe(begin, end);
  }
  // The document has errors: the last clean text shows the line if it
  // held the same line, unchanged, at the same place.
  const Analysis* clean = doc.last_clean();
  if (!clean) return std::nullopt;
  Position p = doc.lines().position_of(offset, Encoding::kUtf8);
  if (p.line >= doc.lines().line_count() || p.line >= doc.last_clean_lines().line_count()) return std::nullopt;
  Span here = doc.lines().line(p.line);
  Span there = doc.last_clean_lines().line(p.line);
  std::string_view now_text = std::string_view(doc.text()).substr(here.begin, here.end - here.begin);
  std::string_view then_text = std::string_view(clean->text).substr(there.begin, there.end - there.begin);
  if (now_text != then_text) return std::nullopt;
  int64_t piece = piece_holding(*clean, there.begin + (offset - here.begin));
  if (piece < 0) return std::nullopt;
  auto [begin, end] = records_of(*clean, static_cast<uint32_t>(piece));
  AssembledLine line = describe(begin, end);
  line.from_earlier = true;
  return line;
}

std::optional<Hover> hover_at(Document& doc, Position position) {
  const Analysis& a = doc.analysis();
  const std::size_t offset = doc.offset_of(position);
  const Site* site = nullptr;
  if (const Name* n = doc.name_at(offset, &site)) return Hover{name_hover(doc, *n, *site), doc.range_of(site->span)};

  int64_t piece = doc.piece_at(offset);
  if (piece < 0) return std::nullopt;
  const Span statement = a.statements[static_cast<std::size_t>(piece)];
  Span word = word_at(a.text, statement, offset);
  if (word.begin == word.end) return std::nullopt;
  std::string_view text = std::string_view(a.text).substr(word.begin, word.end - word.begin);
  const std::string w = lower(text);
  const Range range = doc.range_of(word);

  if (const Instruction* ins = find_instruction(w))
    return Hover{instruction_hover(*ins, assembled_line(doc, offset)), range};
  if (const PredefinedSymbol* p = find_predefined(w)) {
    const BuiltinInfo* info = builtin_info(w);
    std::string md = "**" + w + "**: built-in " + (info && info->bit ? "bit" : "register") + ", address " +
                     address_text(p->value);
    if (info) md += "\n\n" + std::string(info->description);
    return Hover{md, range};
  }
  bool indirect = word.begin > statement.begin && a.text[word.begin - 1] == '@';
  std::string_view keyword = operand_keyword(indirect ? "@" + w : w);
  if (keyword.empty() && indirect) keyword = operand_keyword(w);
  if (!keyword.empty()) return Hover{std::string(keyword), range};
  if (is_digit(w[0])) {
    if (std::optional<uint16_t> number = LibraryFormat().number(w)) {
      const uint16_t value = *number;
      std::string bits;
      for (int i = 15; i >= 0; --i)
        if (value >> i || i == 0) bits += static_cast<char>('0' + ((value >> i) & 1));
      return Hover{"**" + std::string(text) + "**: number, " + std::to_string(value) + " = `" + hex(value) +
                       "h` = `" + bits + "b`",
                   range};
    }
  }
  return std::nullopt;
}

}  // namespace kasm51::lang
