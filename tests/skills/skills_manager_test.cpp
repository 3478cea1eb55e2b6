// Tests the skills manager: the registry and the order in which it reads the keyframe files, the reset rule and
// the three names, sub-skill steps, and unregistered names.
#include "skills/skills_manager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "skills/keyframe/get_up/get_up.hpp"
#include "skills/keyframe/poses/neutral/neutral.hpp"
#include "skills/kick/kick.hpp"
#include "tests/skills/skill_test_support.hpp"
#include "utils/errors.hpp"

namespace {

// one keyframe of delta 0 holding the waist at `waist`, with file gains `kp` and 3
std::string pose_file(int waist, int kp) {
  // The gain is spliced in without a decimal point, which is why the registry test expects kp as
  // an integer Number.
  return "symmetry: false\nkp: " + std::to_string(kp) +
         "\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions: {Waist: " + std::to_string(waist) + "}\n";
}

// a skill whose steps report what the test tells them to, and which records the resets it was given
class ProbeSkill : public Skill {
 public:
  using Skill::Skill;
  // The call is recorded before the failure check, so a step that throws still leaves its entry in
  // both vectors.
  bool execute(bool reset, SkillsManager& skills_manager) override {
    resets.push_back(reset);
    managers.push_back(&skills_manager);
    if (fail) throw std::runtime_error("probe step failed");
    return finish;
  }
  bool is_ready(SkillsManager&) override { return ready; }

  // One entry per execute call, oldest first, so a test can compare the whole history with a
  // single list.
  std::vector<bool> resets;
  std::vector<SkillsManager*> managers;
  bool finish = false;
  bool ready = false;
  bool fail = false;
};

// Members are built in declaration order, and the order matters: files writes through folder, and
// manager is built from world and files. The three pose files differ in waist (1, 2, 3) and kp
// (100, 7, 8), so a test can tell from a value which file it came from.
class SkillsManagerTest : public testing::Test {
 protected:
  SkillsManagerTest()
      : files{"", folder.write("neutral.yaml", pose_file(1, 100)), folder.write("front.yaml", pose_file(2, 7)),
              folder.write("back.yaml", pose_file(3, 8))},
        manager(world.perception, world.modeling, world.action, files) {
    // The probes go straight into the registry under names of their own, next to the skills the
    // constructor registered.
    manager.skills["Probe"] = std::make_unique<ProbeSkill>(world.perception, world.modeling, world.action);
    manager.skills["Other"] = std::make_unique<ProbeSkill>(world.perception, world.modeling, world.action);
    // The manager keeps ownership. The raw pointers stay good as long as these two entries are
    // neither replaced nor erased, and the casts hold because the entries were created as
    // ProbeSkill just above.
    probe = static_cast<ProbeSkill*>(manager.skills["Probe"].get());
    other = static_cast<ProbeSkill*>(manager.skills["Other"].get());
  }

  void expect_names(const std::optional<std::string>& current, const std::optional<std::string>& previous) {
    EXPECT_EQ(manager.current_skill_name, current);
    EXPECT_EQ(manager.previous_skill_name, previous);
  }

  TempFolder folder;
  SkillWorld world;
  DataFiles files;
  SkillsManager manager;
  ProbeSkill* probe;
  ProbeSkill* other;
};

TEST_F(SkillsManagerTest, RegistersNeutralAndGetUpBuiltFromTheirFiles) {
  // A second manager is needed because the fixture's own one already carries the two probes, which
  // would spoil the count.
  SkillsManager fresh(world.perception, world.modeling, world.action, files);
  ASSERT_EQ(fresh.skills.size(), 2u);
  EXPECT_NE(dynamic_cast<Neutral*>(&fresh.get_skill_object("Neutral")), nullptr);
  auto* get_up = dynamic_cast<GetUp*>(&fresh.get_skill_object("GetUp"));
  ASSERT_NE(get_up, nullptr);
  // 7 was written to front.yaml and 8 to back.yaml, so swapped paths would fail here even though
  // both files load.
  EXPECT_EQ(get_up->get_up_front.kp, Number{std::int64_t{7}});
  EXPECT_EQ(get_up->get_up_back.kp, Number{std::int64_t{8}});
  EXPECT_EQ(fresh.current_skill_name, std::nullopt);
  EXPECT_EQ(fresh.previous_skill_name, std::nullopt);
  EXPECT_EQ(fresh.current_sub_skill_name, std::nullopt);
}

TEST_F(SkillsManagerTest, RegistersTheKickWhenTheDataFilesNameItsFile) {
  DataFiles with_kick = files;
  with_kick.kick = folder.write("kick.yaml", pose_file(4, 9));
  SkillsManager fresh(world.perception, world.modeling, world.action, with_kick);
  ASSERT_EQ(fresh.skills.size(), 3u);
  auto* kick = dynamic_cast<Kick*>(&fresh.get_skill_object("Kick"));
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->right_kick.kp, Number{std::int64_t{9}});
  // a kick file that cannot be read stops the building after the other three
  with_kick.kick = folder.path / "kick_absent.yaml";
  EXPECT_THROW(SkillsManager(world.perception, world.modeling, world.action, with_kick), DataFileError);
}

