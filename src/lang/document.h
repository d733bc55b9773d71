// A document as an editor holds it: its text, edited in place, and the
// assembly of that text, made when a question needs it. Keeps the last
// assembly without errors too, for what only a clean run produces (the
// bytes of each line).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/analysis.h"
#include "lang/text_lines.h"

namespace kasm51::lang {

// One change of a document's text: a range replaced, or the whole text.
struct Change {
  std::optional<Range> range;  // none: the whole text
  std::string_view text;
  // The characters of the text its set lacks, by their offset in it.
  std::span<const Unencodable> lost = {};
};

class Document {
 public:
  // The text in the bytes of its character set (lang/charsets.h), with the
  // characters that set lacks (to_charset's lost).
  explicit Document(std::string text = {}, Encoding encoding = Encoding::kUtf16, Charset charset = Charset::kUtf8,
                    std::vector<Unencodable> lost = {});
  // The line index looks into the text, so a copy or a move indexes its
  // own text.
  Document(const Document& other);
  Document(Document&& other);
  Document& operator=(const Document& other);
  Document& operator=(Document&& other);

  const std::string& text() const { return text_; }
  // The characters of the editor's text the set lacks, by their offset in
  // text(), kept in step with the edits.
  const std::vector<Unencodable>& unencodable() const { return lost_; }
  Encoding encoding() const { return encoding_; }
  void set_encoding(Encoding e) { encoding_ = e; }
  Charset charset() const { return lines_.charset(); }

  // Puts bytes in front of the text that the editor does not hold (the
  // byte-order mark of the file, which the editor keeps apart): they are
  // assembled, but no position of the editor counts them.
  void set_hidden_prefix(std::string_view bytes);
  std::string_view hidden_prefix() const { return std::string_view(text_).substr(0, lines_.hidden()); }

  // Replaces the whole text.
  void set_text(std::string text);
  // Replaces the text of a range (positions clamped as LineIndex does; an
  // end before the start is taken as the start).
  void edit(Range range, std::string_view replacement);
  // The changes one after another, each on the text the one before left,
  // in time that grows with the text once and with each change's own
  // size and distance from the one before.
  void apply(std::span<const Change> changes);

  // The assembly of the current text, made now if the text changed since,
  // with its names placed.
  const Analysis& analysis();
  // The same without the places in the text (pieces, names), which only
  // a document with diagnostics needs.
  const Analysis& assembly();
  bool assembled() const { return !dirty_; }

  // Whether an assembly is kept (the current one or the last clean one).
  bool holds_assembly() const { return current_ || clean_; }
  // Forgets every assembly, the last clean one too, and keeps the text
  // alone: about 7 bytes for each byte of text come down to about 1.3. The
  // next question assembles the text again; the lines of the last text
  // without errors are no longer known.
  void release();

  // The last assembly without errors, its names placed, or null when
  // there was none; with the lines of the text it assembled.
  const Analysis* last_clean();
  const LineIndex& last_clean_lines() const { return clean_lines_; }

  // Positions in the current text.
  const LineIndex& lines() const { return lines_; }
  Range range_of(Span span) const { return lines_.range_of(span, encoding_); }
  std::size_t offset_of(Position p) const { return lines_.offset_of(p, encoding_); }

  // The piece of the current analysis that holds a byte offset, or -1.
  int64_t piece_at(std::size_t offset);

  // The name whose exact site holds the offset (or ends right at it), with
  // that site; null when there is none.
  const Name* name_at(std::size_t offset, const Site** site = nullptr);

 private:
  struct SiteRef {
    uint32_t begin, end, name, site;
  };

  std::string text_;
  std::vector<Unencodable> lost_;
  Encoding encoding_;
  LineIndex lines_;
  bool dirty_ = true;
  std::shared_ptr<Analysis> current_;
  std::shared_ptr<Analysis> clean_;
  LineIndex clean_lines_;
  std::vector<SiteRef> sites_;  // exact sites of the current analysis, by begin
};

}  // namespace kasm51::lang
