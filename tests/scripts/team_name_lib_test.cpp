// Tests scripts/lib/team_name.sh: the scripts' team-name rule gives the answer of utils/team_name.hpp, word for
// word, for every byte in a name and at the length limits (also under a UTF-8 locale, where bash counts
// characters); the file name of a team's logs stays in its folder and differs for different names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "utils/team_name.hpp"

namespace {

using namespace std::chrono_literals;

const std::string LIB = std::string(PLAYER_SOURCE_DIR) + "/scripts/lib/team_name.sh";

// what `function` of the library prints for each name, in a shell with locale `locale`
std::vector<std::string> shell_answers(const std::string& function, const std::vector<std::string>& names,
                                       const std::string& locale) {
  const std::string program = "export LC_ALL=" + locale + "; source '" + LIB + "'; for name in \"$@\"; do " + function +
                              " \"$name\"; echo '|'; done";
  std::vector<std::string> arguments = {"-c", program, "bash"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  const ProcessResult result = ChildProcess("/bin/bash", arguments).wait(60s);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> answers;
  std::string answer;
  for (std::size_t at = 0, end; (end = result.out.find("|\n", at)) != std::string::npos; at = end + 2) {
    answer = result.out.substr(at, end - at);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    answers.push_back(answer);
  }
  return answers;
}

// names for every byte but NUL (no argument can hold it) in the middle and at the start, and the lengths
std::vector<std::string> names() {
  std::vector<std::string> all = {std::string(1, 'a'), std::string(64, 'a'), std::string(65, 'a'),
                                  std::string(200, 'a')};
  for (int byte = 1; byte < 256; ++byte) {
    all.push_back("Te" + std::string(1, static_cast<char>(byte)) + "am");
    all.push_back(std::string(1, static_cast<char>(byte)));
  }
  std::string accented;  // 33 characters of two bytes: 66 bytes
  for (int i = 0; i < 33; ++i) accented += "\xc3\xa9";
  all.push_back(accented);
  return all;
}

TEST(ScriptTeamName, GivesTheAnswerOfThePlayersRule) {
  const std::vector<std::string> all = names();
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::vector<std::string> answers = shell_answers("team_name_fault", all, locale);
    ASSERT_EQ(answers.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(answers[i], team_name_fault(all[i])) << all[i];
  }
}

TEST(ScriptTeamName, FileNamesStayInTheirFolderAndDiffer) {
  const std::vector<std::string> accepted = {"Tavrelings", "a/b", "a%2Fb", "..", "a.b", "a*b", "~$HOME", "-n"};
  const std::vector<std::string> files = shell_answers("team_file_name", accepted, "C.UTF-8");
  ASSERT_EQ(files.size(), accepted.size());
  EXPECT_EQ(files[0], "Tavrelings");
  for (const std::string& file : files) {
    EXPECT_EQ(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-%"),
              std::string::npos)
        << file;
  }
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
}

}  // namespace
