// hover_at and assembled_line.
#include "lang/hover.h"

#include <algorithm>
#include <cctype>

#include "base/asm_state.h"
#include "lang/builtins.h"
#include "lang/code_actions.h"
#include "lang/diagnostics.h"
#include "lang/explanations.h"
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

unsigned record_bytes(int16_t length) {
  if (length == length::kByte) return 1;
  if (length == length::kWord) return 2;
  if (length <= 0) return 0;
  return length > 2 ? 3 : static_cast<unsigned>(length);
}

namespace {

uint8_t first_opcode(const RecordFact& r) {
  if (r.length == length::kOne) return static_cast<uint8_t>(r.code & 0xFF);
  if (r.length == length::kTwo) return static_cast<uint8_t>(r.code >> 8);
  if (r.length == length::kLjmp) return isa::opcode("ljmp", "addr16");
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
    // An EQU name of that name: used behind '#', where EQU does not reach.
    const Name* e = doc.analysis().equ(n.name);
    if (e && e->definition >= 0) {
      const std::string where = std::to_string(doc.range_of(e->sites[static_cast<std::size_t>(e->definition)].span).start.line + 1);
      if (e->text.starts_with('#'))
        md += "\n\n" + upper(n.name) + " is an EQU text on line " + where + " (`" + e->text +
              "`), which already holds its `#`: write `" + n.name + "`, not `#" + n.name + "`.";
      else
        md += "\n\n" + upper(n.name) + " is an EQU name on line " + where + " (`" + e->text +
              "`), and EQU replaces whole fields only: in `#" + n.name + "` it is looked up as a label. Define it "
              "with DATA to write `#" + n.name + "`, or write its text as `#" + e->text + "` and the operand as `" +
              n.name + "`.";
    }
    return md;
  } else {
    md = "**" + upper(n.name) + "**: " + kind_word(n.kind) + ", value `" +
         LibraryFormat().value_literal(n.value, n.kind == NameKind::kLabel) + "`";
  }
  if (site.definition && n.kind == NameKind::kLabel && site.span.end - site.span.begin > n.name.size())
    md += "\n\ndefines " + upper(n.name) + " (8 characters count)";
  if (site.definition && n.kind == NameKind::kLabel && !n.equ) {
    // The cycles from here to the next label.
    for (const LabelBlock& b : label_blocks(doc)) {
      if (b.name != n.name) continue;
      md += "\n\nUp to the next label: " + std::to_string(b.cycles) + (b.cycles == 1 ? " machine cycle" : " machine cycles") +
            " in " + std::to_string(b.instructions) + (b.instructions == 1 ? " instruction" : " instructions") + ", " +
            std::to_string(b.bytes) + (b.bytes == 1 ? " byte" : " bytes") + " (each instruction once)";
    }
  }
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

std::string address_text(uint16_t value) { return cat({"`", LibraryFormat().hex_literal(value), "`"}); }

// The value a literal that the library read writes, before the library
// keeps it modulo 65536 (up to 2^32, where the count stops).
uint64_t written_value(std::string_view literal) {
  unsigned radix = 10;
  if (literal.back() == 'h') radix = 16;
  if (literal.back() == 'b') radix = 2;
  if (radix != 10) literal.remove_suffix(1);
  uint64_t v = 0;
  for (char c : literal) {
    const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
    v = std::min<uint64_t>(v * radix + digit, uint64_t{1} << 32);
  }
  return v;
}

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

std::optional<uint16_t> address_of_line(Document& doc, uint32_t line) {
  const Analysis* a = &doc.analysis();
  const LineIndex* lines = &doc.lines();
  if (!a->clean()) {
    a = doc.last_clean();
    lines = &doc.last_clean_lines();
  }
  if (!a || line >= lines->line_count()) return std::nullopt;
  const uint32_t start = lines->line(line).begin;
  const auto first = static_cast<uint32_t>(
      std::lower_bound(a->pieces.begin(), a->pieces.end(), start,
                       [](const Span& p, uint32_t off) { return p.begin < off; }) -
      a->pieces.begin());
  auto r = std::lower_bound(a->records.begin(), a->records.end(), first,
                            [](const RecordFact& x, uint32_t piece) { return x.piece < piece; });
  while (r != a->records.begin()) {
    --r;
    if (const unsigned bytes = record_bytes(r->length)) return static_cast<uint16_t>(r->address + bytes);
  }
  return std::nullopt;
}

std::vector<InlayHint> inlay_hints(Document& doc, Range range) {
  std::vector<InlayHint> out;
  LibraryFormat format;
  const LineIndex& lines = doc.lines();
  const std::size_t last = std::min<std::size_t>(range.end.line, lines.line_count() == 0 ? 0 : lines.line_count() - 1);
  for (std::size_t l = range.start.line; l <= last && l < lines.line_count(); ++l) {
    const Span line = lines.line(l);
    if (line.begin == line.end) continue;
    std::optional<AssembledLine> assembled = assembled_line(doc, line.begin);
    if (!assembled || assembled->listing.empty()) continue;
    // The listing's fields, the address written as a number the assembler
    // reads ("0030h  758DFD").
    std::string label;
    for (const std::string& fields : assembled->listing) {
      std::string shown = fields;
      if (fields.size() >= 4 && std::all_of(fields.begin(), fields.begin() + 4, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        shown = format.value_literal(static_cast<uint16_t>(std::stoul(fields.substr(0, 4), nullptr, 16)), true) + fields.substr(4);
      label += (label.empty() ? "" : ", ") + shown;
    }
    if (assembled->cycles != 0)
      label += "  " + std::to_string(assembled->cycles) + (assembled->cycles == 1 ? " cycle" : " cycles");
    out.push_back({doc.range_of({line.end, line.end}).start, std::move(label)});
  }
  return out;
}

namespace {

// Adds the records of pieces [from, to) to a block.
void count_records(const Analysis& a, uint32_t from, uint32_t to, LabelBlock& block) {
  auto r = std::lower_bound(a.records.begin(), a.records.end(), from,
                            [](const RecordFact& x, uint32_t piece) { return x.piece < piece; });
  for (; r != a.records.end() && r->piece < to; ++r) {
    block.bytes += record_bytes(r->length);
    if (r->length <= 0) continue;
    if (const OperandForm* f = form_of_opcode(first_opcode(*r))) {
      block.cycles += f->cycles;
      ++block.instructions;
    }
  }
}

}  // namespace

std::optional<LabelBlock> range_block(Document& doc, Range range) {
  const Analysis& a = doc.analysis();
  if (!a.clean()) return std::nullopt;
  const std::size_t from = doc.offset_of({range.start.line, 0});
  const std::size_t to = doc.offset_of({range.end.line + 1, 0});
  auto piece_from = [&](std::size_t offset) {
    return static_cast<uint32_t>(std::lower_bound(a.pieces.begin(), a.pieces.end(), offset,
                                                  [](const Span& p, std::size_t off) { return p.begin < off; }) -
                                 a.pieces.begin());
  };
  LabelBlock block;
  block.label = range;
  count_records(a, piece_from(from), piece_from(to), block);
  return block;
}

std::vector<LabelBlock> label_blocks(Document& doc) {
  std::vector<LabelBlock> out;
  const Analysis& a = doc.analysis();
  if (!a.clean()) return out;
  std::vector<std::pair<uint32_t, const Name*>> labels;  // by the piece of the definition
  for (const Name& n : a.names) {
    if (n.equ || n.kind != NameKind::kLabel || n.definition < 0) continue;
    labels.emplace_back(n.sites[static_cast<std::size_t>(n.definition)].piece, &n);
  }
  std::sort(labels.begin(), labels.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Name& n = *labels[i].second;
    LabelBlock block{n.name, doc.range_of(n.sites[static_cast<std::size_t>(n.definition)].span)};
    const uint32_t end = i + 1 < labels.size() ? labels[i + 1].first : UINT32_MAX;
    count_records(a, labels[i].first, end, block);
    out.push_back(std::move(block));
  }
  return out;
}

namespace {

// What the diagnostics at the offset mean and how to mend them (the
// table of lang/explanations.h, with the statement's operand forms), in
// Markdown; empty when there are none.
std::string explained(Document& doc, std::size_t offset, Range* range) {
  std::string md;
  for (const Diagnostic& d : diagnostics(doc)) {
    if (offset < d.span.begin || offset > d.span.end) continue;
    const Analysis& a = doc.analysis();
    std::string mnemonic;
    std::string_view line, statement;
    if (d.piece >= 0 && static_cast<std::size_t>(d.piece) < a.statements.size()) {
      const Span m = statement_mnemonic(a, static_cast<uint32_t>(d.piece));
      mnemonic = lower(std::string_view(a.text).substr(m.begin, m.end - m.begin));
      const Span l = a.pieces[static_cast<std::size_t>(d.piece)];
      const Span s = a.statements[static_cast<std::size_t>(d.piece)];
      line = std::string_view(a.text).substr(l.begin, l.end - l.begin);
      statement = std::string_view(a.text).substr(s.begin, s.end - s.begin);
    }
    const std::string text = explain(d.message, mnemonic, line, statement);
    md += "**" + d.message + "**";
    if (!text.empty()) {
      md += ": ";
      // The forms, one a line in the text, as a list.
      std::size_t at = 0;
      while (at <= text.size()) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.starts_with("  "))
          md += cat({"\n- `", line.substr(2), "`"});
        else
          md += cat({at == 0 ? "" : "\n", line});
        at = end + 1;
      }
    }
    md += "\n\n";
    if (range) *range = d.range;
  }
  return md;
}

std::optional<Hover> plain_hover(Document& doc, std::size_t offset) {
  const Analysis& a = doc.analysis();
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
      std::string md = "**" + std::string(text) + "**: number, " + std::to_string(value) + " = `" +
                       LibraryFormat().hex_literal(value) + "` = `" + bits + "b`";
      const uint64_t written = written_value(w);
      if (written > 0xFFFF)
        md += "\n\nThe value written, " + (written >> 32 ? std::string("4294967296 or more") : std::to_string(written)) +
              ", does not fit in 16 bits: kasm51 keeps it modulo 65536, as " + std::to_string(value) + ".";
      return Hover{md, range};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Hover> hover_at(Document& doc, Position position) {
  const std::size_t offset = doc.offset_of(position);
  Range range;
  const std::string errors = explained(doc, offset, &range);
  std::optional<Hover> h = plain_hover(doc, offset);
  if (errors.empty()) return h;
  if (!h) return Hover{errors.substr(0, errors.size() - 2), range};
  h->markdown = errors + "---\n\n" + h->markdown;
  return h;
}

}  // namespace kasm51::lang
