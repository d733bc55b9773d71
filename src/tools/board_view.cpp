// open_board, make_board and the read-outs listed.
#include "tools/board_view.h"

#include "board/board_file.h"
#include "board/buttons.h"
#include "board/buzzer.h"
#include "board/lcd.h"
#include "board/leds.h"
#include "board/motor.h"
#include "hex/file_io.h"
#include "isa/disassemble.h"

namespace kasm51 {

namespace {
// The longest board file read.
constexpr std::size_t kMaxBoardText = std::size_t{1} << 20;

}  // namespace

std::optional<board::Board> open_board(const std::string& name, double clock_hz, bool clock_fixed, std::string& text,
                                       std::string& error) {
  text.clear();
  if (name == "default") return board::default_board(clock_hz);
  std::string why;
  if (!hex::read_file_prefix(name, kMaxBoardText + 1, text, why) || text.size() > kMaxBoardText) {
    error = name + ": " + (why.empty() ? "too long for a board file" : why);
    return std::nullopt;
  }
  board::BoardError fault;
  std::optional<board::Board> board = board::read_board(text, name, fault, clock_hz, clock_fixed);
  if (!board) error = fault.message();
  return board;
}

std::optional<board::Board> make_board(const std::string& name, const std::string& text, double clock_hz) {
  if (text.empty()) return name == "default" ? std::optional<board::Board>(board::default_board(clock_hz)) : std::nullopt;
  board::BoardError unused;
  return board::read_board(text, name, unused, clock_hz, true);
}

std::vector<BoardReading> board_readings(const board::Board& board) {
  std::vector<BoardReading> out;
  for (const auto& part : board.parts()) {
    const std::string& name = part->name();
    if (const auto* lcd = dynamic_cast<const board::Lcd*>(part.get())) {
      for (int line = 0; line < lcd->lines(); ++line)
        out.push_back({name + ".line" + std::to_string(line + 1), true, lcd->text(line), 0});
      // Its notes are the writes and reads it lost while busy.
      BoardReading lost{name + ".lost", false, "", 0};
      lost.number = static_cast<int64_t>(board.note_count(name));
      const std::vector<board::Note> notes = board.notes();
      const board::Note* last = nullptr;
      for (const board::Note& note : notes)
        if (note.part == name) last = &note;
      lost.text = std::to_string(lost.number) + (last ? " (the last: " + last->text + ")" : "");
      out.push_back(std::move(lost));
      continue;
    }
    const std::optional<board::ReadOut> r = board.read_out(name);
    if (!r) continue;  // a part with nothing to read (the keypad)
    BoardReading reading{name, r->is_text, r->text, r->number};
    if (!r->is_text) {
      if (dynamic_cast<const board::Leds*>(part.get()) || dynamic_cast<const board::Buttons*>(part.get()))
        reading.text = isa::hex_number(static_cast<unsigned>(r->number), 2);  // 0Fh, 0F0h
      else if (dynamic_cast<const board::Motor*>(part.get()))
        reading.text = std::to_string(r->number) + "%";
      else if (dynamic_cast<const board::Buzzer*>(part.get()))
        reading.text = std::to_string(r->number) + " Hz";
      else
        reading.text = std::to_string(r->number);
    }
    out.push_back(std::move(reading));
  }
  return out;
}

}  // namespace kasm51
