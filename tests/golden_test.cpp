// Whole-run cases: tests/cases/NAME.asm is assembled in memory as
// "NAME.asm NAME.lst NAME.obj" (or with the arguments in NAME.args), with
// NAME.in as standard input, and the console text (.out), exit status
// (.status), listing (.lst), object file (.obj), error file (.err) and
// standard error (.diag, empty when absent) are compared exactly. A file
// the run does not create is expected as the text "<absent>".
// KASM51_UPDATE_GOLDEN=1 rewrites the expected files from the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/run.h"
#include "harness.h"

namespace kasm51::testing {
namespace {

namespace fs = std::filesystem;

fs::path cases_dir() { return fs::path(KASM51_SOURCE_DIR) / "tests" / "cases"; }

bool read_file(const fs::path& p, std::string& text) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(cases_dir()))
    if (entry.path().extension() == ".asm") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedOutputs) {
  const std::string name = GetParam();
  const fs::path base = cases_dir() / name;
  auto path = [&](const char* ext) { return fs::path(base.string() + ext); };

  std::string source, text;
  ASSERT_TRUE(read_file(path(".asm"), source));
  std::vector<std::string> args = {name + ".asm", name + ".lst", name + ".obj"};
  if (read_file(path(".args"), text)) {
    args.clear();
    std::istringstream words(text);
    for (std::string w; words >> w;) args.push_back(w);
  }
  std::string input;
  read_file(path(".in"), input);

  RunResult r = run_in_memory(source, args, input);
  const std::string listing = args.size() > 1 ? r.file(args[1]) : "<absent>";
  const std::string object = args.size() > 2 ? r.file(args[2]) : "<absent>";
  const std::string errors = args.empty() ? "<absent>" : r.file(error_file_name(args[0]));
  const std::pair<const char*, std::string> actual[] = {
      {".out", r.console}, {".status", std::to_string(r.status) + "\n"},
      {".lst", listing},   {".obj", object},
      {".err", errors},    {".diag", r.diag},
  };

  if (std::getenv("KASM51_UPDATE_GOLDEN")) {
    for (const auto& [ext, got] : actual)
      if (std::string(ext) != ".diag" || !got.empty()) write_file(path(ext), got);
    return;
  }
  for (const auto& [ext, got] : actual) {
    std::string expected;
    bool present = read_file(path(ext), expected);
    if (!present && std::string(ext) == ".diag") expected.clear();
    else ASSERT_TRUE(present) << "missing expected file " << path(ext);
    EXPECT_EQ(got, expected) << name << ext;
  }
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(case_names()), test_name);

}  // namespace
}  // namespace kasm51::testing
