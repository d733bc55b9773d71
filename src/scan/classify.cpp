// classify_token over the keyword table and the operand-form rules.
#include "scan/classify.h"

#include "scan/scanner.h"

namespace kasm51 {

void classify_token(AsmState& s) {
  const std::string& t = s.token_buf;
  s.class_char = cls::kOther;
  for (const Keyword& k : kKeywords) {
    if (str_equal(t, k.text)) {
      s.class_char = k.class_char;
      return;
    }
  }
  if (t.size() == 2 && t[0] == 'r' && t[1] >= '0' && t[1] <= '7') {
    s.class_char = cls::kRegister;
  } else if (!t.empty() && t[0] == '@') {
    s.class_char = cls::kIndirect;
  } else if (!t.empty() && t[0] == '#') {
    s.class_char = cls::kImmediate;
  }
}

}  // namespace kasm51
