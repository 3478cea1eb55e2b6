// Number text form of the command texts: integers without a decimal point, doubles shortest.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

// a number as its producer holds it: the kind decides the text ("30" vs "30.0")
using Number = std::variant<std::int64_t, double>;

// append an integer as decimal digits ("-26", "0", "40")
void append_number(std::string& out, std::int64_t value);
// append a double as the shortest text that reads back to it ("120.0", "-0.0", "1e-05", "nan")
void append_number(std::string& out, double value);
// append whichever kind the number holds
void append_number(std::string& out, const Number& value);
// the text of one number (for tests and messages)
std::string number_text(const Number& value);
