// kasm51-hex: binds the command to the real console and file system.
#include <iostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "hex/hex_command.h"

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  int status = kasm51::hex::run_hex_command(std::vector<std::string>(argv + 1, argv + argc),
                                            std::cout, std::cerr);
  std::cout.flush();
  return status;
}
