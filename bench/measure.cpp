// measure: the benchmark's two helpers that need no extra Debian package.
//
//   measure peak-rss STDIN_FILE PROGRAM ARGS...
//       runs PROGRAM with standard input from STDIN_FILE and standard
//       output to /dev/null; prints its peak resident set size in KiB
//       (getrusage); exits with 1 when the program fails.
//   measure image FILE
//       prints the code image of FILE as upper-case hex digits from
//       address 0 to its last byte, gaps as 00. FILE is either a kasm51
//       object file (an 8-digit header, then two digits a byte) or an
//       Intel HEX file (lines starting with ':'), as written by as31 and
//       by sdld from sdas8051's output. Two images are equal exactly when
//       both programs assembled to the same bytes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int peak_rss(const char* input, char** argv) {
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 1;
  }
  if (pid == 0) {
    int in = open(input, O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("measure: wait4");
    return 1;
  }
  std::printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads two hex digits at text[i]; -1 when they are not hex digits.
int byte_at(const std::string& text, std::size_t i) {
  if (i + 1 >= text.size()) return -1;
  int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

bool read_intel_hex(const std::string& text, std::vector<int>& image) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ':') return false;
    int count = byte_at(line, 1), hi = byte_at(line, 3), lo = byte_at(line, 5), type = byte_at(line, 7);
    if (count < 0 || hi < 0 || lo < 0 || type < 0) return false;
    if (type == 1) break;
    if (type != 0) continue;
    std::size_t address = static_cast<std::size_t>(hi * 256 + lo);
    for (int k = 0; k < count; ++k) {
      int b = byte_at(line, 9 + 2 * static_cast<std::size_t>(k));
      if (b < 0) return false;
      if (image.size() <= address + static_cast<std::size_t>(k)) image.resize(address + k + 1, 0);
      image[address + static_cast<std::size_t>(k)] = b;
    }
  }
  return true;
}

bool read_kasm51_object(const std::string& text, std::vector<int>& image) {
  if (text.size() < 8) return false;
  int hi = byte_at(text, 0), lo = byte_at(text, 2);
  if (hi < 0 || lo < 0) return false;
  image.assign(static_cast<std::size_t>(hi * 256 + lo), 0);
  for (std::size_t i = 8; i < text.size(); i += 2) {
    int b = byte_at(text, i);
    if (b < 0) return false;
    image.push_back(b);
  }
  return true;
}

int image(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "measure: cannot open '%s'\n", name);
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  std::vector<int> bytes;
  bool ok = !text.empty() && text[0] == ':' ? read_intel_hex(text, bytes) : read_kasm51_object(text, bytes);
  if (!ok) {
    std::fprintf(stderr, "measure: '%s' is neither a kasm51 object file nor Intel HEX\n", name);
    return 1;
  }
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2 + 1);
  for (int b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "peak-rss" && argc >= 4) return peak_rss(argv[2], argv + 3);
  if (what == "image" && argc == 3) return image(argv[2]);
  std::fprintf(stderr,
               "usage: measure peak-rss STDIN_FILE PROGRAM ARGS...\n"
               "       measure image FILE\n");
  return 2;
}
