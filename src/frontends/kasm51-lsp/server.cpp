// Server: the protocol's messages mapped onto the documents' questions.
#include "server.h"

#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>

#include "lang/charsets.h"
#include "lang/code_actions.h"
#include "lang/completion.h"
#include "lang/diagnostics.h"
#include "lang/hover.h"
#include "lang/navigation.h"
#include "lang/semantic_tokens.h"

#ifndef KASM51_VERSION
#define KASM51_VERSION "unknown"
#endif

namespace kasm51::lsp {

namespace {

using json = nlohmann::json;

// The semantic token types, in the order of lang::TokenKind.
const json kTokenTypes = [] {
  json types = json::array();
  for (const char* name : lang::kTokenKindNames) types.push_back(name);
  return types;
}();

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// The body with every byte that is not part of well-formed UTF-8 read as
// the Latin-1 character of that value (an editor that keeps a file's bad
// bytes sends them raw): the document stays open, each such byte one
// character, as the editor counts it. Unchanged when it is well formed.
std::string lenient_utf8(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size()) {
    std::size_t n = utf8_sequence(body, i);
    if (n == 0) break;
    i += n;
  }
  if (i == body.size()) return std::string(body);
  std::string out(body.substr(0, i));
  while (i < body.size()) {
    if (std::size_t n = utf8_sequence(body, i)) {
      out.append(body.substr(i, n));
      i += n;
    } else {
      const auto c = static_cast<unsigned char>(body[i++]);
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Params that do not have the shape the method needs.
struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An id as the protocol allows it: an integer or a string.
bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

const json& member(const json& object, const char* name) {
  if (!object.is_object()) throw BadParams("params must be an object");
  auto it = object.find(name);
  if (it == object.end()) throw BadParams(std::string("missing '") + name + "'");
  return *it;
}

uint32_t unsigned_of(const json& value, const char* what) {
  if (!value.is_number_unsigned()) throw BadParams(std::string("'") + what + "' must be an unsigned integer");
  auto n = value.get<uint64_t>();
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

const std::string& string_of(const json& value, const char* what) {
  if (!value.is_string()) throw BadParams(std::string("'") + what + "' must be a string");
  return value.get_ref<const std::string&>();
}

lang::Position position_of(const json& value) {
  return {unsigned_of(member(value, "line"), "line"), unsigned_of(member(value, "character"), "character")};
}

lang::Range range_of(const json& value) {
  return {position_of(member(value, "start")), position_of(member(value, "end"))};
}

json to_json(const lang::Position& p) { return {{"line", p.line}, {"character", p.character}}; }

json to_json(const lang::Range& r) { return {{"start", to_json(r.start)}, {"end", to_json(r.end)}}; }

int completion_kind(lang::CompletionKind kind) {
  switch (kind) {
    case lang::CompletionKind::kMnemonic:
    case lang::CompletionKind::kDirective: return 14;  // Keyword
    case lang::CompletionKind::kBuiltin: return 21;    // Constant
    case lang::CompletionKind::kLabel: return 3;       // Function
    case lang::CompletionKind::kData: return 6;        // Variable
    case lang::CompletionKind::kEqu: return 12;        // Value
    case lang::CompletionKind::kKeyword: return 14;    // Keyword
  }
  return 1;
}

int symbol_kind(lang::NameKind kind) {
  switch (kind) {
    case lang::NameKind::kLabel: return 12;  // Function
    case lang::NameKind::kData: return 13;   // Variable
    case lang::NameKind::kEqu: return 14;    // Constant
    case lang::NameKind::kUndefined: break;
  }
  return 13;
}

}  // namespace

void Server::send(const json& message) {
  // A text cut inside a character (a line read in pieces) must not stop
  // the answer: such bytes are written as U+FFFD.
  sink_(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::show_message(int type, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"method", "window/showMessage"}, {"params", {{"type", type}, {"message", message}}}});
}

void Server::respond(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::respond_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::receive(const ReadResult& read) {
  switch (read.status) {
    case ReadStatus::kEnd: return;
    case ReadStatus::kBadHeader:
    case ReadStatus::kTooLarge:
      publish_pending();
      // The id of such a message cannot be known.
      respond_error(nullptr, read.status == ReadStatus::kTooLarge ? kInvalidRequest : kParseError, read.problem);
      return;
    case ReadStatus::kMessage: break;
  }
  if (protocol::nesting_depth(read.body, protocol::kMaxDepth) > protocol::kMaxDepth) {
    respond_error(nullptr, kParseError,
                  "the body nests arrays and objects more than " + std::to_string(protocol::kMaxDepth) + " deep");
    return;
  }
  json message = json::parse(lenient_utf8(read.body), nullptr, false);
  if (message.is_discarded()) {
    respond_error(nullptr, kParseError, "the body is not JSON");
    return;
  }
  handle(message);
}

void Server::handle(const json& message) {
  // Changes in a row are assembled once, for the last; anything else
  // sees the diagnostics of the changes before it published first.
  if (!(message.is_object() && message.value("method", json()) == "textDocument/didChange")) publish_pending();
  if (!message.is_object()) {
    respond_error(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  auto id = message.find("id");
  auto method = message.find("method");
  auto version = message.find("jsonrpc");
  const bool has_id = id != message.end();
  const json reply_id = has_id && valid_id(*id) ? *id : json(nullptr);
  if (method == message.end()) {
    // A response to a request of ours (the server sends none): ignored.
    if (has_id && (message.contains("result") || message.contains("error"))) return;
    respond_error(reply_id, kInvalidRequest, "a message without 'method'");
    return;
  }
  const bool well_formed = method->is_string() && version != message.end() && *version == "2.0";
  if (!has_id) {
    if (well_formed) handle_notification(method->get<std::string>(), message.value("params", json::object()));
    return;  // a notification is never answered
  }
  if (!well_formed || !valid_id(*id)) {
    respond_error(reply_id, kInvalidRequest,
                  !valid_id(*id) ? "'id' must be an integer or a string"
                                 : "a request needs \"jsonrpc\": \"2.0\" and a string 'method'");
    return;
  }
  handle_request(*id, method->get<std::string>(), message.value("params", json::object()));
}

void Server::handle_request(const json& id, const std::string& method, const json& params) {
  if (shut_down_) {
    respond_error(id, kInvalidRequest, "the server has been shut down");
    return;
  }
  if (!initialized_ && method != "initialize") {
    respond_error(id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  using Handler = json (Server::*)(const json&);
  static const std::map<std::string, Handler, std::less<>> kRequests = {
      {"textDocument/hover", &Server::hover},
      {"textDocument/definition", &Server::definition},
      {"textDocument/references", &Server::references},
      {"textDocument/documentHighlight", &Server::highlights},
      {"textDocument/documentSymbol", &Server::document_symbols},
      {"textDocument/completion", &Server::completion},
      {"textDocument/signatureHelp", &Server::signature_help},
      {"textDocument/prepareRename", &Server::prepare_rename},
      {"textDocument/rename", &Server::rename},
      {"textDocument/codeAction", &Server::code_actions},
      {"textDocument/inlayHint", &Server::inlay_hints},
      {"textDocument/codeLens", &Server::code_lenses},
      {"textDocument/semanticTokens/full", &Server::semantic_tokens},
      {"textDocument/semanticTokens/range", &Server::semantic_tokens},
  };
  try {
    if (method == "initialize") {
      if (initialized_) {
        respond_error(id, kInvalidRequest, "the server is initialized already");
        return;
      }
      respond(id, initialize(params));
      return;
    }
    if (method == "shutdown") {
      shut_down_ = true;
      respond(id, nullptr);
      return;
    }
    auto it = kRequests.find(method);
    if (it == kRequests.end()) {
      respond_error(id, kMethodNotFound, "no such method: " + method);
      return;
    }
    respond(id, (this->*(it->second))(params));
  } catch (const BadParams& e) {
    respond_error(id, kInvalidParams, e.what());
  } catch (const json::exception& e) {
    respond_error(id, kInvalidParams, e.what());
  } catch (const std::runtime_error& e) {
    respond_error(id, kRequestFailed, e.what());
  } catch (const std::exception& e) {
    respond_error(id, kInternalError, e.what());
  }
}

void Server::configure(const json& options) {
  if (!options.is_object()) return;
  // The settings as a client sends them: on their own, or under "kasm51".
  const json* settings = &options;
  if (auto inner = options.find("kasm51"); inner != options.end() && inner->is_object()) settings = &*inner;
  if (auto e = settings->find("encoding"); e != settings->end() && e->is_string()) {
    std::optional<lang::Charset> c = lang::charset_named(e->get<std::string>());
    if (!c) {
      show_message(2, "kasm51-lsp: unknown encoding '" + e->get<std::string>() + "'; utf-8, latin1 and cp437 are known");
    } else if (*c != charset_) {
      // The open documents in the bytes of the new set, from the text the
      // editor holds.
      for (auto& [uri, open] : documents_) {
        lang::Document& doc = open.doc;
        const std::string prefix(doc.hidden_prefix());
        std::string text = lang::from_charset(std::string_view(doc.text()).substr(prefix.size()), charset_);
        doc = lang::Document(lang::to_charset(text, *c), encoding_, *c);
        if (*c == lang::Charset::kUtf8 && !prefix.empty()) doc.set_hidden_prefix(prefix);
        pending_.insert(uri);
      }
      charset_ = *c;
    }
  }
  if (auto h = settings->find("inlayHints"); h != settings->end() && h->is_boolean()) inlay_hints_ = h->get<bool>();
}

void Server::handle_notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;
  try {
    if (method == "workspace/didChangeConfiguration") {
      if (auto settings = params.find("settings"); settings != params.end()) configure(*settings);
    } else if (method == "textDocument/didSave") {
      std::string uri;
      if (lang::Document* doc = document_of(params, &uri)) {
        check_byte_order_mark(uri, *doc);
        pending_.insert(uri);
      }
    } else if (method == "textDocument/didOpen") {
      did_open(params);
    } else if (method == "textDocument/didChange") {
      did_change(params);
    } else if (method == "textDocument/didClose") {
      did_close(params);
    }
    // Every other notification ($/cancelRequest, initialized, didSave,
    // configuration changes) needs nothing.
  } catch (const std::exception&) {
    // A notification with params of the wrong shape is dropped: the
    // protocol gives no way to answer it.
  }
}

json Server::initialize(const json& params) {
  if (!params.is_object()) throw BadParams("params must be an object");
  // UTF-8 positions when the client offers them, else UTF-16.
  encoding_ = lang::Encoding::kUtf16;
  const json* encodings = nullptr;
  if (auto caps = params.find("capabilities"); caps != params.end() && caps->is_object())
    if (auto general = caps->find("general"); general != caps->end() && general->is_object())
      if (auto e = general->find("positionEncodings"); e != general->end() && e->is_array()) encodings = &*e;
  if (encodings)
    for (const json& e : *encodings)
      if (e == "utf-8") encoding_ = lang::Encoding::kUtf8;
  if (auto options = params.find("initializationOptions"); options != params.end()) configure(*options);
  initialized_ = true;
  return {
      {"capabilities",
       {
           {"positionEncoding", encoding_ == lang::Encoding::kUtf8 ? "utf-8" : "utf-16"},
           {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
           {"hoverProvider", true},
           {"definitionProvider", true},
           {"referencesProvider", true},
           {"documentHighlightProvider", true},
           {"documentSymbolProvider", true},
           {"completionProvider", {{"triggerCharacters", {"@", "#"}}}},
           {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}, {"retriggerCharacters", {","}}}},
           {"renameProvider", {{"prepareProvider", true}}},
           {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source"}}}},
           {"inlayHintProvider", true},
           {"codeLensProvider", {{"resolveProvider", false}}},
           {"semanticTokensProvider",
            {{"legend", {{"tokenTypes", kTokenTypes}, {"tokenModifiers", json::array()}}},
             {"range", true},
             {"full", true}}},
       }},
      {"serverInfo", {{"name", "kasm51-lsp"}, {"version", KASM51_VERSION}}},
  };
}

lang::Document* Server::document_of(const json& params, std::string* uri) {
  const std::string& name = string_of(member(member(params, "textDocument"), "uri"), "uri");
  if (uri) *uri = name;
  auto it = documents_.find(name);
  return it == documents_.end() ? nullptr : &it->second.doc;
}

void Server::did_open(const json& params) {
  const json& item = member(params, "textDocument");
  const std::string& uri = string_of(member(item, "uri"), "uri");
  const std::string& text = string_of(member(item, "text"), "text");
  int64_t version = item.value("version", int64_t{0});
  auto [it, added] =
      documents_.insert_or_assign(uri, Open{lang::Document(lang::to_charset(text, charset_), encoding_, charset_), version});
  check_byte_order_mark(uri, it->second.doc);
  pending_.insert(uri);
}

void Server::did_change(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  if (!doc) return;
  // Every change is read before any is applied: a batch with one that is
  // malformed is applied not at all, and the client is told.
  std::vector<lang::Change> batch;
  std::list<std::string> texts;  // the changes' texts in the document's set
  try {
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw BadParams("'contentChanges' must be an array");
    batch.reserve(changes.size());
    for (const json& change : changes) {
      lang::Change c;
      c.text = string_of(member(change, "text"), "text");
      if (charset_ != lang::Charset::kUtf8) c.text = texts.emplace_back(lang::to_charset(c.text, charset_));
      if (auto range = change.find("range"); range != change.end()) c.range = range_of(*range);
      batch.push_back(c);
    }
  } catch (const std::exception& e) {
    show_message(1, "kasm51-lsp: a change of " + uri + " was malformed (" + e.what() +
                        "), so none of its changes was applied; the server's text may now differ from the "
                        "editor's: close and reopen the file.");
    pending_.insert(uri);  // the diagnostics of the text the server holds
    return;
  }
  doc->apply(batch);
  const json& item = member(params, "textDocument");
  documents_[uri].version = item.value("version", documents_[uri].version);
  pending_.insert(uri);
}

void Server::check_byte_order_mark(const std::string& uri, lang::Document& doc) {
  // An editor keeps a UTF-8 file's byte-order mark apart from the text;
  // kasm51 reads it as characters of the first line.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  const std::string_view text = std::string_view(doc.text()).substr(doc.hidden_prefix().size());
  if (charset_ != lang::Charset::kUtf8 || text.starts_with(kMark)) return;
  const bool marked = first_bytes_ && first_bytes_(uri, kMark.size()) == kMark;
  if (marked != !doc.hidden_prefix().empty()) doc.set_hidden_prefix(marked ? kMark : "");
}

void Server::did_close(const json& params) {
  std::string uri;
  if (!document_of(params, &uri)) return;
  documents_.erase(uri);
  pending_.erase(uri);
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::publish(const std::string& uri, lang::Document& doc) {
  json list = json::array();
  for (const lang::Diagnostic& d : lang::diagnostics(doc)) {
    json item = {{"range", to_json(d.range)},
                 {"severity", static_cast<int>(d.severity)},
                 {"source", "kasm51"},
                 {"message", d.message}};
    if (d.code >= 0) item["code"] = d.code;
    if (!d.related.empty()) {
      json related = json::array();
      for (const lang::Related& r : d.related)
        related.push_back({{"location", {{"uri", uri}, {"range", to_json(r.range)}}}, {"message", r.message}});
      item["relatedInformation"] = std::move(related);
    }
    list.push_back(std::move(item));
  }
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"version", documents_[uri].version}, {"diagnostics", std::move(list)}}}});
}

void Server::publish_pending() {
  for (const std::string& uri : pending_) {
    auto it = documents_.find(uri);
    if (it != documents_.end()) publish(uri, it->second.doc);
  }
  pending_.clear();
}

json Server::hover(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Position p = position_of(member(params, "position"));
  if (!doc) return nullptr;
  std::optional<lang::Hover> h = lang::hover_at(*doc, p);
  if (!h) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", lang::from_charset(h->markdown, doc->charset())}}}, {"range", to_json(h->range)}};
}

json Server::definition(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  lang::Position p = position_of(member(params, "position"));
  if (!doc) return nullptr;
  std::optional<lang::Range> r = lang::definition_at(*doc, p);
  if (!r) return nullptr;
  return {{"uri", uri}, {"range", to_json(*r)}};
}

json Server::references(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  lang::Position p = position_of(member(params, "position"));
  bool declaration = false;
  if (auto c = params.find("context"); c != params.end() && c->is_object())
    declaration = c->value("includeDeclaration", false);
  json out = json::array();
  if (!doc) return out;
  for (const lang::Range& r : lang::references_at(*doc, p, declaration))
    out.push_back({{"uri", uri}, {"range", to_json(r)}});
  return out;
}

json Server::highlights(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Position p = position_of(member(params, "position"));
  json out = json::array();
  if (!doc) return out;
  // 3: a definition (Write), 2: a use (Read).
  for (const lang::Highlight& h : lang::highlights_at(*doc, p))
    out.push_back({{"range", to_json(h.range)}, {"kind", h.definition ? 3 : 2}});
  return out;
}

json Server::document_symbols(const json& params) {
  lang::Document* doc = document_of(params);
  json out = json::array();
  if (!doc) return out;
  for (const lang::DocumentSymbol& s : lang::document_symbols(*doc)) {
    out.push_back({{"name", lang::from_charset(s.name, doc->charset())},
                   {"detail", lang::from_charset(s.detail, doc->charset())},
                   {"kind", symbol_kind(s.kind)},
                   {"range", to_json(s.range)},
                   {"selectionRange", to_json(s.selection)}});
  }
  return out;
}

json Server::completion(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Position p = position_of(member(params, "position"));
  json items = json::array();
  bool incomplete = false;
  if (doc) {
    for (const lang::CompletionItem& item : lang::complete_at(*doc, p, &incomplete))
      items.push_back({{"label", lang::from_charset(item.label, doc->charset())},
                       {"kind", completion_kind(item.kind)},
                       {"detail", lang::from_charset(item.detail, doc->charset())},
                       {"textEdit", {{"range", to_json(doc->range_of(item.replaces))},
                                     {"newText", lang::from_charset(item.label, doc->charset())}}}});
  }
  return {{"isIncomplete", incomplete}, {"items", std::move(items)}};
}

json Server::signature_help(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Position p = position_of(member(params, "position"));
  if (!doc) return nullptr;
  std::optional<lang::SignatureHelp> help = lang::signature_help_at(*doc, p);
  if (!help) return nullptr;
  json signatures = json::array();
  for (const lang::Signature& s : help->signatures) {
    json parameters = json::array();
    for (auto [begin, end] : s.parameters) parameters.push_back({{"label", {begin, end}}});
    signatures.push_back({{"label", s.label}, {"documentation", s.documentation}, {"parameters", parameters}});
  }
  return {{"signatures", std::move(signatures)},
          {"activeSignature", help->active_signature},
          {"activeParameter", help->active_parameter}};
}

json Server::code_actions(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  lang::Range range = range_of(member(params, "range"));
  json out = json::array();
  if (!doc) return out;
  for (const lang::CodeAction& a : lang::code_actions(*doc, range)) {
    json edits = json::array();
    for (const lang::TextEdit& e : a.edits) edits.push_back({{"range", to_json(e.range)}, {"newText", lang::from_charset(e.text, doc->charset())}});
    json diagnostic = {{"range", to_json(a.diagnostic.range)},
                       {"severity", static_cast<int>(a.diagnostic.severity)},
                       {"source", "kasm51"},
                       {"message", a.diagnostic.message}};
    if (a.diagnostic.code >= 0) diagnostic["code"] = a.diagnostic.code;
    out.push_back({{"title", a.title},
                   {"kind", "quickfix"},
                   {"diagnostics", json::array({std::move(diagnostic)})},
                   {"isPreferred", a.preferred},
                   {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
  }
  // A selection of several lines: its cycles, as an action that tells
  // and applies nothing.
  if (range.start.line != range.end.line) {
    if (std::optional<lang::LabelBlock> b = lang::range_block(*doc, range)) {
      std::string title = "Selection: " + std::to_string(b->cycles) +
                          (b->cycles == 1 ? " machine cycle, " : " machine cycles, ") + std::to_string(b->bytes) +
                          (b->bytes == 1 ? " byte" : " bytes") + " in " + std::to_string(b->instructions) +
                          (b->instructions == 1 ? " instruction" : " instructions") + " (each once)";
      out.push_back({{"title", std::move(title)},
                     {"kind", "source"},
                     {"disabled", {{"reason", "a count of the selected lines; nothing to apply"}}}});
    }
  }
  return out;
}

json Server::inlay_hints(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Range range = range_of(member(params, "range"));
  json out = json::array();
  if (!doc || !inlay_hints_) return out;
  for (const lang::InlayHint& h : lang::inlay_hints(*doc, range))
    out.push_back({{"position", to_json(h.position)}, {"label", h.label}, {"paddingLeft", true}});
  return out;
}

json Server::code_lenses(const json& params) {
  lang::Document* doc = document_of(params);
  json out = json::array();
  if (!doc || !inlay_hints_) return out;
  for (const lang::LabelBlock& b : lang::label_blocks(*doc)) {
    std::string title = std::to_string(b.cycles) + (b.cycles == 1 ? " machine cycle, " : " machine cycles, ") +
                        std::to_string(b.bytes) + (b.bytes == 1 ? " byte" : " bytes") + " up to the next label";
    out.push_back({{"range", to_json(b.label)}, {"command", {{"title", std::move(title)}, {"command", ""}}}});
  }
  return out;
}

json Server::semantic_tokens(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Range range{{0, 0}, {std::numeric_limits<uint32_t>::max() - 1, 0}};
  if (auto r = params.find("range"); r != params.end()) range = range_of(*r);
  json data = json::array();
  if (!doc) return {{"data", data}};
  // Each token as its line and start relative to the one before, its
  // length and its type.
  uint32_t line = 0, start = 0;
  for (const lang::SemanticToken& t : lang::semantic_tokens(*doc, range)) {
    const lang::Range r = doc->range_of(t.span);
    data.push_back(r.start.line - line);
    data.push_back(r.start.line == line ? r.start.character - start : r.start.character);
    data.push_back(r.end.character - r.start.character);
    data.push_back(static_cast<int>(t.kind));
    data.push_back(0);
    line = r.start.line;
    start = r.start.character;
  }
  return {{"data", std::move(data)}};
}

json Server::prepare_rename(const json& params) {
  lang::Document* doc = document_of(params);
  lang::Position p = position_of(member(params, "position"));
  if (!doc) return nullptr;
  std::optional<lang::RenameTarget> t = lang::prepare_rename(*doc, p);
  if (!t) return nullptr;
  return {{"range", to_json(t->range)}, {"placeholder", lang::from_charset(t->placeholder, doc->charset())}};
}

json Server::rename(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  lang::Position p = position_of(member(params, "position"));
  const std::string& name = string_of(member(params, "newName"), "newName");
  if (!doc) throw std::runtime_error("the document is not open");
  lang::RenameResult r = lang::rename_at(*doc, p, name);
  if (!r.refusal.empty()) throw std::runtime_error(r.refusal);
  json edits = json::array();
  for (const lang::TextEdit& e : r.edits) edits.push_back({{"range", to_json(e.range)}, {"newText", lang::from_charset(e.text, doc->charset())}});
  return {{"changes", {{uri, std::move(edits)}}}};
}

}  // namespace kasm51::lsp
