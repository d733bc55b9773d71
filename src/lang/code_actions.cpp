// code_actions: the fixes, each tried on a copy of the text first.
#include "lang/code_actions.h"

#include <algorithm>
#include <set>

#include "base/diagnostics.h"
#include "lang/explanations.h"
#include "lang/words.h"

namespace kasm51::lang {

namespace {

constexpr std::string_view kUndefined = "undefined identification : ";
constexpr std::size_t kLabelCounts = 8;  // characters of a label that count
constexpr std::size_t kLongestLine = kReadLength - 1;  // characters of a line read at once, its line end apart

struct ByteEdit {
  Span span;
  std::string text;
};

std::string_view text_of(std::string_view text, Span s) { return text.substr(s.begin, s.end - s.begin); }

std::string applied(std::string_view text, std::vector<ByteEdit> edits) {
  std::sort(edits.begin(), edits.end(), [](const ByteEdit& x, const ByteEdit& y) { return x.span.begin < y.span.begin; });
  std::string out;
  std::size_t at = 0;
  for (const ByteEdit& e : edits) {
    if (e.span.begin < at) return std::string(text);  // overlapping: no change
    out.append(text.substr(at, e.span.begin - at));
    out += e.text;
    at = e.span.end;
  }
  out.append(text.substr(at));
  return out;
}

// Every message the run gave, as the console shows them.
std::multiset<std::string> messages(const Analysis& a) {
  std::multiset<std::string> out;
  for (const ErrorFact& e : a.errors) out.emplace(error_message(e.code));
  for (uint32_t id : a.undefined) out.insert(std::string(kUndefined) + upper(a.names[id].name));
  if (a.bad_org_piece >= 0) out.emplace("BAD ORG");
  return out;
}

// True when the edits remove the diagnostic's error and leave every other
// message of the run as it was.
bool mends(const Analysis& a, const Diagnostic& d, const std::vector<ByteEdit>& edits) {
  std::multiset<std::string> want = messages(a);
  auto it = want.find(d.message);
  if (it == want.end()) return false;
  want.erase(it);
  return messages(analyze(applied(a.text, edits))) == want;
}

// Whether two names differ by one letter: one changed, added or left out,
// or two neighbours swapped (cuont for count).
bool one_letter_apart(std::string_view x, std::string_view y) {
  if (x.size() > y.size()) std::swap(x, y);
  if (y.size() - x.size() > 1 || x == y) return false;
  std::size_t i = 0;
  while (i < x.size() && x[i] == y[i]) ++i;
  if (x.size() == y.size()) {
    const bool swapped = i + 1 < x.size() && x[i] == y[i + 1] && x[i + 1] == y[i] && x.substr(i + 2) == y.substr(i + 2);
    return swapped || x.substr(i + 1) == y.substr(i + 1);
  }
  return x.substr(i) == y.substr(i + 1);
}

// How the file lays out its statements, for the text a fix writes: what
// indents a statement without a label, what separates a mnemonic from its
// operands, what ends a line.
struct Layout {
  std::string indent = "\t";
  std::string gap = " ";
  std::string_view end_of_line = "\n";
};

Layout layout_of(const Analysis& a, uint32_t piece) {
  Layout l;
  const std::string_view text = a.text;
  const Span p = a.pieces[piece];
  if (p.end < text.size() && text[p.end] == '\r') l.end_of_line = "\r\n";
  // The indent of this statement, else of the first indented one.
  auto indent_of = [&](Span s) {
    uint32_t i = s.begin;
    while (i < s.end && is_blank(text[i])) ++i;
    return i > s.begin && i < s.end && text[i] != ';' ? std::optional<std::string>(text.substr(s.begin, i - s.begin))
                                                        : std::nullopt;
  };
  std::optional<std::string> indent = indent_of(a.statements[piece]);
  for (std::size_t i = 0; !indent && i < a.statements.size() && i < 4096; ++i) indent = indent_of(a.statements[i]);
  if (indent) l.indent = *indent;
  // The gap behind this statement's mnemonic, else a tab in a file indented
  // by tabs.
  const Span m = statement_mnemonic(a, piece);
  const Span s = a.statements[piece];
  uint32_t g = m.end;
  while (g < s.end && is_blank(text[g])) ++g;
  if (m.begin < m.end && g > m.end && g < s.end) l.gap = std::string(text.substr(m.end, g - m.end));
  else if (l.indent.find('\t') != std::string::npos) l.gap.assign(1, '\t');
  return l;
}

struct Fixer {
  Document& doc;
  const Analysis& a;
  std::vector<CodeAction>& out;

