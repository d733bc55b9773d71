// kasm51: the command line's program (command_line.h).
#include "command_line.h"

int main(int argc, char** argv) { return kasm51::kasm51_main(argc, argv); }
