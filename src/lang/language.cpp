// language_words and language_text.
#include "lang/language.h"

#include <algorithm>

#include "isa/instructions.h"
#include "lang/words.h"
#include "operands/symbols.h"

namespace kasm51::lang {

namespace {

// An operand of the instruction table that stands for a register the
// statement names: Rn and @Ri, or a keyword written as it is ("A", "AB",
// "DPTR", "@A+PC"). The other operands (direct, #data, bit, rel, ...)
// stand for values.
void add_operand(std::string_view operand, LanguageWords& w) {
  if (operand == "Rn") {
    for (char n = '0'; n <= '7'; ++n) w.keywords.push_back(std::string("r") + n);
  } else if (operand == "@Ri") {
    w.indirect.insert(w.indirect.end(), {"@r0", "@r1"});
  } else if (operand == "A" || operand == "AB" || operand == "C" || operand == "DPTR") {
    w.keywords.push_back(lower(operand));
  } else if (operand.starts_with('@')) {
    w.indirect.push_back(lower(operand));
  }
}

void sort_unique(std::vector<std::string>& words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

void put_list(std::string& out, std::string_view key, const std::vector<std::string>& words) {
  out += key;
  out += '\t';
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  out += '\n';
}

void put_rule(std::string& out, std::string_view key, std::string_view rule) {
  out.append(key).append("\t").append(rule).append("\n");
}

}  // namespace

LanguageWords language_words() {
  LanguageWords w;
  for (const isa::Instruction& ins : isa::instructions())
    (ins.directive ? w.directives : w.mnemonics).emplace_back(ins.mnemonic);
  for (const isa::OperandForm& f : isa::kForms) {
    std::string_view ops[3];
    const int n = std::min(isa::split_operands(f.operands, ops), 3);
    for (int i = 0; i < n; ++i) add_operand(ops[i], w);
  }
  for (const PredefinedSymbol& p : kPredefinedSymbols) w.names.emplace_back(p.name);
  for (auto* list : {&w.mnemonics, &w.directives, &w.keywords, &w.indirect, &w.names}) sort_unique(*list);
  return w;
}

std::string language_text() {
  const LanguageWords w = language_words();
  std::string out;
  put_list(out, "mnemonics", w.mnemonics);
  put_list(out, "directives", w.directives);
  put_list(out, "keywords", w.keywords);
  put_list(out, "indirect", w.indirect);
  put_list(out, "names", w.names);
  put_rule(out, "number", kNumberRule);
  put_rule(out, "name", kNameRule);
  put_rule(out, "blank", kBlankRule);
  put_rule(out, "character", kCharacterRule);
  put_rule(out, "here", std::string_view(&kHere, 1));
  put_rule(out, "separator", std::string_view(&kSeparator, 1));
  put_rule(out, "immediate", std::string_view(&kImmediate, 1));
  put_rule(out, "sign", kSigns);
  put_rule(out, "comment", std::string_view(&kCommentStart, 1));
  put_rule(out, "label", std::string_view(&kLabelEnd, 1));
  put_rule(out, "labelLength", std::to_string(kLabelLength));
  return out;
}

}  // namespace kasm51::lang