TEST_F(SkillsManagerTest, ReadsTheNeutralThenTheFrontThenTheBackFile) {
  // Nothing writes this path, so opening it fails. In the later rows the files before the tested
  // one are real and the missing one has its own name, so the message shows how far reading got.
  const std::filesystem::path absent = folder.path / "absent.yaml";
  // with every file from some point on missing, the failure names the first of them that is read
  const std::vector<std::pair<DataFiles, std::filesystem::path>> rows = {
      {{"", absent, absent, absent}, absent},
      {{"", files.neutral, folder.path / "front_absent.yaml", absent}, folder.path / "front_absent.yaml"},
      {{"", files.neutral, files.get_up_front, folder.path / "back_absent.yaml"}, folder.path / "back_absent.yaml"}};
  for (const auto& [row, first_missing] : rows) {
    try {
      SkillsManager failing(world.perception, world.modeling, world.action, row);
      ADD_FAILURE() << "built";
    } catch (const DataFileError& failure) {
      // rfind with position 0 can match only at the start, so this checks the prefix with the path
      // and leaves the reason after it free.
      EXPECT_EQ(std::string(failure.what()).rfind("keyframe file " + first_missing.string() + ": ", 0), 0u)
          << failure.what();
    }
  }
}

// Five steps are traced here. The first has no current skill and resets; the next three continue.
// The fourth finishes, which moves Probe from current to previous, so the fifth finds no current
// skill and resets again, giving true, false, false, false, true.
TEST_F(SkillsManagerTest, ResetsOnTheFirstStepAndAfterTheSkillFinished) {
  EXPECT_FALSE(manager.execute("Probe", manager));
  expect_names("Probe", std::nullopt);
  EXPECT_FALSE(manager.execute("Probe", manager));
  EXPECT_FALSE(manager.execute("Probe", manager));
  expect_names("Probe", std::nullopt);
  probe->finish = true;
  EXPECT_TRUE(manager.execute("Probe", manager));
  expect_names(std::nullopt, "Probe");
  probe->finish = false;
  EXPECT_FALSE(manager.execute("Probe", manager));
  // Both names are Probe now: previous dates from the finished run, current from the restart.
  expect_names("Probe", "Probe");
  EXPECT_EQ(probe->resets, (std::vector<bool>{true, false, false, false, true}));
  // the skill is given the manager passed to execute
  EXPECT_EQ(probe->managers.front(), &manager);
}

TEST_F(SkillsManagerTest, ASkillThatFinishesOnItsFirstStepLeavesNoCurrentSkill) {
  // the test neutral pose is one keyframe of delta 0
  EXPECT_TRUE(manager.execute("Neutral", manager));
  expect_names(std::nullopt, "Neutral");
  // The fields after the name are position, velocity, kp, kd and torque. The waist value 1 arrives
  // as written, while the file gains 100 and 3 arrive 1.2 and 1.1 times as large; 3 * 1.1 in
  // double arithmetic is 3.3000000000000003, so the text must match to the last digit.
  EXPECT_EQ(world.action.CommandList, "(te1 1 0.0 120.0 3.3000000000000003 0.0)");
}

// Probe never finishes here, yet its second step is a reset, because by then the current name is
// Other. Each switch moves the name that was current to previous.
TEST_F(SkillsManagerTest, AnotherSkillInBetweenMakesTheNextStepAReset) {
  manager.execute("Probe", manager);
  manager.execute("Other", manager);
  expect_names("Other", "Probe");
  manager.execute("Probe", manager);
  expect_names("Probe", "Other");
  EXPECT_EQ(probe->resets, (std::vector<bool>{true, true}));
  EXPECT_EQ(other->resets, (std::vector<bool>{true}));
}

