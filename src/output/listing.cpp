// list_record, list_prefix, write_report and the printer copy.
#include "output/listing.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <string_view>

#include "base/files.h"
#include "base/source_reader.h"
#include "output/object_file.h"
#include "base/printer.h"

namespace kasm51 {

namespace {

constexpr std::string_view kReportHeading = "     INCLUDE IN HASHTAB:\n";
constexpr std::string_view kPrinterQuestion = "output > PRN or not?(y/n)";
// The first page of the printer copy ends after line 49, every later one
// after 50 more.
constexpr int kPageLines = 50;

void write_to(std::ostream* out, std::string_view text) {
  if (out) out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the line built in work_buf to the listing file.
void write_work_line(AsmState& s) { write_to(s.listing_file.get(), s.work_buf); }

// The code field's length for a record: a DB item shows one byte, a DW
// item two.
int16_t code_field_length(int16_t length) {
  if (length == length::kByte) return 1;
  if (length == length::kWord) return 2;
  return length;
}

// A DB or DW item: the fields, then the source text, or only a line end
// when the item continues the list of the previous listing line.
void list_data_item(AsmState& s) {
  const int16_t kind = s.current_record.length;
  list_prefix(s);
  if (s.last_data_kind == kind && s.last_data_text == s.raw_line) {
    s.work_buf.push_back('\n');
  } else {
    s.work_buf.append(s.raw_line);
  }
  s.last_data_kind = kind;
  s.last_data_text.assign(s.raw_line);
}

// One row of the symbol report: the name right-aligned in 8 columns,
// upper case, then its value in hex.
void build_symbol_row(AsmState& s, const Symbol& sym) {
  s.work_buf.assign("    ");
  if (sym.name.size() < 8) s.work_buf.append(8 - sym.name.size(), ' ');
  for (char c : sym.name) s.work_buf.push_back(is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c);
  s.work_buf.append(":    ");
  put_hex(s, sym.value);
  s.work_buf.push_back('\n');
}

void write_page_footer(std::ostream& out, int page) {
  char number[16];
  std::snprintf(number, sizeof number, "%4d\n", page);
  std::string footer(5, '\n');
  footer.append(71, ' ');
  footer.append("page:");
  footer.append(number);
  footer.append(10, '\n');
  out.write(footer.data(), static_cast<std::streamsize>(footer.size()));
}

// Reads the listing again by its name and sends it to the printer, each
// piece of at most 119 characters numbered, with a footer after every page.
void print_listing(AsmState& s, const std::string& listing_name) {
  std::string reason;
  std::unique_ptr<std::ostream> printer = s.io.printer->open(&reason);
  if (!printer) {
    *s.io.diag << "kasm51: cannot open the printer: " << reason << '\n';
    return;
  }
  // The listing stays open so that the run still checks its writes when it
  // closes it; a flush makes every line visible to the reader.
  if (s.listing_file) s.listing_file->flush();
  std::string text;
  auto in = s.io.files->open_read(listing_name, &reason);
  if (!in || !read_all(*in, text)) {
    *s.io.diag << "kasm51: cannot read the listing '" << listing_name << "' again for the printer\n";
    return;
  }
  write_printer_copy(text, *printer);
}

}  // namespace

void list_prefix(AsmState& s) {
  const CurrentRecord& r = s.current_record;
  const int16_t length = code_field_length(r.length);
  put_hex_padded(s, r.address, 0);
  s.work_buf.append("  ");
  // A one-byte field shows the low byte, whatever the high byte holds.
  put_hex_padded(s, length == 1 ? (r.code & 0xFF) : r.code, length);
  s.work_buf.append(length == 1 ? 7 : 5, ' ');
  if (length < 3) s.work_buf.append(2, ' ');
}

void list_record(AsmState& s) {
  s.work_buf.clear();
  switch (s.current_record.length) {
    case length::kPosition:
      s.work_buf.assign("\t\t\t");
      s.work_buf.append(s.raw_line);
      s.last_data_kind = 0;
      break;
    case length::kByte:
    case length::kWord:
      list_data_item(s);
      break;
    case length::kComment:
      s.work_buf.assign(s.raw_line);
      break;
    default:
      list_prefix(s);
      s.work_buf.append(s.raw_line);
      s.last_data_kind = 0;
      break;
  }
  write_work_line(s);
}

void write_printer_copy(std::string_view listing, std::ostream& out) {
  SourceReader reader(listing);
  std::string piece, numbered;
  char number[16];
  int page = 1;
  for (int line = 1; reader.next_line(piece); ++line) {
    std::snprintf(number, sizeof number, "%5d: ", line);
    numbered.assign(number);
    numbered.append(piece);
    out.write(numbered.data(), static_cast<std::streamsize>(numbered.size()));
    if ((line + 1) % kPageLines == 0) write_page_footer(out, page++);
  }
}

void write_report(AsmState& s, const std::vector<std::string>& args) {
  flush_records(s);
  write_to(s.listing_file.get(), kReportHeading);
  for (const Symbol& sym : s.symbol_list) {
    build_symbol_row(s, sym);
    write_work_line(s);
  }
  if (!s.io.printer) return;  // no printer bound: nothing to ask
  std::ostream& console = *s.io.console;
  write_to(&console, kPrinterQuestion);
  console.flush();
  int answer = s.io.input ? s.io.input->get() : std::char_traits<char>::eof();
  if ((answer == 'y' || answer == 'Y') && args.size() > 1) print_listing(s, args[1]);
}

}  // namespace kasm51