  void offer(const Diagnostic& d, std::string title, std::vector<ByteEdit> edits, bool preferred) {
    if (!mends(a, d, edits)) return;
    CodeAction action{std::move(title), d, {}, preferred};
    for (ByteEdit& e : edits) action.edits.push_back({doc.range_of(e.span), std::move(e.text)});
    out.push_back(std::move(action));
  }

  // LJMP or LCALL for a jump out of reach; the inverted short branch
  // around an LJMP for a conditional one.
  void jump(const Diagnostic& d) {
    if (d.piece < 0 || d.code != err::kJumpOutOfPage) return;
    const auto piece = static_cast<uint32_t>(d.piece);
    const Span m = statement_mnemonic(a, piece);
    if (m.begin == m.end) return;
    const std::string written(text_of(a.text, m));
    const std::string mnemonic = lower(written);
    const bool shout = written == upper(written);
    auto as_written = [&](std::string_view word) { return shout ? upper(word) : std::string(word); };
    const Span statement = trim_blanks(a.text, a.statements[piece]);
    const std::string operands(text_of(a.text, trim_blanks(a.text, {m.end, statement.end})));
    const Layout layout = layout_of(a, piece);
    // A target in the same 2 KB page: AJMP first, which takes 2 bytes as
    // SJMP does and so moves nothing behind it.
    const std::size_t before = out.size();
    if (mnemonic == "sjmp")
      offer(d, "Use AJMP: it reaches the 2 KB page, in 2 bytes (nothing moves)", {{m, as_written("ajmp")}}, true);
    const bool short_fix = out.size() > before;
    static constexpr std::pair<std::string_view, std::string_view> kLong[] = {
        {"sjmp", "ljmp"}, {"ajmp", "ljmp"}, {"acall", "lcall"}};
    for (auto [from, to] : kLong)
      if (mnemonic == from)
        offer(d, "Use " + upper(to) + ": it reaches the whole 64 KB", {{m, as_written(to)}}, !short_fix);
    static constexpr std::pair<std::string_view, std::string_view> kInverse[] = {
        {"jz", "jnz"}, {"jnz", "jz"}, {"jc", "jnc"}, {"jnc", "jc"}, {"jb", "jnb"}, {"jnb", "jb"}};
    for (auto [from, to] : kInverse) {
      if (mnemonic != from) continue;
      std::string target = operands, condition;
      unsigned length = 2;  // of the inverted branch
      if (from == "jb" || from == "jnb") {
        // bit,target: a 3-byte instruction.
        const std::size_t comma = operands.rfind(',');
        if (comma == std::string::npos) return;
        const std::string bit(text_of(operands, trim_blanks(operands, {0, static_cast<uint32_t>(comma)})));
        target = text_of(operands, trim_blanks(operands, {static_cast<uint32_t>(comma + 1), static_cast<uint32_t>(operands.size())}));
        condition = bit + ",";
        length = 3;
      }
      // Over an AJMP (2 bytes) when it reaches, else over an LJMP (3).
      const std::size_t first = out.size();
      for (std::string_view jump : {"ajmp", "ljmp"}) {
        if (jump == "ljmp" && out.size() > first) break;
        const unsigned over = length + (jump == "ajmp" ? 2 : 3);
        const std::string text = cat({as_written(to), layout.gap, condition, "$+", std::to_string(over),
                                      layout.end_of_line, layout.indent, as_written(jump), layout.gap, target});
        offer(d, "Branch around an " + upper(jump) + ": " + upper(to) + " over " + upper(jump) + " " + target,
              {{{m.begin, statement.end}, text}}, jump == "ajmp");
      }
    }
  }