TEST_F(SkillsManagerTest, AfterAnInterruptionTheSkillResumesWithoutReset) {
  manager.execute("Probe", manager);
  // cycles without any execute (a beam, say), then the same skill again
  manager.execute_sub_skill("Neutral", true, manager);
  manager.execute("Probe", manager);
  // The second entry is false because a sub-skill step leaves the current name alone, so Probe
  // still counts as running.
  EXPECT_EQ(probe->resets, (std::vector<bool>{true, false}));
  expect_names("Probe", std::nullopt);
}

TEST_F(SkillsManagerTest, SubSkillStepsPassTheCallersResetAndKeepTheTopLevelNames) {
  manager.execute("Probe", manager);
  // Emptied so that the comparison below sees the sub-skill's command and nothing left from
  // earlier.
  world.action.CommandList.clear();
  EXPECT_TRUE(manager.execute_sub_skill("Neutral", true, manager));
  EXPECT_EQ(world.action.CommandList, "(te1 1 0.0 120.0 3.3000000000000003 0.0)");
  expect_names("Probe", std::nullopt);
  EXPECT_EQ(manager.current_sub_skill_name, "Neutral");
  // This is Other's first step, where a top-level execute would pass true; the recorded false
  // shows that the caller's flag goes through unchanged. Although Other finishes, its name stays
  // as the current sub-skill and the top-level names do not move.
  other->finish = true;
  EXPECT_TRUE(manager.execute_sub_skill("Other", false, manager));
  EXPECT_EQ(other->resets, (std::vector<bool>{false}));
  EXPECT_EQ(manager.current_sub_skill_name, "Other");
  expect_names("Probe", std::nullopt);
}

TEST_F(SkillsManagerTest, IsReadyAsksTheSkill) {
  EXPECT_FALSE(manager.is_ready("Probe", manager));
  probe->ready = true;
  EXPECT_TRUE(manager.is_ready("Probe", manager));
  EXPECT_TRUE(manager.is_ready("Neutral", manager));
  // Readiness of the get-up follows the fall flag of the world model, so the test flips that flag
  // and asks again.
  world.modeling.is_fallen = false;
  EXPECT_FALSE(manager.is_ready("GetUp", manager));
  world.modeling.is_fallen = true;
  EXPECT_TRUE(manager.is_ready("GetUp", manager));
}

TEST_F(SkillsManagerTest, AnUnregisteredNameFailsAndChangesNoName) {
  // These steps give all three names a value first, with current Other, previous Probe and
  // sub-skill Neutral, so a lookup that cleared or overwrote one of them would show.
  manager.execute("Probe", manager);
  manager.execute("Other", manager);
  manager.execute_sub_skill("Neutral", true, manager);
  // The registered name is GetUp; the lower-case spelling must miss, so names are matched with
  // their case.
  const std::vector<std::function<void()>> calls = {
      [&] { manager.get_skill_object("getup"); }, [&] { manager.execute("getup", manager); },
      [&] { manager.execute_sub_skill("getup", true, manager); }, [&] { manager.is_ready("getup", manager); }};
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "found";
    } catch (const SkillNotFound& failure) {
      EXPECT_STREQ(failure.what(), "No skill found with the name 'getup'");
    }
    expect_names("Other", "Probe");
    EXPECT_EQ(manager.current_sub_skill_name, "Neutral");
  }
  // The single entry comes from the set-up step, so none of the failing calls stepped the skill
  // that was current.
  EXPECT_EQ(other->resets.size(), 1u);
}

TEST_F(SkillsManagerTest, AFailingStepPassesThroughWithTheNamesAsTheStepBegan) {
  manager.execute("Other", manager);
  probe->fail = true;
  EXPECT_THROW(manager.execute("Probe", manager), std::runtime_error);
  // The names are switched before the skill runs and are not rolled back when it throws: Probe is
  // already current and Other previous.
  expect_names("Probe", "Other");
}

TEST(SkillsManagerShipped, BuildsFromTheShippedKeyframeFiles) {
  SkillWorld world;
  const std::filesystem::path source = PLAYER_SOURCE_DIR;
  const DataFiles shipped{"", source / "skills/keyframe/poses/neutral/neutral.yaml",
                          source / "skills/keyframe/get_up/get_up_front.yaml",
                          source / "skills/keyframe/get_up/get_up_back.yaml"};
  SkillsManager manager(world.perception, world.modeling, world.action, shipped);
  // Neutral and GetUp are the whole registry when no test has added probes.
  EXPECT_EQ(manager.skills.size(), 2u);
  // the neutral pose finishes on its reset step, so the get-up can leave it
  EXPECT_TRUE(manager.execute("Neutral", manager));
}

}  // namespace
