// Number text form of the command texts: integers without a decimal point, doubles shortest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

// a number as its producer holds it: the kind decides the text ("30" vs "30.0")
using Number = std::variant<std::int64_t, double>;

// room for the text of any one number, in bytes
inline constexpr std::size_t NUMBER_TEXT_MAX = 32;

// write an integer's text at p, which has room for NUMBER_TEXT_MAX bytes; returns the end of the text
char* write_number(char* p, std::int64_t value);
// write a double's text at p, which has room for NUMBER_TEXT_MAX bytes; returns the end of the text
char* write_number(char* p, double value);

// append an integer as decimal digits ("-26", "0", "40")
void append_number(std::string& out, std::int64_t value);
// append a double as the shortest text that reads back to it ("120.0", "-0.0", "1e-05", "nan")
void append_number(std::string& out, double value);
// append whichever kind the number holds
void append_number(std::string& out, const Number& value);
// the text of one number (for tests and messages)
std::string number_text(const Number& value);