  // The uses of an undefined name; the name as written at each.
  std::vector<Span> uses_of(const Name& n) {
    std::vector<Span> spans;
    for (const Site& s : n.sites)
      if (s.exact) spans.push_back(s.span);
    return spans;
  }

  void undefined_name(const Diagnostic& d) {
    if (!std::string_view(d.message).starts_with(kUndefined)) return;
    const std::string name = lower(std::string_view(d.message).substr(kUndefined.size()));
    const Name* n = a.symbol(name);
    if (!n) return;
    const std::vector<Span> uses = uses_of(*n);
    if (uses.empty()) return;
    // A label of more than 8 characters used in full: the 8 that count.
    if (name.size() > kLabelCounts) {
      const Name* cut = a.symbol(std::string_view(name).substr(0, kLabelCounts));
      const bool defined_once =
          cut && cut->kind == NameKind::kLabel && cut->definition >= 0 &&
          std::count_if(cut->sites.begin(), cut->sites.end(), [](const Site& s) { return s.definition; }) == 1 &&
          !a.equ(cut->name);
      if (defined_once) {
        const Site& def = cut->sites[static_cast<std::size_t>(cut->definition)];
        std::vector<ByteEdit> edits;
        const std::string_view written = text_of(a.text, def.span);
        if (written.size() > kLabelCounts) edits.push_back({def.span, std::string(written.substr(0, kLabelCounts))});
        for (Span u : uses) edits.push_back({u, std::string(text_of(a.text, u).substr(0, kLabelCounts))});
        offer(d, "Shorten '" + lower(written) + "' to '" + cut->name + "': only 8 characters of a label count",
              std::move(edits), true);
      }
    }
    // An EQU name written behind '#': EQU replaces whole fields only.
    if (const Name* e = a.equ(name); e && e->definition >= 0) {
      const Site& def = e->sites[static_cast<std::size_t>(e->definition)];
      if (e->text.starts_with('#')) {
        std::vector<ByteEdit> edits;
        for (Span u : uses)
          if (u.begin > 0 && a.text[u.begin - 1] == '#') edits.push_back({{u.begin - 1, u.end}, std::string(text_of(a.text, u))});
        if (!edits.empty())
          offer(d, "Write '" + name + "': its EQU text '" + e->text + "' holds the '#' already", std::move(edits), true);
      } else if (def.exact) {
        // The definition's EQU made DATA, which '#name' takes.
        const Span s = a.statements[def.piece];
        uint32_t at = def.span.end;
        while (at < s.end && is_blank(a.text[at])) ++at;
        const Span word{at, std::min<uint32_t>(at + 3, s.end)};
        const std::string written(text_of(a.text, word));
        if (lower(written) == "equ" && (word.end == s.end || is_blank(a.text[word.end])))
          offer(d, "Define '" + name + "' by DATA: EQU replaces whole fields only, so '#" + name + "' is looked up as a label",
                {{word, written == "EQU" ? "DATA" : "data"}}, true);
      }
    }
    // A defined name a letter away.
    int offered = 0;
    for (const Name& m : a.names) {
      if (offered == 3) break;
      if (m.equ || (m.kind != NameKind::kLabel && m.kind != NameKind::kData) || m.definition < 0) continue;
      if (!one_letter_apart(name, m.name)) continue;
      const Site& def = m.sites[static_cast<std::size_t>(m.definition)];
      const std::string written(text_of(a.text, def.span).substr(0, m.name.size()));
      std::vector<ByteEdit> edits;
      for (Span u : uses) edits.push_back({u, written});
      const std::size_t before = out.size();
      offer(d, "Change '" + name + "' to '" + m.name + "'", std::move(edits), false);
      offered += out.size() > before ? 1 : 0;
    }
  }

