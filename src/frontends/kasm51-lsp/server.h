// The language server: JSON-RPC messages in, answers and notifications
// out, in the Language Server Protocol 3.17, over the documents' own
// assemblies (src/lang). Holds the open documents and the protocol's
// state (initialized, shut down, exited) and the settings; no input or
// output of its own but the first bytes of a file, asked of the caller.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lang/document.h"
#include "lang/outline.h"
#include "protocol/message_reader.h"

namespace kasm51::lsp {

// The framing shared with the debug adapter (frontends/protocol).
using protocol::ByteSource;
using protocol::MessageReader;
using protocol::ReadResult;
using protocol::ReadStatus;

class Server {
 public:
  // Receives the body of every message the server sends.
  using Sink = std::function<void(const std::string& body)>;

  // Reads the first n bytes of the file a document's URI names, or fewer
  // (none when it cannot be read).
  using FirstBytes = std::function<std::string(const std::string& uri, std::size_t n)>;

  // Called now and then during a long request (semantic tokens, inlay
  // hints of many lines): hands the messages that have arrived meanwhile
  // to arrive(), so that a $/cancelRequest for it is seen.
  using Interrupt = std::function<void()>;

  explicit Server(Sink sink, FirstBytes first_bytes = {}, Interrupt interrupt = {})
      : sink_(std::move(sink)), first_bytes_(std::move(first_bytes)), interrupt_(std::move(interrupt)) {}

  // Handles what the message reader read: a message, or a fault of the
  // stream, which is answered as the protocol prescribes. Diagnostics
  // still pending are published first, unless the message is another
  // change.
  void receive(const ReadResult& read);

  // A message read while a request runs: a $/cancelRequest of that request
  // or of one waiting is noted; every other message waits, and the caller
  // hands it to receive() through next_waiting().
  void arrive(ReadResult read);
  bool has_waiting() const { return !waiting_.empty(); }
  ReadResult next_waiting();

  // Publishes the diagnostics of every document opened or changed since
  // the last call: once per document, for its latest text.
  void publish_pending();
  bool has_pending() const { return !pending_.empty(); }

  bool exited() const { return exited_; }
  // 0 once shutdown was received (then exit, or the end of the input);
  // 1 for exit, or the end of the input, without shutdown.
  int exit_status() const { return shut_down_ ? 0 : 1; }

 private:
  using json = nlohmann::json;

  void handle(const json& message);
  // The body of a $/cancelRequest: the id it cancels, or null.
  static json cancelled_id(const std::string& body);
  // Throws when the request running has been cancelled (after interrupt_).
  void check_cancelled();
  void handle_request(const json& id, const std::string& method, const json& params);
  void handle_notification(const std::string& method, const json& params);

  json initialize(const json& params);
  json hover(const json& params);
  json definition(const json& params);
  json references(const json& params);
  json highlights(const json& params);
  json document_symbols(const json& params);
  json completion(const json& params);
  json signature_help(const json& params);
  json prepare_rename(const json& params);
  json rename(const json& params);
  json code_actions(const json& params);
  json inlay_hints(const json& params);
  json code_lenses(const json& params);
  json execute_command(const json& params);
  json formatting(const json& params);
  json folding_ranges(const json& params);
  json selection_ranges(const json& params);
  json pull_diagnostics(const json& params);
  json workspace_symbols(const json& params);
  json prepare_call_hierarchy(const json& params);
  json incoming_calls(const json& params);
  json outgoing_calls(const json& params);
  json hierarchy_calls(const json& params, bool incoming);
  json call_item(const std::string& uri, lang::Document& doc, const lang::Block& b, const std::string& detail);
  // The diagnostics of a document as the protocol writes them.
  json diagnostic_items(const std::string& uri, lang::Document& doc);
  json semantic_tokens(const json& params);
  // Answers the lines of a range kLinesAtOnce at a time, and stops when
  // the request is cancelled meanwhile.
  void for_lines(lang::Document& doc, lang::Range range, const std::function<void(lang::Range)>& answer);

  void configure(const json& settings);
  void check_byte_order_mark(const std::string& uri, lang::Document& doc);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);

  // The open document a request's params name, or null.
  lang::Document* document_of(const json& params, std::string* uri = nullptr);

  void send(const json& message);
  void respond(const json& id, json result);
  void respond_error(const json& id, int code, const std::string& message);
  // window/showMessage: type 1 error, 2 warning, 3 info.
  void show_message(int type, const std::string& message);
  void publish(const std::string& uri, lang::Document& doc);

  Sink sink_;
  FirstBytes first_bytes_;
  Interrupt interrupt_;
  std::deque<ReadResult> waiting_;  // read during a request, not yet handled
  std::vector<json> cancelled_;    // ids of the running and waiting requests cancelled
  json running_;                   // the id of the request being answered, or null
  lang::Charset charset_ = lang::Charset::kUtf8;
  bool inlay_hints_ = true;
  bool pulls_ = false;  // the client pulls diagnostics (textDocument/diagnostic)
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  lang::Encoding encoding_ = lang::Encoding::kUtf16;
  struct Open {
    lang::Document doc;
    int64_t version = 0;
    uint64_t used = 0;  // when last asked about or assembled (of clock_)
  };
  // The documents most recently used keep their assemblies, for fast
  // answers; every other one keeps only its text (lang::Document::release).
  static constexpr std::size_t kAssembled = 8;
  void release_idle();
  uint64_t clock_ = 0;
  std::map<std::string, Open> documents_;
  std::set<std::string> pending_;
};

}  // namespace kasm51::lsp
