// Reading server messages of the stand-in server in tests: lists by name and their values.
#pragma once

#include <string>
#include <vector>

#include "sim/link/commands.hpp"

namespace message_reading {

// the first list named `key` among `items`, from index `from` (1 inside a list, to pass over its name)
inline const sim::Expression* find(const std::vector<sim::Expression>& items, const std::string& key,
                                   std::size_t from = 0) {
  for (std::size_t k = from; k < items.size(); ++k)
    if (items[k].is_list && items[k].items[0].word == key) return &items[k];
  return nullptr;
}

// every list named `key` among `items`
inline std::vector<const sim::Expression*> find_all(const std::vector<sim::Expression>& items, const std::string& key) {
  std::vector<const sim::Expression*> found;
  for (const sim::Expression& e : items)
    if (e.is_list && e.items[0].word == key) found.push_back(&e);
  return found;
}

// the list at a path of names from the top of a message, e.g. {"GS", "t"}; nullptr when absent
inline const sim::Expression* at_path(const std::vector<sim::Expression>& message,
                                      const std::vector<std::string>& path) {
  const std::vector<sim::Expression>* level = &message;
  const sim::Expression* found = nullptr;
  for (std::size_t depth = 0; depth < path.size(); ++depth) {
    found = find(*level, path[depth], depth == 0 ? 0 : 1);
    if (found == nullptr) return nullptr;
    level = &found->items;
  }
  return found;
}

// the words after a list's name
inline std::vector<std::string> words(const sim::Expression* list) {
  std::vector<std::string> out;
  if (list != nullptr)
    for (std::size_t k = 1; k < list->items.size(); ++k) out.push_back(list->items[k].word);
  return out;
}

// the numbers after a list's name
inline std::vector<double> numbers(const sim::Expression* list) {
  std::vector<double> out;
  for (const std::string& w : words(list)) out.push_back(std::stod(w));
  return out;
}

}  // namespace message_reading
