// The version of kasm51 and its companion programs, as --version prints it.
// The build's project version (CMakeLists.txt) is the same; a test holds
// the two together.
#pragma once

namespace kasm51 {

inline constexpr char kVersion[] = "2.11";

}  // namespace kasm51
