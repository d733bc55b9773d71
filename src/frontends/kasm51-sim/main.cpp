// kasm51-sim: binds the simulator's command to the real console and files.
#include <iostream>
#include <string>
#include <vector>

#include "run/sim_command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const int status = kasm51::run_sim_command(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                             std::cerr, std::cin);
  std::cout.flush();
  return status;
}
