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
#include "lang/formatting.h"
#include "lang/hover.h"
#include "lang/navigation.h"
#include "lang/outline.h"
#include "lang/semantic_tokens.h"
#include "lang/words.h"

#ifndef KASM51_VERSION
#define KASM51_VERSION "unknown"
#endif

namespace kasm51::lsp {

namespace {

using json = nlohmann::json;

// The semantic tokens' legend.
const json kTokenLegend = [] {
  json types = json::array(), modifiers = json::array();
  for (const char* name : lang::kTokenTypes) types.push_back(name);
  for (const char* name : lang::kTokenModifiers) modifiers.push_back(name);
  return json{{"tokenTypes", std::move(types)}, {"tokenModifiers", std::move(modifiers)}};
}();

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestFailed = -32803;
constexpr int kRequestCancelled = -32800;

// A long request answers this many lines at a time, looking for its
// cancellation between them.
constexpr uint32_t kLinesAtOnce = 512;

// The request running was cancelled.
struct Cancelled {};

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

// A document's version: an integer of the protocol's range (a 32-bit
// signed integer); a float, even one of integral value, is none.
int64_t version_of(const json& item, int64_t absent) {
  auto it = item.find("version");
  if (it == item.end() || it->is_null()) return absent;
  if (!it->is_number_integer()) throw BadParams("'version' must be an integer");
  if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t{std::numeric_limits<int32_t>::max()}
                               : it->get<int64_t>() < std::numeric_limits<int32_t>::min())
    throw BadParams("'version' is out of the range of an integer");
  return it->get<int64_t>();
}

lang::Position position_of(const json& value) {
  return {unsigned_of(member(value, "line"), "line"), unsigned_of(member(value, "character"), "character")};
}

lang::Range range_of(const json& value) {
  return {position_of(member(value, "start")), position_of(member(value, "end"))};
}

json to_json(const lang::Position& p) { return {{"line", p.line}, {"character", p.character}}; }

json to_json(const lang::Range& r) { return {{"start", to_json(r.start)}, {"end", to_json(r.end)}}; }

// The command of a code lens: the cycles of a label's block told as a
// message; its arguments are the document's URI and the label.
constexpr const char* kShowCycles = "kasm51.showCycles";

std::string block_text(const lang::LabelBlock& b) {
  return std::to_string(b.cycles) + (b.cycles == 1 ? " machine cycle, " : " machine cycles, ") +
         std::to_string(b.bytes) + (b.bytes == 1 ? " byte" : " bytes") + " up to the next label";
}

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
  release_idle();
}

json Server::cancelled_id(const std::string& body) {
  // Only a body that names the method is parsed.
  if (body.find("$/cancelRequest") == std::string::npos) return nullptr;
  json message = json::parse(lenient_utf8(body), nullptr, false);
  if (!message.is_object() || message.contains("id") || message.value("method", json()) != "$/cancelRequest")
    return nullptr;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return nullptr;
  auto id = params->find("id");
  return id != params->end() && valid_id(*id) ? *id : json(nullptr);
}

void Server::arrive(ReadResult read) {
  if (read.status == ReadStatus::kMessage) {
    json id = cancelled_id(read.body);
    if (!id.is_null()) {
      // Of the request running, or maybe of one waiting; any other was
      // answered already.
      if (id == running_ || !waiting_.empty()) cancelled_.push_back(std::move(id));
      return;
    }
  }
  waiting_.push_back(std::move(read));
}

ReadResult Server::next_waiting() {
  ReadResult read = std::move(waiting_.front());
  waiting_.pop_front();
  return read;
}

