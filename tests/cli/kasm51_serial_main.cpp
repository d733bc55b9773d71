// kasm51 with both passes serial, for the tests that hold the passes in
// pieces to what the serial passes do (tests/cli/pieces_test.sh): kasm51's
// own program (src/frontends/kasm51/command_line.h) but for the options it
// asks for.
#include "frontends/kasm51/command_line.h"

int main(int argc, char** argv) { return kasm51::kasm51_main(argc, argv, kasm51::RunOptions{.serial = true}); }
