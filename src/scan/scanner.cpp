// next_token and next_field.
#include "scan/scanner.h"

namespace kasm51 {

bool next_token(AsmState& s, char delimiter) {
  const Token token = take_token(s, delimiter);
  s.token_buf.assign(token.text);
  return token.at_end;
}

bool next_field(AsmState& s) {
  const Field field = take_field(s);
  s.token_buf.assign(field.text);
  return field.last;
}

}  // namespace kasm51
