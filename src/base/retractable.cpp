// retractable(): which outputs can take their last bytes back.
#include "base/retractable.h"

namespace kasm51 {

Retractable* retractable(std::ostream* out) {
  auto* r = dynamic_cast<Retractable*>(out);
  return r && r->can_retract() ? r : nullptr;
}

}  // namespace kasm51
