// Tests the command line's values as the player receives them.
#include "agent/command_line.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Puts a program name in front, as in a real argv; the count is taken after the insert and so
// includes it.
std::optional<PlayerOptions> parse(std::vector<const char*> arguments, int& status) {
  arguments.insert(arguments.begin(), "run_player");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data(), status);
}

TEST(CommandLineValues, DefaultsAndEveryOption) {
  int status = -1;
  // Only the number is given, so the other values checked below are defaults.
  const auto defaults = parse({"-n", "4"}, status);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, 60000);
  EXPECT_EQ(defaults->number, 4);
  EXPECT_EQ(defaults->team, "test");
  EXPECT_FALSE(defaults->walk_command);

  const auto all = parse({"--host", "field.local", "--port", "3100", "-n", "7", "-t", "Tavrelings",
                          "--walk-command", "0.5,-0.25,1e-1"},
                         status);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->host, "field.local");
  EXPECT_EQ(all->port, 3100);
  EXPECT_EQ(all->number, 7);
  EXPECT_EQ(all->team, "Tavrelings");
  ASSERT_TRUE(all->walk_command);
  // The arrays are compared exactly, so "1e-1" must parse to the same double as the literal 0.1.
  EXPECT_EQ(*all->walk_command, (std::array<double, 3>{0.5, -0.25, 0.1}));
}

}  // namespace