void Server::check_cancelled() {
  if (interrupt_) interrupt_();
  if (std::find(cancelled_.begin(), cancelled_.end(), running_) != cancelled_.end()) throw Cancelled{};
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
      {"workspace/executeCommand", &Server::execute_command},
      {"textDocument/formatting", &Server::formatting},
      {"textDocument/foldingRange", &Server::folding_ranges},
      {"textDocument/selectionRange", &Server::selection_ranges},
      {"textDocument/diagnostic", &Server::pull_diagnostics},
      {"workspace/symbol", &Server::workspace_symbols},
      {"textDocument/prepareCallHierarchy", &Server::prepare_call_hierarchy},
      {"callHierarchy/incomingCalls", &Server::incoming_calls},
      {"callHierarchy/outgoingCalls", &Server::outgoing_calls},
      {"textDocument/rangeFormatting", &Server::formatting},
  };
  running_ = id;
  struct Done {
    Server& s;
    ~Done() {
      s.cancelled_.erase(std::remove(s.cancelled_.begin(), s.cancelled_.end(), s.running_), s.cancelled_.end());
      if (s.waiting_.empty()) s.cancelled_.clear();
      s.running_ = nullptr;
    }
  } done{*this};
  try {
    if (std::find(cancelled_.begin(), cancelled_.end(), id) != cancelled_.end()) throw Cancelled{};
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
  } catch (const Cancelled&) {
    respond_error(id, kRequestCancelled, "the request was cancelled");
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
        // (A set of one byte a character has no hidden prefix: the
        // offsets of its lost characters are the text's own.)
        std::string text =
            lang::from_charset(std::string_view(doc.text()).substr(prefix.size()), charset_, doc.unencodable());
        std::vector<lang::Unencodable> lost;
        std::string bytes = lang::to_charset(text, *c, &lost);
        doc = lang::Document(std::move(bytes), encoding_, *c, std::move(lost));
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
  // A client that pulls diagnostics gets them only so, not twice.
  pulls_ = false;
  if (auto caps = params.find("capabilities"); caps != params.end() && caps->is_object())
    if (auto td = caps->find("textDocument"); td != caps->end() && td->is_object())
      pulls_ = td->contains("diagnostic");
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
           {"executeCommandProvider", {{"commands", {kShowCycles}}}},
           {"documentFormattingProvider", true},
           {"foldingRangeProvider", true},
           {"selectionRangeProvider", true},
           {"workspaceSymbolProvider", true},
           {"callHierarchyProvider", true},
           {"diagnosticProvider", {{"interFileDependencies", false}, {"workspaceDiagnostics", false}}},
           {"documentRangeFormattingProvider", true},
           {"semanticTokensProvider",
            {{"legend", kTokenLegend},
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
  if (it == documents_.end()) return nullptr;
  it->second.used = ++clock_;
  return &it->second.doc;
}

void Server::release_idle() {
  std::vector<Open*> holding;
  for (auto& [uri, open] : documents_)
    if (open.doc.holds_assembly()) holding.push_back(&open);
  if (holding.size() <= kAssembled) return;
  std::sort(holding.begin(), holding.end(), [](const Open* x, const Open* y) { return x->used > y->used; });
  for (std::size_t i = kAssembled; i < holding.size(); ++i) holding[i]->doc.release();
}

void Server::did_open(const json& params) {
  const json& item = member(params, "textDocument");
  const std::string& uri = string_of(member(item, "uri"), "uri");
  const std::string& text = string_of(member(item, "text"), "text");
  int64_t version;
  try {
    version = version_of(item, 0);
  } catch (const BadParams& e) {
    show_message(1, "kasm51-lsp: " + uri + " was not opened: " + e.what() + ".");
    return;
  }
  std::vector<lang::Unencodable> lost;
  std::string bytes = lang::to_charset(text, charset_, &lost);
  auto [it, added] = documents_.insert_or_assign(
      uri, Open{lang::Document(std::move(bytes), encoding_, charset_, std::move(lost)), version});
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
  std::list<std::vector<lang::Unencodable>> losts;  // and the characters the set lacks
  int64_t version;
  try {
    version = version_of(member(params, "textDocument"), documents_[uri].version);
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw BadParams("'contentChanges' must be an array");
    batch.reserve(changes.size());
    for (const json& change : changes) {
      lang::Change c;
      c.text = string_of(member(change, "text"), "text");
      if (charset_ != lang::Charset::kUtf8) {
        std::vector<lang::Unencodable>& lost = losts.emplace_back();
        c.text = texts.emplace_back(lang::to_charset(c.text, charset_, &lost));
        c.lost = lost;
      }
      if (auto range = change.find("range"); range != change.end()) {
        c.range = range_of(*range);
        const lang::Position b = c.range->start, e = c.range->end;
        if (b.line > e.line || (b.line == e.line && b.character > e.character))
          throw BadParams("a range's start is after its end");
      }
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
  documents_[uri].version = version;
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
  if (pulls_) return;
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::publish(const std::string& uri, lang::Document& doc) {
  documents_[uri].used = ++clock_;
  if (pulls_) return;
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"version", documents_[uri].version}, {"diagnostics", diagnostic_items(uri, doc)}}}});
}

