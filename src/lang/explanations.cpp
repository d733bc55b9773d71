// The table of explanations and explain().
#include "lang/explanations.h"

#include <algorithm>

#include "isa/instructions.h"
#include "lang/words.h"

namespace kasm51::lang {

namespace {

constexpr Explanation kExplanations[] = {
    {"invalid identification",
     "A name is not written as a name: a label or DATA name must begin with a letter and hold "
     "only letters, digits and '_' (only the first 8 characters of a label count); a colon needs "
     "a label in front of it; a value must be a number or a name, so '(5)', '_x' or a quoted "
     "character outside DB is none ('x' is a byte only as an item of DB, and one character only).",
     "Begin the name with a letter and use only letters, digits and '_'. A hexadecimal number "
     "begins with a digit: write 0FFh, not FFh. Write a character's code as a number (mov a,#78h)."},
    {"invalid data",
     "DS takes one operand, the number of bytes to reserve; this DS has more than one.",
     "Write one count (DS 10). To store bytes, use DB."},
    {"undefind identification",
     "A name is not defined. (kasm51 reports the names used but never defined at the end of "
     "pass 1, as \"undefined identification : NAME\".)",
     "Define the name as a label, with DATA or with EQU, or correct its spelling."},
    {"identification defind repeated",
     "A label or DATA name is defined a second time. Only the first 8 characters of a label "
     "count, so two long labels that begin with the same 8 characters are one name.",
     "Rename one of the two definitions so that their first 8 characters differ."},
    {"bad operation",
     "The statement is not one kasm51 knows: an unknown mnemonic or directive, a wrong number "
     "of operands, an empty line or a label alone on its line. A line is read in pieces of 119 "
     "characters: from column 120 on, the rest of a long line is read as a line of its own, "
     "which is usually not a statement.",
     "Check the mnemonic and its operands. Put a label on the line of the statement it marks; "
     "empty lines must be comment lines (';'). Keep lines, comments included, within 119 "
     "characters, or move a long comment onto a line of its own."},
    {"bad operand",
     "An operand is not one of the forms this instruction takes, a digit does not belong to the "
     "number's base, or there are more operands than the form has. EQU replaces whole fields "
     "only: in '@x' or '#x' a name x defined by EQU is not replaced.",
     "Write one of the instruction's operand forms. For EQU, make the whole operand the name "
     "(x equ @r0, then mov a,x), or use DATA for a number."},
    {"jump out of page",
     "A value does not fit where it goes: a relative jump (SJMP, JZ, DJNZ, CJNE, JB, ...) "
     "reaches only from 128 bytes before to 127 after the next instruction; AJMP and ACALL "
     "reach only the 2 KB page of the next instruction; and kasm51 gives this same message for "
     "an immediate or a byte that does not fit in 8 bits (#300, DB 300) and for a direct "
     "address over 0FFh.",
     "For a jump out of reach, use LJMP or LCALL, or invert the short branch around an LJMP "
     "(JZ far becomes JNZ skip, LJMP far, skip:). For a value, use one that fits in a byte "
     "(0 to 255, or -128 to -1)."},
    {"bad address",
     "An address operand is missing or not written as one: a jump without its target, a target "
     "followed by more operands, JMP with anything but @A+DPTR, a bit number after the dot that "
     "is not 0 to 7 (P1.9), or a name followed by something other than + or - and a number.",
     "Give the jump one target. Write a bit as register.bit with a bit from 0 to 7. An operand "
     "may be a name plus or minus a number (table+1), nothing more."},
    {"program is too long",
     "The assembler ran out of room for symbols, EQU texts or the lines waiting to be written; "
     "it reads no further in this pass.",
     "Split the program, or assemble it on a machine with more memory."},
    {"undefined identification",
     "A name is used but never defined. Only the first 8 characters of a label count: "
     "'loopcount1:' defines LOOPCOUN, so LOOPCOUNT1 stays undefined. EQU replaces whole fields "
     "only, so a name defined by EQU and used in '#x' or 'x+1' is looked up as a label. A "
     "hexadecimal number must begin with a digit: FFh is a name, 0FFh a number.",
     "Define the name, use the label's first 8 characters, write hexadecimal numbers with a "
     "leading 0, or define the value with DATA instead of EQU."},
    {"BAD ORG",
     "ORG sets the location counter below an address the program has already reached; the run "
     "ends after this pass.",
     "Put the ORG statements in rising order of their addresses, or leave room with DS."},
    {"no END statement",
     "The program has no END statement. kasm51 reads on to the end of the file and reports no "
     "error, so this is only a warning; an END says where the program ends, and nothing after "
     "it is read.",
     "Write END as the program's last statement."},
    {"command error",
     "kasm51 takes two or three arguments: the source file, the listing file and, optionally, "
     "the object file.",
     "Run kasm51 SOURCE LISTING [OBJECT]."},
};

// The bad operations of a shape of their own.
struct ShapeExplanation {
  Shape shape;
  std::string_view plain;
  std::string_view mend;
};
constexpr ShapeExplanation kShapes[] = {
    {Shape::kEmptyLine,
     "An empty line is an error in this dialect: kasm51 reads every line as a statement, and an "
     "empty one is no statement it knows (\"bad operation\").",
     "Write a comment line, starting with ; in the first column, or delete the line."},
    {Shape::kIndentedComment,
     "A comment line must start with ; in its first column: in this dialect a line that holds "
     "blanks and then a comment has an empty statement, which is an error.",
     "Move the ; to the first column, or put the comment behind a statement."},
    {Shape::kLoneLabel,
     "A label alone on its line is an error in this dialect: a label stands on the line of the "
     "statement it marks.",
     "Join it to the next statement (loop: mov a,r0), or put a NOP behind it."},
};

// The messages about a statement's operands, which the forms help with.
constexpr std::string_view kAboutOperands[] = {"invalid identification", "invalid data", "bad operation",
                                               "bad operand", "jump out of page", "bad address"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The message without the line prefix the run writes before it ("  12:  ").
std::string_view without_line_prefix(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos || !is_digit(text[i])) return text;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i >= text.size() || text[i] != ':') return text;
  ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

}  // namespace

std::span<const Explanation> explanations() { return kExplanations; }

const Explanation* find_explanation(std::string_view message) {
  message = without_line_prefix(message);
  if (message.starts_with("undefined identification :")) message = "undefined identification";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
  for (const Explanation& e : kExplanations)
    if (e.message == message) return &e;
  return nullptr;
}

Shape shape_of(std::string_view line, std::string_view statement) {
  const Span s = trim_blanks(statement, {0, static_cast<uint32_t>(statement.size())});
  if (s.begin == s.end) {
    const Span rest = trim_blanks(line, {static_cast<uint32_t>(statement.size()), static_cast<uint32_t>(line.size())});
    if (rest.begin == rest.end) return Shape::kEmptyLine;
    return line[rest.begin] == ';' ? Shape::kIndentedComment : Shape::kOther;
  }
  const std::string_view word = statement.substr(s.begin, s.end - s.begin);
  if (word.size() > 1 && word.back() == ':' && is_valid_name(word.substr(0, word.size() - 1))) return Shape::kLoneLabel;
  return Shape::kOther;
}

std::string explain(std::string_view message, std::string_view mnemonic, std::string_view line,
                    std::string_view statement) {
  const Explanation* e = find_explanation(message);
  if (e == nullptr) return {};
  std::string_view plain = e->plain;
  std::string_view mend = e->mend;
  if (e->message == "bad operation") {
    const Shape shape = shape_of(line, statement);
    for (const ShapeExplanation& x : kShapes)
      if (x.shape == shape) {
        plain = x.plain;
        mend = x.mend;
      }
  }
  std::string out(plain);
  if (!mend.empty()) {
    out += "\n\nTo mend it: ";
    out += mend;
  }
  const bool about_operands = std::find(std::begin(kAboutOperands), std::end(kAboutOperands), e->message) !=
                              std::end(kAboutOperands);
  const isa::Instruction* ins = mnemonic.empty() ? nullptr : isa::find_instruction(mnemonic);
  if (about_operands && ins != nullptr) {
    if (ins->directive) {
      out += "\n\nIt is written: ";
      out += ins->syntax;
    } else {
      out += "\n\nThe forms of " + upper(ins->mnemonic) + ":";
      for (const isa::OperandForm& f : isa::operand_forms(ins->mnemonic)) {
        out += "\n  " + upper(f.mnemonic);
        if (!f.operands.empty()) {
          out += ' ';
          out += f.operands;
        }
      }
    }
  }
  return out;
}

}  // namespace kasm51::lang
