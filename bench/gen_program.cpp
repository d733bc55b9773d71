// gen_program: writes a realistic 8051 program of a given size for the
// benchmark, in the dialect of kasm51, as31 or sdas8051.
//
//   gen_program DIALECT BYTES [SEED] > prog.asm
//
// The program is built once as a model (routines of every instruction
// class, loops, calls, jump and data tables, comments) and then written out.
// Instruction lines are the same text in every dialect: lower case,
// decimal numbers, labels of at most 8 characters, no location-counter
// symbol. Only the directives are spelled per dialect:
//
//   kasm51:   org 0 / db / dw / ds / end
//   as31:     .org 0 / .db / .dw / .skip / .end
//   sdas8051: .area CSEG (ABS,CODE) and .org 0 / .db / .dw / .ds / (no end)
//
// Every address is known while the model is built, so every relative
// branch lands within -128..127 bytes of the next instruction and every
// AJMP/ACALL within the 2 KB block of the next instruction, forward or
// backward. BYTES may exceed 64 KB (for kasm51 only): the addresses then
// wrap, and no relative branch or AJMP/ACALL crosses a wrap. The program
// ends exactly BYTES bytes after address 0; for as31 BYTES must be at most
// 65535. The output depends only on the arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A small deterministic generator, the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

enum class Dialect { kKasm51, kAs31, kSdas };

// How an instruction's target is chosen.
enum class Target {
  kNone,
  kRelative,  // within -128..127 of the next instruction
  kBlock,     // AJMP/ACALL: within the 2 KB block of the next instruction
  kAnyLabel,  // LJMP: anywhere
  kRoutine,   // LCALL, DW entries: a routine's first label
  kTable,     // MOV DPTR,#table: a data table's label
};

// One instruction form: its text with placeholders, its size, its target.
// Placeholders: R register 0-7, I 0 or 1 (@Ri), D direct address, N byte,
// B bit, W 16-bit number, T the target label.
struct Form {
  const char* text;
  int size;
  Target target;
  int weight;
};