  // A bad operation of a shape of its own (explanations.h): an empty line
  // made a comment line, the blanks before a comment taken away, a label
  // alone on its line joined to the next statement, the gap between them
  // the next statement's own indent (or the file's).
  void shape(const Diagnostic& d) {
    if (d.piece < 0 || d.code != err::kBadOperation || static_cast<std::size_t>(d.piece) >= a.pieces.size()) return;
    const auto piece = static_cast<uint32_t>(d.piece);
    const Span line = a.pieces[piece];
    const Span statement = a.statements[piece];
    switch (shape_of(text_of(a.text, line), text_of(a.text, statement))) {
      case Shape::kEmptyLine:
        offer(d, "Make the empty line a comment line: kasm51 takes no empty line", {{line, ";"}}, true);
        break;
      case Shape::kIndentedComment:
        offer(d, "Move the ; to the first column", {{{line.begin, trim_blanks(a.text, {statement.end, line.end}).begin}, ""}}, true);
        break;
      case Shape::kLoneLabel: {
        if (statement.end != line.end || piece + 1 >= a.pieces.size()) break;
        // Up to the next statement's first character; its indent stays.
        const Span label = trim_blanks(a.text, statement);
        const Span next = a.pieces[piece + 1];
        uint32_t at = next.begin;
        while (at < next.end && is_blank(a.text[at])) ++at;
        if (at == next.end || a.text[at] == ';') break;
        const std::string gap = at > next.begin ? std::string(text_of(a.text, {next.begin, at})) : layout_of(a, piece).indent;
        offer(d, "Join the label to the next statement: a label stands in front of a statement",
              {{{label.end, at}, gap}}, true);
        break;
      }
      case Shape::kOther: break;
    }
  }

  // A line that its comment makes longer than one read: the comment on
  // lines of its own above the statement.
  void long_line(const Diagnostic& d) {
    if (d.piece < 0 || static_cast<std::size_t>(d.piece) >= a.pieces.size()) return;
    const Span piece = a.pieces[static_cast<std::size_t>(d.piece)];
    const LineIndex& lines = doc.lines();
    const uint32_t l = lines.position_of(piece.begin, Encoding::kUtf8).line;
    const Span line = lines.line(l);
    if (piece.begin == line.begin) return;  // the first piece of its line
    const std::string_view text = text_of(a.text, line);
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return;
    const Span statement = trim_blanks(a.text, {line.begin, static_cast<uint32_t>(line.begin + semicolon)});
    if (statement.end - line.begin > kLongestLine) return;
    const bool crlf = line.end < a.text.size() && a.text[line.end] == '\r';
    const std::string_view end_of_line = crlf ? "\r\n" : "\n";
    std::string comment;
    std::string_view rest = text.substr(semicolon);
    bool first = true;
    while (!rest.empty()) {
      const std::size_t room = first ? kLongestLine : kLongestLine - 1;
      std::size_t take = std::min(room, rest.size());
      while (take < rest.size() && take > 1 && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80) --take;
      if (!first) comment += ';';
      comment.append(rest.substr(0, take));
      comment += end_of_line;
      rest.remove_prefix(take);
      first = false;
    }
    // The statement as written, behind the comment; none when the line
    // held a comment alone (its last line end is the line's own then).
    if (statement.begin < statement.end)
      comment.append(text_of(a.text, {line.begin, statement.end}));
    else
      comment.erase(comment.size() - end_of_line.size());
    offer(d, "Move the comment onto a line of its own: a line is read in pieces of 119 characters",
          {{line, std::move(comment)}}, true);
  }
};

// A diagnostic on the lines of the range: a fix is found from anywhere on
// the line, as an editor asks with the cursor on it.
bool touches(const Range& d, const Range& r) { return d.start.line <= r.end.line && r.start.line <= d.end.line; }

}  // namespace

std::vector<CodeAction> code_actions(Document& doc, Range range) {
  std::vector<CodeAction> out;
  const std::vector<Diagnostic> all = diagnostics(doc);
  const Analysis& a = doc.analysis();
  Fixer fixer{doc, a, out};
  for (const Diagnostic& d : all) {
    if (d.severity != Severity::kError || !touches(d.range, range)) continue;
    fixer.jump(d);
    fixer.undefined_name(d);
    fixer.long_line(d);
    fixer.shape(d);
  }
  return out;
}

}  // namespace kasm51::lang
