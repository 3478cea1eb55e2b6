// Tests the writer thread: a record written through it is the record written on the game's thread, byte for byte,
// however short its queue; what is queued is written at the end, also when the game ends by a failure; a failed
// write is heard of from the next job or the end, and nothing is written after it.
#include "sim/record/writer_thread.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/record/game_record.hpp"

namespace {

std::string text_of(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("writer_thread_test_" + std::to_string(::getpid()) + "_" + name);
}

// views that change from one to the next, as a game's do
std::vector<sim::GameView> game_views(int count) {
  std::vector<sim::GameView> views;
  for (int k = 0; k < count; ++k) {
    sim::GameView view;
    view.time = 0.1 * k;
    view.playmode = k < count / 2 ? "BeforeKickOff" : "PlayOn";
    view.team_left = "Tavrelings";
    view.ball = {0.01 * k, -0.02 * k, 0.11};
    for (int number = 1; number <= 7; ++number) {
      sim::RobotView robot{"Tavrelings", number,    sim::Side::LEFT, {-1.0 * number, 0.1 * k, 0.66},
                           {1, 0, 0, 0}, k % 3 == 0};
      for (std::size_t j = 0; j < robot.joints.size(); ++j) robot.joints[j] = std::sin(0.37 * k + 0.11 * j + number);
      view.robots.push_back(robot);
    }
    views.push_back(view);
  }
  return views;
}

class WriterThreadRecord : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WriterThreadRecord, IsTheRecordWrittenOnTheGamesThread) {
  const std::vector<sim::GameView> views = game_views(300);
  const std::filesystem::path direct = scratch("direct.jsonl"), through = scratch("through.jsonl");
  {
    sim::GameRecord record(direct.string());
    for (const sim::GameView& view : views) record.write(view);
  }
  {
    sim::GameRecord record(through.string());
    sim::WriterThread writer(GetParam());
    for (const sim::GameView& view : views) writer.put([&record, view] { record.write(view); });
    writer.finish();
  }
  const std::string expected = text_of(direct);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 300);
  EXPECT_TRUE(text_of(through) == expected) << "the record through the writer thread differs";
  std::filesystem::remove(direct);
  std::filesystem::remove(through);
}

INSTANTIATE_TEST_SUITE_P(QueueOf, WriterThreadRecord, ::testing::Values(1, 2, sim::WriterThread::DEFAULT_CAPACITY),
                         [](const auto& row) { return std::to_string(row.param); });

TEST(WriterThread, WritesWhatIsQueuedWhenTheGameEndsByAFailure) {
  const std::vector<sim::GameView> views = game_views(50);
  const std::filesystem::path path = scratch("failure.jsonl");
  {
    sim::GameRecord record(path.string());
    try {
      sim::WriterThread writer(views.size());
      for (const sim::GameView& view : views) writer.put([&record, view] { record.write(view); });
      throw std::runtime_error("the physics failed");
    } catch (const std::runtime_error&) {
    }
  }
  const std::string text = text_of(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50);
  std::filesystem::remove(path);
}

TEST(WriterThread, AFailedWriteIsThrownAgainAndEndsTheWriting) {
  sim::GameRecord full("/dev/full");  // opens, but every write fails
  std::atomic<int> after{0};
  sim::WriterThread writer(1);
  writer.put([&full] { full.write(sim::GameView{}); });
  std::optional<std::string> failure;
  // the failure comes back from a later job's put, or at the latest from finish()
  for (int k = 0; k < 100 && !failure; ++k) {
    try {
      writer.put([&after] { ++after; });
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
  }
  try {
    writer.finish();
    FAIL() << "finish() after a failed write did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write the record file /dev/full");
  }
  if (failure) {
    EXPECT_EQ(*failure, "cannot write the record file /dev/full");
  }
  EXPECT_EQ(after.load(), 0) << "jobs ran after the failed write";
  EXPECT_THROW(writer.put([] {}), std::logic_error);
}

}  // namespace