json Server::diagnostic_items(const std::string& uri, lang::Document& doc) {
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
  return list;
}

void Server::publish_pending() {
  for (const std::string& uri : pending_) {
    auto it = documents_.find(uri);
    if (it != documents_.end()) publish(uri, it->second.doc);
  }
  pending_.clear();
  release_idle();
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
  // Nested by routine: a routine's label spans its lines, and every name
  // defined on them is its child.
  const std::vector<lang::Block> outer = lang::routines(*doc);
  std::size_t r = 0;
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t routine = kNone;  // the index in out of the routine the names lie in
  for (const lang::DocumentSymbol& s : lang::document_symbols(*doc)) {
    const uint32_t line = s.selection.start.line;
    while (r < outer.size() && outer[r].last < line) ++r, routine = kNone;
    json item = {{"name", lang::from_charset(s.name, doc->charset())},
                 {"detail", lang::from_charset(s.detail, doc->charset())},
                 {"kind", symbol_kind(s.kind)},
                 {"range", to_json(s.range)},
                 {"selectionRange", to_json(s.selection)}};
    const bool starts = r < outer.size() && outer[r].first == line && s.kind == lang::NameKind::kLabel;
    if (starts) {
      const lang::Range lines = doc->range_of({doc->lines().line(outer[r].first).begin, doc->lines().line(outer[r].last).end});
      item["range"] = to_json(lines);
      item["children"] = json::array();
      out.push_back(std::move(item));
      routine = out.size() - 1;
    } else if (routine != kNone && r < outer.size() && outer[r].first <= line) {
      out[routine]["children"].push_back(std::move(item));
    } else {
      out.push_back(std::move(item));
    }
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
  for_lines(*doc, range, [&](lang::Range lines) {
    for (const lang::InlayHint& h : lang::inlay_hints(*doc, lines))
      out.push_back({{"position", to_json(h.position)}, {"label", h.label}, {"paddingLeft", true}});
  });
  return out;
}

json Server::code_lenses(const json& params) {
  lang::Document* doc = document_of(params);
  json out = json::array();
  if (!doc || !inlay_hints_) return out;
  const std::string& uri = string_of(member(member(params, "textDocument"), "uri"), "uri");
  for (const lang::LabelBlock& b : lang::label_blocks(*doc)) {
    // Run, the lens tells its count in full (Neovim's codelens.run).
    out.push_back({{"range", to_json(b.label)},
                   {"command", {{"title", block_text(b)}, {"command", kShowCycles}, {"arguments", {uri, b.name}}}}});
  }
  return out;
}

json Server::execute_command(const json& params) {
  const std::string& command = string_of(member(params, "command"), "command");
  if (command != kShowCycles) throw BadParams("no such command: " + command);
  const json& arguments = member(params, "arguments");
  if (!arguments.is_array() || arguments.size() != 2) throw BadParams("'arguments' must be a URI and a label");
  const std::string& uri = string_of(arguments[0], "arguments[0]");
  const std::string& name = string_of(arguments[1], "arguments[1]");
  auto it = documents_.find(uri);
  if (it == documents_.end()) throw std::runtime_error("the document is not open");
  lang::Document& doc = it->second.doc;
  for (const lang::LabelBlock& b : lang::label_blocks(doc)) {
    if (b.name != name) continue;
    show_message(3, lang::upper(b.name) + ": " + std::to_string(b.cycles) +
                        (b.cycles == 1 ? " machine cycle" : " machine cycles") + " in " +
                        std::to_string(b.instructions) + (b.instructions == 1 ? " instruction, " : " instructions, ") +
                        std::to_string(b.bytes) + (b.bytes == 1 ? " byte" : " bytes") +
                        " up to the next label (each instruction once)");
    return nullptr;
  }
  throw std::runtime_error("no label " + name + " in the document's last assembly without errors");
}

void Server::for_lines(lang::Document& doc, lang::Range range, const std::function<void(lang::Range)>& answer) {
  doc.analysis();  // assembled once, before the first look for a cancellation
  const auto count = static_cast<uint32_t>(doc.lines().line_count());
  const uint32_t last = std::min(range.end.line, count == 0 ? 0 : count - 1);
  for (uint32_t from = range.start.line; from <= last; from += kLinesAtOnce) {
    check_cancelled();
    const uint32_t to = last - from < kLinesAtOnce ? last : from + kLinesAtOnce - 1;
    answer({{from, 0}, {to, 0}});
  }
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
  for_lines(*doc, range, [&](lang::Range lines) {
    for (const lang::SemanticToken& t : lang::semantic_tokens(*doc, lines)) {
      const lang::Range r = doc->range_of(t.span);
      data.push_back(r.start.line - line);
      data.push_back(r.start.line == line ? r.start.character - start : r.start.character);
      data.push_back(r.end.character - r.start.character);
      const lang::TokenStyle style = lang::kTokenStyles[static_cast<int>(t.kind)];
      data.push_back(style.type);
      data.push_back(style.modifiers);
      line = r.start.line;
      start = r.start.character;
    }
  });
  return {{"data", std::move(data)}};
}

json Server::formatting(const json& params) {
  lang::Document* doc = document_of(params);
  lang::FormatOptions options;
  if (auto o = params.find("options"); o != params.end() && o->is_object()) {
    if (auto t = o->find("tabSize"); t != o->end() && t->is_number_unsigned()) options.tab_size = unsigned_of(*t, "tabSize");
    if (auto s = o->find("insertSpaces"); s != o->end() && s->is_boolean()) options.insert_spaces = s->get<bool>();
  }
  std::optional<lang::Range> range;
  if (auto r = params.find("range"); r != params.end()) range = range_of(*r);
  json out = json::array();
  if (!doc) return out;
  for (const lang::TextEdit& e : lang::format_document(*doc, options, range))
    out.push_back({{"range", to_json(e.range)}, {"newText", lang::from_charset(e.text, doc->charset())}});
  return out;
}

json Server::folding_ranges(const json& params) {
  lang::Document* doc = document_of(params);
  json out = json::array();
  if (!doc) return out;
  for (const lang::Fold& f : lang::folds(*doc)) {
    json item = {{"startLine", f.first}, {"endLine", f.last}};
    if (f.comment) item["kind"] = "comment";
    out.push_back(std::move(item));
  }
  return out;
}

json Server::selection_ranges(const json& params) {
  lang::Document* doc = document_of(params);
  const json& positions = member(params, "positions");
  if (!positions.is_array()) throw BadParams("'positions' must be an array");
  json out = json::array();
  for (const json& p : positions) {
    const lang::Position at = position_of(p);
    std::vector<lang::Range> chain;
    if (doc) chain = lang::selection_chain(*doc, at);
    if (chain.empty()) chain.push_back({at, at});
    json range;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      json inner = {{"range", to_json(*it)}};
      if (!range.is_null()) inner["parent"] = std::move(range);
      range = std::move(inner);
    }
    out.push_back(std::move(range));
  }
  return out;
}

