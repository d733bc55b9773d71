// Exercises in the web page: an exercise file (with the files chosen
// beside it) read by the grader's reader, its visible tests run on the
// editor's source by the grader itself (tools/grader.h), one test set up
// on the page's machine to be watched where it fails, and the exercise's
// link text without its hidden tests (tools/exercise_share.h). The page's
// worker asks in JSON and reads JSON back; the answers are data, each
// line of the report with its text as kasm51-sim --test prints it. Plain
// C++, tested natively (web_exercise_test.cpp).
#pragma once

#include <string>
#include <string_view>

#include "web_board.h"
#include "web_sim.h"

namespace kasm51::web {

// One request of the page, a JSON object:
//   {"op": "open" | "check" | "test",
//    "exercise": {"name": FILE, "text": TOML, "files": {NAME: TEXT, ...}},
//    "source": TEXT, "sourceName": NAME.asm, "seed": "DECIMAL", "test": INDEX}
// "open" answers the exercise for the page: {"ok", "title", "task",
// "starter", "chip", "tests": [{"name", "points"}] (the visible ones),
// "hidden": COUNT, "link": TOML or "" with "linkFault"}; "check" grades
// the source on the visible tests, with the names drawn from the seed as
// the grader draws them for the whole file: {"ok", "seed", "lines":
// [{"kind": "fault"|"console"|"test"|"limits"|"total", "test": INDEX,
// "passed", "text"}], "score", "max"}; "test" sets test INDEX (of the
// visible ones) up on `live` as the grader does and begins its run to its
// label within its budget, for the worker to go on with in slices:
// {"ok", "begun"} (begun false: the program starts at the label). A
// request that cannot be met answers {"ok": false, "fault": WHY}.
// A test that runs on a board puts its board (and its stimulus) on the
// page's pins as `board`, and answers it too: {"board": "default" or the
// board file's text, "boardParts": the parts as board_parts gives them};
// a test without one leaves the pins without a board ("board": "").
std::string exercise_request(std::string_view request, SimSession& live, PageBoard& board);

}  // namespace kasm51::web
