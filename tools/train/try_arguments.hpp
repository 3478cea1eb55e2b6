// The reading of the arguments of the tools that try the player's skills in the physics world (get_up_try,
// kick_try): numbers checked against their ranges, each failing one with an error line naming the tool and the
// argument, and the keywords after the positional arguments.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

// whether text is a number (nothing else in it) from low to high; it goes to value
template <typename Number>
bool read_number(const std::string& text, Number low, Number high, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// read_number, and when text does not read, "TOOL: NAME TEXT: should be SHOULD" on the error stream
template <typename Number>
bool read_argument(std::string_view tool, std::string_view name, const std::string& text, Number low, Number high,
                   Number& value, std::string_view should) {
  if (read_number(text, low, high, value)) return true;
  std::cerr << tool << ": " << name << " " << text << ": should be " << should << "\n";
  return false;
}

// the number of tries (TRIES)
inline bool read_tries(std::string_view tool, const std::string& text, long long& tries) {
  return read_argument<long long>(tool, "TRIES", text, 1, 1'000'000, tries, "a whole number from 1 to 1000000");
}

// the seed of the tries' draws (SEED)
inline bool read_seed(std::string_view tool, const std::string& text, std::uint64_t& seed) {
  return read_argument<std::uint64_t>(tool, "SEED", text, 0, UINT64_MAX, seed, "a whole number of 0 or more");
}

// the cycles from a reply to its commands acting ("latency CYCLES")
inline bool read_latency(std::string_view tool, const std::string& text, int& latency) {
  return read_argument(tool, "latency", text, 0, 3, latency, "a whole number of cycles from 0 to 3");
}

struct Flag {
  std::string_view word;
  bool* on;  // set when the word is given
};

struct Keyword {
  std::string_view word;
  std::string* text;  // the argument after the word, when it is given
};

// the keywords from argv[first] on, each a flag's word alone or a keyword's word and its text (a word given twice:
// the last counts); false at the first other word or a keyword's word with nothing after it, what came before it read
inline bool read_keywords(int argc, char** argv, int first, std::initializer_list<Flag> flags,
                          std::initializer_list<Keyword> keywords) {
  for (int a = first; a < argc; ++a) {
    const std::string_view word = argv[a];
    bool known = false;
    for (const Flag& flag : flags)
      if (!known && word == flag.word) {
        *flag.on = true;
        known = true;
      }
    for (const Keyword& keyword : keywords)
      if (!known && word == keyword.word && a + 1 < argc) {
        *keyword.text = argv[++a];
        known = true;
      }
    if (!known) return false;
  }
  return true;
}