json Server::pull_diagnostics(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  if (!doc) throw std::runtime_error("the document is not open");
  pending_.erase(uri);
  return {{"kind", "full"}, {"items", diagnostic_items(uri, *doc)}};
}

json Server::workspace_symbols(const json& params) {
  const std::string query = lang::lower(string_of(member(params, "query"), "query"));
  json out = json::array();
  constexpr std::size_t kMost = 500;
  for (auto& [uri, open] : documents_) {
    lang::Document& doc = open.doc;
    const std::vector<lang::Block> outer = lang::routines(doc);
    for (const lang::DocumentSymbol& s : lang::document_symbols(doc)) {
      if (lang::lower(s.name).find(query) == std::string::npos) continue;
      if (out.size() == kMost) return out;
      json item = {{"name", lang::from_charset(s.name, doc.charset())},
                   {"kind", symbol_kind(s.kind)},
                   {"location", {{"uri", uri}, {"range", to_json(s.selection)}}}};
      // The routine it lies in.
      for (const lang::Block& b : outer)
        if (b.first <= s.selection.start.line && s.selection.start.line <= b.last && b.first != s.selection.start.line)
          item["containerName"] = lang::upper(b.name);
      out.push_back(std::move(item));
    }
  }
  return out;
}

json Server::call_item(const std::string& uri, lang::Document& doc, const lang::Block& b, const std::string& detail) {
  const lang::Range lines = doc.range_of({doc.lines().line(b.first).begin, doc.lines().line(b.last).end});
  return {{"name", lang::upper(b.name)},
          {"kind", 12},
          {"detail", detail},
          {"uri", uri},
          {"range", to_json(lines)},
          {"selectionRange", to_json(b.label)},
          {"data", {{"name", b.name}}}};
}