constexpr Form kForms[] = {
    // Data transfer.
    {"mov\ta,rR", 1, Target::kNone, 30},
    {"mov\trR,a", 1, Target::kNone, 24},
    {"mov\ta,@rI", 1, Target::kNone, 12},
    {"mov\t@rI,a", 1, Target::kNone, 10},
    {"mov\ta,#N", 2, Target::kNone, 30},
    {"mov\trR,#N", 2, Target::kNone, 26},
    {"mov\t@rI,#N", 2, Target::kNone, 6},
    {"mov\ta,D", 2, Target::kNone, 22},
    {"mov\tD,a", 2, Target::kNone, 20},
    {"mov\trR,D", 2, Target::kNone, 8},
    {"mov\tD,rR", 2, Target::kNone, 8},
    {"mov\t@rI,D", 2, Target::kNone, 3},
    {"mov\tD,@rI", 2, Target::kNone, 3},
    {"mov\tD,#N", 3, Target::kNone, 12},
    {"mov\tD,D", 3, Target::kNone, 6},
    {"mov\tdptr,#W", 3, Target::kNone, 3},
    {"mov\tdptr,#T", 3, Target::kTable, 4},
    {"movc\ta,@a+dptr", 1, Target::kNone, 5},
    {"movc\ta,@a+pc", 1, Target::kNone, 2},
    {"movx\ta,@dptr", 1, Target::kNone, 5},
    {"movx\t@dptr,a", 1, Target::kNone, 5},
    {"movx\ta,@rI", 1, Target::kNone, 2},
    {"movx\t@rI,a", 1, Target::kNone, 2},
    {"xch\ta,rR", 1, Target::kNone, 3},
    {"xch\ta,D", 2, Target::kNone, 2},
    {"xchd\ta,@rI", 1, Target::kNone, 1},
    {"push\tD", 2, Target::kNone, 8},
    {"pop\tD", 2, Target::kNone, 8},
    // Arithmetic.
    {"add\ta,rR", 1, Target::kNone, 10},
    {"add\ta,#N", 2, Target::kNone, 10},
    {"addc\ta,D", 2, Target::kNone, 5},
    {"addc\ta,@rI", 1, Target::kNone, 3},
    {"subb\ta,rR", 1, Target::kNone, 5},
    {"subb\ta,#N", 2, Target::kNone, 5},
    {"inc\ta", 1, Target::kNone, 6},
    {"inc\trR", 1, Target::kNone, 12},
    {"inc\t@rI", 1, Target::kNone, 4},
    {"inc\tD", 2, Target::kNone, 6},
    {"inc\tdptr", 1, Target::kNone, 6},
    {"dec\ta", 1, Target::kNone, 4},
    {"dec\trR", 1, Target::kNone, 6},
    {"dec\tD", 2, Target::kNone, 4},
    {"mul\tab", 1, Target::kNone, 2},
    {"div\tab", 1, Target::kNone, 2},
    {"da\ta", 1, Target::kNone, 1},
    // Logic.
    {"anl\ta,#N", 2, Target::kNone, 8},
    {"anl\ta,rR", 1, Target::kNone, 3},
    {"anl\tD,#N", 3, Target::kNone, 3},
    {"orl\ta,D", 2, Target::kNone, 4},
    {"orl\ta,@rI", 1, Target::kNone, 2},
    {"orl\tD,a", 2, Target::kNone, 3},
    {"xrl\ta,#N", 2, Target::kNone, 3},
    {"xrl\tD,#N", 3, Target::kNone, 2},
    {"clr\ta", 1, Target::kNone, 10},
    {"cpl\ta", 1, Target::kNone, 3},
    {"rl\ta", 1, Target::kNone, 3},
    {"rlc\ta", 1, Target::kNone, 4},
    {"rr\ta", 1, Target::kNone, 3},
    {"rrc\ta", 1, Target::kNone, 4},
    {"swap\ta", 1, Target::kNone, 3},
    // Bits.
    {"setb\tc", 1, Target::kNone, 3},
    {"clr\tc", 1, Target::kNone, 6},
    {"cpl\tc", 1, Target::kNone, 1},
    {"setb\tB", 2, Target::kNone, 8},
    {"clr\tB", 2, Target::kNone, 8},
    {"cpl\tB", 2, Target::kNone, 3},
    {"mov\tc,B", 2, Target::kNone, 4},
    {"mov\tB,c", 2, Target::kNone, 4},
    {"anl\tc,B", 2, Target::kNone, 2},
    {"orl\tc,/B", 2, Target::kNone, 2},
    // Branches and calls.
    {"sjmp\tT", 2, Target::kRelative, 6},
    {"jz\tT", 2, Target::kRelative, 6},
    {"jnz\tT", 2, Target::kRelative, 8},
    {"jc\tT", 2, Target::kRelative, 5},
    {"jnc\tT", 2, Target::kRelative, 5},
    {"jb\tB,T", 3, Target::kRelative, 5},
    {"jnb\tB,T", 3, Target::kRelative, 6},
    {"jbc\tB,T", 3, Target::kRelative, 2},
    {"djnz\trR,T", 2, Target::kRelative, 8},
    {"djnz\tD,T", 3, Target::kRelative, 2},
    {"cjne\ta,#N,T", 3, Target::kRelative, 6},
    {"cjne\ta,D,T", 3, Target::kRelative, 2},
    {"cjne\trR,#N,T", 3, Target::kRelative, 3},
    {"cjne\t@rI,#N,T", 3, Target::kRelative, 1},
    {"ajmp\tT", 2, Target::kBlock, 4},
    {"acall\tT", 2, Target::kBlock, 6},
    {"ljmp\tT", 3, Target::kAnyLabel, 5},
    {"lcall\tT", 3, Target::kRoutine, 12},
    {"jmp\t@a+dptr", 1, Target::kNone, 1},
    {"nop", 1, Target::kNone, 2},
};

