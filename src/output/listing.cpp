// Placeholder until the listing lands.
#include "output/listing.h"

namespace kasm51 {

void list_record(AsmState& s) { (void)s; }
void list_prefix(AsmState& s) { (void)s; }
void write_report(AsmState& s, const std::vector<std::string>& args) {
  (void)s;
  (void)args;
}

}  // namespace kasm51
