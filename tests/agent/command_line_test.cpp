// Tests the command line's values as the player receives them.
#include "agent/command_line.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/stderr_capture.hpp"

namespace {

// Puts a program name in front, as in a real argv; the count is taken after the insert and so
// includes it.
std::optional<PlayerOptions> parse(std::vector<const char*> arguments, int& status) {
  arguments.insert(arguments.begin(), "run_player");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data(), status);
}

TEST(CommandLineValues, DefaultsAndEveryOption) {
  int status = -1;
  const auto defaults = parse({"-n", "4"}, status);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, 60000);
  EXPECT_EQ(defaults->number, 4);
  EXPECT_EQ(defaults->team, "test");
  EXPECT_FALSE(defaults->walk_command);
  EXPECT_EQ(defaults->tactics, "default");
  EXPECT_EQ(defaults->shoot_range, DecisionMaker::SHOOT_RANGE);
  EXPECT_FALSE(defaults->get_up_from_side);

  const auto all = parse({"--host", "field.local", "--port", "3100", "-n", "7", "-t", "Tavrelings", "--walk-command",
                          "0.5,-0.25,1e-1", "--tactics", "attack", "--shoot-range", "12.5", "--get-up-from-side"},
                         status);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->host, "field.local");
  EXPECT_EQ(all->port, 3100);
  EXPECT_EQ(all->number, 7);
  EXPECT_EQ(all->team, "Tavrelings");
  ASSERT_TRUE(all->walk_command);
  EXPECT_EQ(*all->walk_command, (std::array<double, 3>{0.5, -0.25, 0.1}));
  EXPECT_EQ(all->tactics, "attack");
  EXPECT_EQ(all->shoot_range, 12.5);
  EXPECT_TRUE(all->get_up_from_side);
}

TEST(CommandLineValues, TeamNamesOfTheServersRule) {
  const std::string longest(64, 'T');
  for (const std::string& name : {std::string("a"), longest, std::string("Tavrelings-2_!#$%&*+,./:;<=>?@[\\]^`{|}~")}) {
    int status = -1;
    const auto options = parse({"-n", "1", "-t", name.c_str()}, status);
    ASSERT_TRUE(options) << name;
    EXPECT_EQ(options->team, name);
  }
  struct Refused {
    std::string name;
    std::string fault;
  };
  const std::vector<Refused> refused = {
      {"X 1)(beam -1 0 0", "byte 1 is 0x20"},
      {"", "it is empty"},
      {" ", "byte 0 is 0x20"},
      {longest + "T", "it has 65 bytes"},
      {"Team(1", "byte 4 is 0x28"},
      {"Team)", "byte 4 is 0x29"},
      {"Te\"am", "byte 2 is 0x22"},
      {"Te'am", "byte 2 is 0x27"},
      {"Team\t", "byte 4 is 0x09"},
      {"Team\x7F", "byte 4 is 0x7F"},
      {"T\xC3\xA9-am", "byte 1 is 0xC3"},
  };
  for (const auto& [name, fault] : refused) {
    int status = -1;
    std::optional<PlayerOptions> options;
    const std::string err = stderr_of([&] { options = parse({"-n", "1", "-t", name.c_str()}, status); });
    EXPECT_FALSE(options) << name;
    EXPECT_EQ(status, 2) << name;
    EXPECT_NE(err.find("--team"), std::string::npos) << err;
    EXPECT_NE(err.find(fault), std::string::npos) << err;
    EXPECT_NE(err.find("1 to 64 printable ASCII characters without blanks, parentheses or quotes"), std::string::npos)
        << err;
  }
}

}  // namespace
