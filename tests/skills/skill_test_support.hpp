// Shared pieces of the skill tests: a temporary folder of keyframe files, the components a skill refers to, and a
// reader of joint command texts.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "action/act.hpp"
#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"

// a folder under the system's temporary directory, removed with everything in it at the end of the test
class TempFolder {
 public:
  TempFolder() {
    static int count = 0;
    path = std::filesystem::temp_directory_path() /
           ("skills_test_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // write `text` to the file `name` in the folder and return its path
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  std::filesystem::path path;
};

// the snapshot, world model and command buffer a skill refers to; the link never connects
struct SkillWorld {
  Communication com{"127.0.0.1", 1};
  Perception perception{com};
  Modeling modeling{perception};
  Act action;
};

// one "(<name> <position> <velocity> <kp> <kd> <torque>)" of a command text, its fields as written
struct JointCommand {
  std::string name;
  std::vector<std::string> values;
};

// the joint commands of a command text, in order
inline std::vector<JointCommand> joint_commands(const std::string& text) {
  std::vector<JointCommand> commands;
  std::size_t at = 0;
  while ((at = text.find('(', at)) != std::string::npos) {
    const std::size_t end = text.find(')', at);
    std::vector<std::string> words;
    std::size_t word = at + 1;
    while (word < end) {
      const std::size_t blank = std::min(text.find(' ', word), end);
      words.push_back(text.substr(word, blank - word));
      word = blank + 1;
    }
    commands.push_back({words.front(), {words.begin() + 1, words.end()}});
    at = end;
  }
  return commands;
}
