// The character sets a source file may be written in: UTF-8, Latin-1
// (ISO 8859-1) and the DOS code page 437. An editor holds the text as
// Unicode; the assembler reads the file's bytes, one byte a character, so
// the editor floor keeps a document in its file's bytes and converts the
// editor's text to them and back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lang/text_lines.h"

namespace kasm51::lang {

// The set of a name as an editor or a setting spells it: "utf-8" (or
// "utf8"), "latin1" (or "latin-1", "iso-8859-1"), "cp437" (or "ibm437");
// case does not matter. None for any other.
std::optional<Charset> charset_named(std::string_view name);
std::string_view charset_name(Charset c);

// UTF-8 text as the bytes of the set: a character the set lacks becomes
// '?', and is added to *lost when given. UTF-8 text is its own bytes.
std::string to_charset(std::string_view utf8, Charset c, std::vector<Unencodable>* lost = nullptr);

// The bytes of the set as UTF-8 text; at the offsets of `lost` (in
// order), the characters it names.
std::string from_charset(std::string_view bytes, Charset c, std::span<const Unencodable> lost = {});

// The Unicode character of a byte of a single-byte set.
char32_t code_point(unsigned char byte, Charset c);

}  // namespace kasm51::lang
