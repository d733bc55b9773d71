// kasm51-sim: binds the simulator's command to the real console and files.
#include <iostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "tools/sim_command.h"

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  std::ios::sync_with_stdio(false);
  const int status = kasm51::run_sim_command(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                             std::cerr, std::cin);
  std::cout.flush();
  return status;
}
