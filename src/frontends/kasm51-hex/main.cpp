// kasm51-hex: binds the command to the real console and file system.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/temporary_files.h"
#include "hex/hex_command.h"

int main(int argc, char** argv) {
  kasm51::ensure_standard_streams();
  kasm51::remove_temporaries_on_signals();
  try {
    kasm51::StreamCheck console(std::cout);
    int status = kasm51::hex::run_hex_command(std::vector<std::string>(argv + 1, argv + argc),
                                              std::cout, std::cerr);
    std::string reason;
    if (!console.written(&reason) && status == 0) {
      std::cerr << "kasm51-hex: standard output: " << reason << '\n';
      status = 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "kasm51-hex: " << std::strerror(ENOMEM) << '\n';
    return 1;
  }
}