constexpr const char* kDirectNames[] = {"acc", "b", "psw", "dpl", "dph", "sp", "p1", "p2"};
constexpr const char* kBitRegisters[] = {"p1", "p3", "acc", "psw"};
constexpr const char* kComments[] = {"next byte",     "save state", "count down", "flags",
                                     "table lookup",  "restore",    "loop",       "carry in",
                                     "port output",   "wait"};

// One line of the model.
struct Line {
  enum Kind { kComment, kInstruction, kDataBytes, kDataWords, kReserve } kind = kInstruction;
  std::string text;       // instruction text with T for the target, or comment text
  int size = 0;           // bytes
  uint64_t address = 0;   // unwrapped address of its first byte
  int label = -1;         // index of the label defined on this line, or -1
  Target target = Target::kNone;
  int target_label = -1;  // chosen in the second step
  std::vector<int> values;  // DB bytes or DW values (-1 - k: label k)
  std::string comment;    // trailing comment, may be empty
};

struct Label {
  uint64_t address;
  bool routine;
  bool table;
};

class Model {
 public:
  Model(uint64_t bytes, uint64_t seed) : bytes_(bytes), random_(seed) {}

  void build() {
    while (address_ < bytes_) {
      if (random_.chance(22) && bytes_ - address_ > 64) {
        data_table();
      } else {
        routine();
      }
    }
    choose_targets();
  }

  std::vector<Line> lines;
  std::vector<Label> labels;

 private:
  uint64_t room() const { return bytes_ - address_; }

  int new_label(bool routine, bool table) {
    labels.push_back({address_, routine, table});
    return static_cast<int>(labels.size()) - 1;
  }

  void comment_line(std::string text) {
    Line l;
    l.kind = Line::kComment;
    l.text = std::move(text);
    lines.push_back(std::move(l));
  }

  void routine() {
    if (random_.chance(35)) comment_line("routine " + std::to_string(labels.size()));
    int body = 4 + random_.below(9);
    for (int i = 0; i < body && room() > 0; ++i) {
      bool first = i == 0;
      instruction(first ? new_label(true, false) : random_.chance(13) ? new_label(false, false) : -1);
    }
    if (room() > 0) end_of_routine();
  }

  void end_of_routine() {
    Line l;
    l.kind = Line::kInstruction;
    l.address = address_;
    int pick = random_.below(10);
    if (pick < 6 || room() < 2) {
      l.text = random_.chance(90) ? "ret" : "reti";
      l.size = 1;
    } else if (pick < 8) {
      l.text = "sjmp\tT";
      l.size = 2;
      l.target = Target::kRelative;
    } else {
      l.text = room() >= 3 ? "ljmp\tT" : "ajmp\tT";
      l.size = room() >= 3 ? 3 : 2;
      l.target = room() >= 3 ? Target::kAnyLabel : Target::kBlock;
    }
    push(std::move(l));
  }

  const Form& pick_form() {
    static const int total = [] {
      int t = 0;
      for (const Form& f : kForms) t += f.weight;
      return t;
    }();
    int r = random_.below(total);
    for (const Form& f : kForms) {
      if (r < f.weight) return f;
      r -= f.weight;
    }
    return kForms[0];
  }

  // An AJMP/ACALL whose next address lies in the next 2 KB block cannot
  // reach its own line; such a spot gets another form.
  bool block_safe(int size) const {
    return (address_ >> 11) == ((address_ + static_cast<uint64_t>(size)) >> 11) &&
           (address_ >> 16) == ((address_ + static_cast<uint64_t>(size)) >> 16);
  }

