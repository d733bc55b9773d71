// Document: the text, its edits and its assemblies.
#include "lang/document.h"

#include <algorithm>

namespace kasm51::lang {

Document::Document(std::string text, Encoding encoding, Charset charset, std::vector<Unencodable> lost)
    : text_(std::move(text)), lost_(std::move(lost)), encoding_(encoding) {
  lines_.set_charset(charset);
  lines_.reset(text_);
}

void Document::set_hidden_prefix(std::string_view bytes) {
  for (Unencodable& u : lost_) u.offset = static_cast<uint32_t>(u.offset - lines_.hidden() + bytes.size());
  text_.replace(0, lines_.hidden(), bytes);
  lines_.set_hidden(bytes.size());
  lines_.reset(text_);
  dirty_ = true;
}

Document::Document(const Document& other)
    : text_(other.text_),
      lost_(other.lost_),
      encoding_(other.encoding_),
      lines_(other.lines_.rebased(text_)),
      dirty_(other.dirty_),
      current_(other.current_),
      clean_(other.clean_),
      clean_lines_(other.clean_lines_),
      sites_(other.sites_) {}

Document::Document(Document&& other)
    : text_(std::move(other.text_)),
      lost_(std::move(other.lost_)),
      encoding_(other.encoding_),
      lines_(other.lines_.rebased(text_)),
      dirty_(other.dirty_),
      current_(std::move(other.current_)),
      clean_(std::move(other.clean_)),
      clean_lines_(std::move(other.clean_lines_)),
      sites_(std::move(other.sites_)) {
  other.set_text({});
}

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

Document& Document::operator=(Document&& other) {
  if (this == &other) return *this;
  text_ = std::move(other.text_);
  lost_ = std::move(other.lost_);
  encoding_ = other.encoding_;
  lines_ = other.lines_.rebased(text_);
  dirty_ = other.dirty_;
  current_ = std::move(other.current_);
  clean_ = std::move(other.clean_);
  clean_lines_ = std::move(other.clean_lines_);
  sites_ = std::move(other.sites_);
  other.set_text({});
  return *this;
}

void Document::set_text(std::string text) {
  text_ = std::string(hidden_prefix()) + text;
  lost_.clear();
  lines_.reset(text_);
  dirty_ = true;
}

void Document::edit(Range range, std::string_view replacement) {
  const Change change{range, replacement};
  apply({&change, 1});
}

void Document::apply(std::span<const Change> changes) {
  const std::string prefix(hidden_prefix());
  std::optional<GapText> text;  // made at the first range edit
  for (const Change& c : changes) {
    if (!c.range) {
      text.reset();
      text_ = prefix;
      text_.append(c.text);
      lost_.clear();
      for (Unencodable u : c.lost) lost_.push_back({static_cast<uint32_t>(u.offset + prefix.size()), u.character});
      continue;
    }
    if (!text) text.emplace(std::move(text_), charset(), prefix.size());
    std::size_t begin = text->offset_of(c.range->start, encoding_);
    std::size_t end = std::max(begin, text->offset_of(c.range->end, encoding_));
    text->replace(begin, end, c.text);
    if (!lost_.empty() || !c.lost.empty()) {
      // Those replaced go, those behind move with the text, the new ones
      // come in at their place.
      auto from = std::lower_bound(lost_.begin(), lost_.end(), begin,
                                   [](const Unencodable& u, std::size_t off) { return u.offset < off; });
      auto to = std::lower_bound(from, lost_.end(), end,
                                 [](const Unencodable& u, std::size_t off) { return u.offset < off; });
      for (auto it = to; it != lost_.end(); ++it)
        it->offset = static_cast<uint32_t>(it->offset - (end - begin) + c.text.size());
      std::vector<Unencodable> added;
      for (Unencodable u : c.lost) added.push_back({static_cast<uint32_t>(begin + u.offset), u.character});
      lost_.insert(lost_.erase(from, to), added.begin(), added.end());
    }
  }
  if (text) text_ = text->take();
  lines_.reset(text_);
  dirty_ = true;
}

void Document::release() {
  current_.reset();
  clean_.reset();
  clean_lines_ = LineIndex();
  sites_ = {};
  dirty_ = true;
  if (text_.capacity() > text_.size() + text_.size() / 8) {
    text_.shrink_to_fit();
    lines_.reset(text_);
  }
}

const Analysis& Document::assembly() {
  if (!dirty_ && current_) return *current_;
  current_ = std::make_shared<Analysis>(analyze(text_));
  dirty_ = false;
  sites_.clear();
  if (current_->clean()) {
    clean_ = current_;
    clean_lines_ = lines_.rebased(clean_->text);
  }
  return *current_;
}

const Analysis& Document::analysis() {
  assembly();
  if (current_->placed) return *current_;
  place_names(*current_);
  for (uint32_t n = 0; n < current_->names.size(); ++n) {
    const std::vector<Site>& sites = current_->names[n].sites;
    for (uint32_t i = 0; i < sites.size(); ++i)
      if (sites[i].exact) sites_.push_back({sites[i].span.begin, sites[i].span.end, n, i});
  }
  std::sort(sites_.begin(), sites_.end(),
            [](const SiteRef& a, const SiteRef& b) { return a.begin < b.begin; });
  return *current_;
}

const Analysis* Document::last_clean() {
  if (clean_) place_names(*clean_);
  return clean_.get();
}

int64_t Document::piece_at(std::size_t offset) {
  const Analysis& a = analysis();
  auto after = std::upper_bound(a.pieces.begin(), a.pieces.end(), offset,
                                [](std::size_t off, const Span& p) { return off < p.begin; });
  if (after == a.pieces.begin()) return -1;
  auto piece = after - a.pieces.begin() - 1;
  // A piece holds the bytes up to the next piece, its line end included;
  // the last one up to where the reading ended.
  std::size_t next = after == a.pieces.end() ? std::size_t{a.read_end} + 1 : after->begin;
  return offset < next ? piece : -1;
}

const Name* Document::name_at(std::size_t offset, const Site** site) {
  const Analysis& a = analysis();
  auto find = [&](std::size_t off) -> const SiteRef* {
    auto after = std::upper_bound(sites_.begin(), sites_.end(), off,
                                  [](std::size_t o, const SiteRef& r) { return o < r.begin; });
    if (after == sites_.begin()) return nullptr;
    const SiteRef& r = *(after - 1);
    return off < r.end ? &r : nullptr;
  };
  const SiteRef* r = find(offset);
  if (!r && offset > 0) r = find(offset - 1);  // the cursor right behind a name
  if (!r) return nullptr;
  const Name& n = a.names[r->name];
  if (site) *site = &n.sites[r->site];
  return &n;
}

}  // namespace kasm51::lang