json Server::prepare_call_hierarchy(const json& params) {
  std::string uri;
  lang::Document* doc = document_of(params, &uri);
  const lang::Position p = position_of(member(params, "position"));
  if (!doc) return nullptr;
  // The routine or label at the cursor, else the routine the cursor is in.
  const lang::Name* n = doc->name_at(doc->offset_of(p));
  const bool label = n && !n->equ && n->kind == lang::NameKind::kLabel;
  const std::vector<lang::Block> outer = lang::routines(*doc);
  if (label) {
    for (const std::vector<lang::Block>& blocks : {outer, lang::label_lines(*doc)})
      for (const lang::Block& b : blocks)
        if (b.name == n->name) return json::array({call_item(uri, *doc, b, "routine")});
  }
  for (const lang::Block& b : outer)
    if (b.first <= p.line && p.line <= b.last) return json::array({call_item(uri, *doc, b, "routine")});
  return nullptr;
}

json Server::incoming_calls(const json& params) { return hierarchy_calls(params, true); }
json Server::outgoing_calls(const json& params) { return hierarchy_calls(params, false); }

json Server::hierarchy_calls(const json& params, bool incoming) {
  const json& item = member(params, "item");
  const std::string& uri = string_of(member(item, "uri"), "uri");
  const std::string& name = string_of(member(member(item, "data"), "name"), "name");
  json out = json::array();
  auto it = documents_.find(uri);
  if (it == documents_.end()) return out;
  lang::Document& doc = it->second.doc;
  const std::vector<lang::Block> labels = lang::label_lines(doc);
  // The calls grouped by the routine at the other end, jumps apart.
  std::vector<std::pair<std::pair<std::string, bool>, json>> groups;
  for (const lang::Call& c : lang::calls(doc)) {
    if ((incoming ? c.callee : c.caller) != name) continue;
    const std::pair<std::string, bool> key{incoming ? c.caller : c.callee, c.jump};
    if (key.first.empty()) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == key; });
    if (g == groups.end()) {
      auto b = std::find_if(labels.begin(), labels.end(), [&](const lang::Block& x) { return x.name == key.first; });
      if (b == labels.end()) continue;
      const std::string detail = c.jump ? (incoming ? "jumps here (a jump, not a call)" : "jumped to (a jump, not a call)")
                                        : "routine";
      groups.push_back({key, {{incoming ? "from" : "to", call_item(uri, doc, *b, detail)}, {"fromRanges", json::array()}}});
      g = groups.end() - 1;
    }
    g->second["fromRanges"].push_back(to_json(c.site));
  }
  for (auto& g : groups) out.push_back(std::move(g.second));
  return out;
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