  void instruction(int label) {
    const Form* f = &pick_form();
    while (static_cast<uint64_t>(f->size) > room() ||
           ((f->target == Target::kBlock || f->target == Target::kRelative) && !block_safe(f->size)))
      f = &pick_form();
    Line l;
    l.kind = Line::kInstruction;
    l.address = address_;
    l.label = label;
    l.size = f->size;
    l.target = f->target;
    l.text = fill(f->text);
    if (random_.chance(20)) l.comment = kComments[random_.below(std::size(kComments))];
    push(std::move(l));
  }

  void data_table() {
    comment_line("table " + std::to_string(labels.size()));
    int label = new_label(false, true);
    int rows = 1 + random_.below(6);
    bool words = random_.chance(30);
    for (int r = 0; r < rows && room() > 16; ++r) {
      Line l;
      l.kind = words ? Line::kDataWords : Line::kDataBytes;
      l.address = address_;
      l.label = r == 0 ? label : -1;
      int items = words ? 2 + random_.below(4) : 4 + random_.below(9);
      for (int i = 0; i < items; ++i)
        l.values.push_back(words ? -1 - random_.below(1 << 30) : random_.below(256));
      l.size = static_cast<int>(l.values.size()) * (words ? 2 : 1);
      push(std::move(l));
    }
    if (random_.chance(10) && room() > 8) {
      Line l;
      l.kind = Line::kReserve;
      l.address = address_;
      l.size = 1 + random_.below(8);
      push(std::move(l));
    }
  }

  void push(Line l) {
    address_ += static_cast<uint64_t>(l.size);
    lines.push_back(std::move(l));
  }

  std::string fill(std::string_view form) {
    std::string out;
    for (char c : form) {
      switch (c) {
        case 'R': out += std::to_string(random_.below(8)); break;
        case 'I': out += std::to_string(random_.below(2)); break;
        case 'N': out += std::to_string(random_.below(256)); break;
        case 'W': out += std::to_string(random_.below(65536)); break;
        case 'D':
          out += random_.chance(25) ? std::string(kDirectNames[random_.below(std::size(kDirectNames))])
                                    : std::to_string(32 + random_.below(96));
          break;
        case 'B':
          if (random_.chance(30)) {
            out += std::to_string(random_.below(128));
          } else {
            out += kBitRegisters[random_.below(std::size(kBitRegisters))];
            out += '.';
            out += std::to_string(random_.below(8));
          }
          break;
        default: out += c;
      }
    }
    return out;
  }

  // Picks a label in [lo, hi] of the given kind, or -1.
  int label_in(uint64_t lo, uint64_t hi, bool routines_only, bool tables_only) {
    auto end = labels.begin() + static_cast<std::ptrdiff_t>(searchable_);
    auto first = std::lower_bound(labels.begin(), end, lo,
                                  [](const Label& l, uint64_t a) { return l.address < a; });
    auto last = std::upper_bound(labels.begin(), end, hi,
                                 [](uint64_t a, const Label& l) { return a < l.address; });
    std::vector<int> fit;
    for (auto it = first; it != last; ++it) {
      if ((routines_only && !it->routine) || (tables_only && !it->table)) continue;
      fit.push_back(static_cast<int>(it - labels.begin()));
    }
    if (fit.empty()) return -1;
    return fit[static_cast<std::size_t>(random_.below(static_cast<int>(fit.size())))];
  }

  int any_label(bool routines_only, bool tables_only) {
    for (int tries = 0; tries < 1000; ++tries) {
      int k = random_.below(static_cast<int>(searchable_));
      if ((routines_only && !labels[k].routine) || (tables_only && !labels[k].table)) continue;
      return k;
    }
    return 0;
  }

  // A label on the line itself: every branch can reach its own address.
  // It is added behind the labels that the searches look at.
  int own_label(Line& l) {
    if (l.label < 0) {
      labels.push_back({l.address, false, false});
      l.label = static_cast<int>(labels.size()) - 1;
    }
    return l.label;
  }

