// The language server: JSON-RPC messages in, answers and notifications
// out, in the Language Server Protocol 3.17, over the documents' own
// assemblies (src/lang). Holds the open documents and the protocol's
// state (initialized, shut down, exited) and the settings; no input or
// output of its own but the first bytes of a file, asked of the caller.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lang/document.h"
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

  explicit Server(Sink sink, FirstBytes first_bytes = {})
      : sink_(std::move(sink)), first_bytes_(std::move(first_bytes)) {}

  // Handles what the message reader read: a message, or a fault of the
  // stream, which is answered as the protocol prescribes. Diagnostics
  // still pending are published first, unless the message is another
  // change.
  void receive(const ReadResult& read);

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
  json semantic_tokens(const json& params);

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
  lang::Charset charset_ = lang::Charset::kUtf8;
  bool inlay_hints_ = true;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  lang::Encoding encoding_ = lang::Encoding::kUtf16;
  struct Open {
    lang::Document doc;
    int64_t version = 0;
  };
  std::map<std::string, Open> documents_;
  std::set<std::string> pending_;
};

}  // namespace kasm51::lsp
