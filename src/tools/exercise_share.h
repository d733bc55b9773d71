// An exercise written out as an exercise file of its own, for a student
// to open elsewhere (the page's exercise link): the task, the starter code
// written in, the limits and the visible tests; the hidden tests never
// leave the teacher's file. Reads the Exercise only.
#pragma once

#include <string>

#include "tools/exercise.h"

namespace kasm51 {

// The exercise file of `exercise` without its hidden tests, the starter
// code inline: read_exercise reads it into the same task, starter, chip,
// clock, limits and visible tests. A starter's bytes that are no UTF-8
// go in as the Latin-1 characters of those bytes (TOML holds UTF-8 alone).
std::string shared_exercise_text(const Exercise& exercise);

}  // namespace kasm51