  void choose_targets() {
    // Labels were made in address order; the searches use only those.
    searchable_ = labels.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Line& l = lines[i];
      uint64_t next = l.address + static_cast<uint64_t>(l.size);
      uint64_t window = l.address & ~0xFFFFULL;
      switch (l.target) {
        case Target::kNone: break;
        case Target::kRelative: {
          uint64_t lo = next >= 128 ? std::max(next - 128, window) : window;
          uint64_t hi = std::min(next + 127, window + 0xFFFF);
          l.target_label = label_in(lo, hi, false, false);
          break;
        }
        case Target::kBlock: {
          uint64_t block = next & ~0x7FFULL;
          l.target_label = label_in(block, block + 0x7FF, random_.chance(70), false);
          if (l.target_label < 0) l.target_label = label_in(block, block + 0x7FF, false, false);
          break;
        }
        case Target::kAnyLabel: l.target_label = any_label(false, false); break;
        case Target::kRoutine: l.target_label = any_label(true, false); break;
        case Target::kTable: l.target_label = any_label(false, true); break;
      }
      if (l.target != Target::kNone && l.target_label < 0) l.target_label = own_label(l);
      if (l.kind == Line::kDataWords) {
        for (int& v : l.values) v = -1 - any_label(true, false);
      }
    }
  }

  uint64_t bytes_;
  uint64_t address_ = 0;
  std::size_t searchable_ = 0;
  Random random_;
};

std::string label_name(int k) { return "l" + std::to_string(k); }

void write(const Model& m, Dialect d) {
  std::string out;
  out.reserve(m.lines.size() * 24);
  const char* db = d == Dialect::kKasm51 ? "db" : ".db";
  const char* dw = d == Dialect::kKasm51 ? "dw" : ".dw";
  const char* ds = d == Dialect::kKasm51 ? "ds" : d == Dialect::kAs31 ? ".skip" : ".ds";
  out += "; benchmark program: every instruction class, forward and backward references\n";
  if (d == Dialect::kSdas) out += "\t.area\tCSEG (ABS,CODE)\n";
  out += d == Dialect::kKasm51 ? "\torg\t0\n" : "\t.org\t0\n";
  for (const Line& l : m.lines) {
    if (l.kind == Line::kComment) {
      out += "; " + l.text + "\n";
      continue;
    }
    if (l.label >= 0) out += label_name(l.label) + ":";
    out += '\t';
    switch (l.kind) {
      case Line::kInstruction:
        for (char c : l.text) {
          if (c == 'T') out += label_name(l.target_label);
          else out += c;
        }
        break;
      case Line::kDataBytes:
      case Line::kDataWords: {
        out += l.kind == Line::kDataBytes ? db : dw;
        out += '\t';
        for (std::size_t i = 0; i < l.values.size(); ++i) {
          if (i) out += ',';
          int v = l.values[i];
          out += v >= 0 ? std::to_string(v) : label_name(-1 - v);
        }
        break;
      }
      case Line::kReserve:
        out += ds;
        out += '\t' + std::to_string(l.size);
        break;
      case Line::kComment: break;
    }
    if (!l.comment.empty()) out += "\t; " + l.comment;
    out += '\n';
  }
  if (d == Dialect::kKasm51) out += "\tend\n";
  if (d == Dialect::kAs31) out += "\t.end\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: gen_program kasm51|as31|sdas8051 BYTES [SEED]\n");
    return 2;
  }
  std::string_view name = argv[1];
  Dialect d;
  if (name == "kasm51") d = Dialect::kKasm51;
  else if (name == "as31") d = Dialect::kAs31;
  else if (name == "sdas8051") d = Dialect::kSdas;
  else {
    std::fprintf(stderr, "gen_program: unknown dialect '%s'\n", argv[1]);
    return 2;
  }
  uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (bytes == 0 || (d != Dialect::kKasm51 && bytes > 65535)) {
    std::fprintf(stderr, "gen_program: BYTES must be 1..65535 (more only for kasm51)\n");
    return 2;
  }
  Model m(bytes, seed);
  m.build();
  write(m, d);
  return 0;
}
