// The pass-2 record queue and the object file: one line of upper-case hex
// digits, a header with the start and end addresses and the image, gaps
// filled with zero bytes. Reads the statement result, location_counter and
// raw_line; writes record_buffer, the cursor's queued count, current_record,
// object_address, work_buf and the object file.
#pragma once

#include <cstdint>

#include "base/asm_state.h"

namespace kasm51 {

// Queues the current statement as a LineRecord, flushing a full queue
// first. Returns 0, or non-zero when no memory could be had.
int queue_record(AsmState& s);

// Writes every waiting record to the object file and the listing, and
// tells an observer each record's listing line (RunObserver::on_listed).
void flush_records(AsmState& s);

// Appends the hex digits of value, without leading zeros, to work_buf.
void put_hex(AsmState& s, uint16_t value);

// Appends a zero-padded field of value to work_buf: 2 digits for length
// code 1, 6 (the first opcode byte, then 4) above 2, 4 otherwise.
void put_hex_padded(AsmState& s, uint16_t value, int16_t length_code);

}  // namespace kasm51
