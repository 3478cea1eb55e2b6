// Tests keyframe playback: the symmetry sign rule, gain resolution, the keyframe clock, numbers kept as written,
// and the failures of bad files and bad keyframes.
#include "skills/keyframe/keyframe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/skills/skill_test_support.hpp"
#include "tests/support/server_messages.hpp"
#include "utils/errors.hpp"

namespace {

// a keyframe file with file gains kp 100, kd 3 and the given keyframe list (YAML lines, indented by two)
std::string keyframe_file(bool symmetry, const std::string& keyframes) {
  // The list text lands right after the "keyframes:" line, so a caller may pass block items such
  // as "  - delta: 0" or the flow list "  []". The indent keeps either form a value of that key.
  return std::string("symmetry: ") + (symmetry ? "true" : "false") + "\nkp: 100\nkd: 3\nkeyframes:\n" + keyframes;
}

// one keyframe of delta 0 with a flow map of motor positions
std::string one_keyframe(const std::string& positions) {
  // With delta 0 the keyframe runs out on the step that starts it, so a single step with reset
  // sends all its commands and ends the motion.
  return "  - delta: 0\n    motor_positions: " + positions + "\n";
}

// a joint command at the file gains: 100 * 1.2 = 120.0, 3 * 1.1 = 3.3000000000000003
std::string at_file_gains(const std::string& motor, const std::string& position) {
  // The position is passed as text because the tests compare the exact characters sent: "10" and
  // "10.0" are different results here. 3.3000000000000003 is how the double product 3 * 1.1
  // prints, not a typing slip.
  return "(" + motor + " " + position + " 0.0 120.0 3.3000000000000003 0.0)";
}

class KeyframeTest : public testing::Test {
 protected:
  // Writes to the same file name on each call, so a second load in one test replaces the text of
  // the first. Construction reads the file and throws DataFileError on a bad one, which then
  // leaves this helper too.
  KeyframeSkill load(const std::string& text) {
    return KeyframeSkill(world.perception, world.modeling, world.action, folder.write("test.yaml", text));
  }

  // one step at snapshot clock `clock`; the commands it appended
  std::string step(KeyframeSkill& skill, double clock, bool reset, bool& finished) {
    world.perception.clock = clock;
    world.action.CommandList.clear();
    finished = skill.execute(reset);
    return world.action.CommandList;
  }

  std::string step(KeyframeSkill& skill, double clock, bool reset) {
    bool finished = false;
    return step(skill, clock, reset, finished);
  }

  // Declared in the fixture so that both outlive the skills, which are local variables of the test
  // bodies.
  TempFolder folder;
  SkillWorld world;
};

// `expected` is a std::string, unlike the literals beside it, because the rows build it by joining
// at_file_gains results.
struct SymmetryCase {
  const char* name;
  bool symmetry;
  const char* positions;  // flow map of "motor_positions"
  std::string expected;   // the commands of one step
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const SymmetryCase& row, std::ostream* out) { *out << row.name; }

// KeyframeTest already derives from testing::Test, so only WithParamInterface is added.
// TestWithParam would bring in a second Test base.
class KeyframeSymmetry : public KeyframeTest, public testing::WithParamInterface<SymmetryCase> {};

// One step with reset plays the only keyframe. The comparison covers the whole message, so a wrong
// sign, motor, order or number format fails the row.
TEST_P(KeyframeSymmetry, SignsFollowTheGroup) {
  KeyframeSkill skill = load(keyframe_file(GetParam().symmetry, one_keyframe(GetParam().positions)));
  EXPECT_EQ(step(skill, 0.0, true), GetParam().expected);
}

// Zeros show that a sign change respects the number's kind: the real 0.0 becomes "-0.0", while the
// integer 0 stays "0". In an inverted pair the value's own sign carries through, so -80.5 goes to
// the left motor as it is and to the right as 80.5. The last argument turns row names into test
// names, which must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keyframe, KeyframeSymmetry,
    testing::Values(
        // inverted pair: +v on the left motor, -v on the right
        SymmetryCase{"hip_roll_10", true, "{Hip_Roll: 10}", at_file_gains("lle2", "10") + at_file_gains("rle2", "-10")},
        // pitch pair: -v on both
        SymmetryCase{"knee_pitch_30", true, "{Knee_Pitch: 30}",
                     at_file_gains("lle4", "-30") + at_file_gains("rle4", "-30")},
        // single motor: -v
        SymmetryCase{"waist_15", true, "{Waist: 15}", at_file_gains("te1", "-15")},
        SymmetryCase{"head_yaw_20", true, "{Head_yaw: 20}", at_file_gains("he1", "-20")},
        // a non-symmetric file never changes a sign
        SymmetryCase{"plain_waist_15", false, "{Waist: 15}", at_file_gains("te1", "15")},
        SymmetryCase{"plain_head_yaw_20", false, "{Head_yaw: 20}", at_file_gains("he1", "20")},
        SymmetryCase{"plain_right_hip_yaw", false, "{Right_Hip_Yaw: -7.25}", at_file_gains("rle3", "-7.25")},
        // reals stay reals, integers integers, through the sign change
        SymmetryCase{"shoulder_roll_real", true, "{Shoulder_Roll: -80.5}",
                     at_file_gains("lae2", "-80.5") + at_file_gains("rae2", "80.5")},
        SymmetryCase{"hip_yaw_30_0", true, "{Hip_Yaw: 30.0}",
                     at_file_gains("lle3", "30.0") + at_file_gains("rle3", "-30.0")},
        SymmetryCase{"ankle_pitch_real_zero", true, "{Ankle_Pitch: 0.0}",
                     at_file_gains("lle5", "-0.0") + at_file_gains("rle5", "-0.0")},
        SymmetryCase{"ankle_roll_integer_zero", true, "{Ankle_Roll: 0}",
                     at_file_gains("lle6", "0") + at_file_gains("rle6", "0")},
        // names in file order, each group's motors left first
        SymmetryCase{"file_order", true, "{Waist: 1, Head_yaw: 2, Elbow_Yaw: 3}",
                     at_file_gains("te1", "-1") + at_file_gains("he1", "-2") + at_file_gains("lae4", "3") +
                         at_file_gains("rae4", "-3")}),
    [](const auto& row) { return std::string(row.param.name); });

class KeyframeMirror : public KeyframeTest, public testing::WithParamInterface<SymmetryCase> {};

// the mirror image about the robot's plane of symmetry: a pair's motors trade targets, roll and yaw change sign
TEST_P(KeyframeMirror, PairsTradeTargetsAndRollAndYawChangeSign) {
  KeyframeSkill skill = load(keyframe_file(GetParam().symmetry, one_keyframe(GetParam().positions)));
  skill.mirror();
  EXPECT_EQ(step(skill, 0.0, true), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keyframe, KeyframeMirror,
    testing::Values(
        SymmetryCase{"right_hip_pitch_to_left", false, "{Right_Hip_Pitch: -40}", at_file_gains("lle1", "-40")},
        SymmetryCase{"left_knee_pitch_to_right", false, "{Left_Knee_Pitch: 60.5}", at_file_gains("rle4", "60.5")},
        SymmetryCase{"left_hip_roll_to_right", false, "{Left_Hip_Roll: 10}", at_file_gains("rle2", "-10")},
        SymmetryCase{"right_ankle_roll_to_left", false, "{Right_Ankle_Roll: 5.5}", at_file_gains("lle6", "-5.5")},
        SymmetryCase{"left_elbow_yaw_to_right", false, "{Left_Elbow_Yaw: -30}", at_file_gains("rae4", "30")},
        SymmetryCase{"right_shoulder_roll_to_left", false, "{Right_Shoulder_Roll: 80}", at_file_gains("lae2", "-80")},
        SymmetryCase{"left_hip_yaw_zero", false, "{Left_Hip_Yaw: 0}", at_file_gains("rle3", "0")},
        // single motors stay, yaw changes sign and pitch keeps it
        SymmetryCase{"waist", false, "{Waist: 15}", at_file_gains("te1", "-15")},
        SymmetryCase{"head_yaw", false, "{Head_yaw: 20}", at_file_gains("he1", "-20")},
        SymmetryCase{"head_pitch", false, "{Head_pitch: 20}", at_file_gains("he2", "20")},
        // a symmetric pose is its own mirror image: the same targets, the right motor first
        SymmetryCase{"symmetric_hip_roll", true, "{Hip_Roll: 10}",
                     at_file_gains("rle2", "-10") + at_file_gains("lle2", "10")},
        SymmetryCase{"symmetric_knee_pitch", true, "{Knee_Pitch: 30}",
                     at_file_gains("rle4", "-30") + at_file_gains("lle4", "-30")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeyframeTest, ARollTargetWithoutANegativeFailsWhenTheMirroredKeyframeIsPlayed) {
  const std::filesystem::path file =
      folder.write("min.yaml", keyframe_file(false, one_keyframe("{Left_Hip_Roll: -9223372036854775808}")));
  KeyframeSkill skill(world.perception, world.modeling, world.action, file);
  skill.mirror();
  try {
    skill.execute(true);
    ADD_FAILURE() << "played";
  } catch (const KeyframeError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "keyframe file " + file.string() + ": a position of 'rle2' cannot be mirrored");
  }
}

TEST_F(KeyframeTest, PositionsKeepTheKindTheyWereWrittenIn) {
  // integer 30 -> "30", real 30.0 -> "30.0", decimal 010 -> "10", 1e3 -> "1000.0"
  KeyframeSkill skill = load(keyframe_file(false, one_keyframe("{Waist: 30, Head_yaw: 30.0, Head_pitch: 010, "
                                                               "Left_Knee_Pitch: 1e3}")));
  // Commands follow the order of the names in the map. 1e3 has no decimal point but its exponent
  // makes it a real, hence the ".0" in its text.
  EXPECT_EQ(step(skill, 0.0, true), at_file_gains("te1", "30") + at_file_gains("he1", "30.0") +
                                        at_file_gains("he2", "10") + at_file_gains("lle4", "1000.0"));
}

TEST_F(KeyframeTest, GainsComeFromTheNameTheKeyframeOrTheFile) {
  // A gain is looked up in three places, nearest first: the p_gains or d_gains entry of the name,
  // then the keyframe's kp or kd, then the file's. The text "unused" is a deliberate probe:
  // reading it would raise "is not a number", so the step passes only if the lookup starts from
  // the positioned names and not from the gain map.
  KeyframeSkill skill = load(keyframe_file(true,
                                           "  - delta: 0\n"
                                           "    kp: 20\n"
                                           "    p_gains: {Hip_Roll: 50, Knee_Pitch: unused}\n"
                                           "    d_gains: {Waist: 4}\n"
                                           "    motor_positions: {Hip_Roll: 10, Waist: 5}\n"
                                           "  - delta: 0\n"
                                           "    motor_positions: {Hip_Roll: 10, Waist: 5}\n"));
  // Hip_Roll: p_gains 50 * 1.2 = 60.0 on both motors, file kd 3 * 1.1; Waist: keyframe kp 20 * 1.2 = 24.0,
  // d_gains 4 * 1.1 = 4.4; an entry for a name the keyframe does not position is never read
  EXPECT_EQ(step(skill, 0.0, true),
            "(lle2 10 0.0 60.0 3.3000000000000003 0.0)(rle2 -10 0.0 60.0 3.3000000000000003 0.0)"
            "(te1 -5 0.0 24.0 4.4 0.0)");
  // the next keyframe has no gains of its own: the file's on every command
  EXPECT_EQ(step(skill, 0.02, false),
            at_file_gains("lle2", "10") + at_file_gains("rle2", "-10") + at_file_gains("te1", "-5"));
}

TEST_F(KeyframeTest, KeyframeGainsApplyToEveryNameWithoutItsOwnAndEmptyGainMapsCountAsAbsent) {
  // Both kinds of file are run because their names resolve differently, to symmetry groups or to
  // motors. The gains must come out the same, and only the sign of the positions may differ.
  for (const bool symmetry : {true, false}) {
    // The empty map and the null both let the lookup fall through to the keyframe's kp and kd, 10
    // and 2.5, and not to the file's 100 and 3. A gain map of another kind, such as a list, is an
    // error instead.
    KeyframeSkill skill = load(keyframe_file(symmetry,
                                             "  - delta: 0\n"
                                             "    kp: 10\n"
                                             "    kd: 2.5\n"
                                             "    p_gains: {}\n"
                                             "    d_gains: ~\n"
                                             "    motor_positions: {Waist: 1, Head_pitch: 2}\n"));
    // 10 * 1.2 = 12.0, 2.5 * 1.1 = 2.75
    const std::string sign = symmetry ? "-" : "";
    EXPECT_EQ(step(skill, 0.0, true), "(te1 " + sign + "1 0.0 12.0 2.75 0.0)(he2 " + sign + "2 0.0 12.0 2.75 0.0)")
        << "symmetry " << symmetry;
  }
}

// The second keyframe gets one step fewer because its clock starts on the step where the first
// runs out, and that step still sends the first one's positions.
TEST_F(KeyframeTest, TwoKeyframesOfDeltaFiftyMillisecondsAreSentOnFourAndThreeSteps) {
  KeyframeSkill skill = load(keyframe_file(false,
                                           "  - delta: 0.05\n    motor_positions: {Waist: 1}\n"
                                           "  - delta: 0.05\n    motor_positions: {Waist: 2}\n"));
  // keyframe 0: clock from step 1 (t 0), runs out on step 4 (t 0.06 >= 0.05);
  // keyframe 1: clock from step 4, runs out on step 7 (t 0.12 - 0.06 >= 0.05)
  const std::vector<int> expected_keyframe = {1, 1, 1, 1, 2, 2, 2};
  for (int k = 0; k < 7; ++k) {
    bool finished = false;
    // Starting at 12.34 shows that only time differences count. The limit 0.05 lies midway between
    // the 0.04 and 0.06 that steps of 0.02 can reach, so rounding in these sums cannot move the
    // switch to another step.
    const std::string commands = step(skill, 12.34 + k * 0.02, k == 0, finished);
    EXPECT_EQ(commands, at_file_gains("te1", std::to_string(expected_keyframe[static_cast<std::size_t>(k)])))
        << "step " << k + 1;
    // Finished is reported on the step that sends the last command, not on the one after it.
    EXPECT_EQ(finished, k == 6) << "step " << k + 1;
  }
  // After the end keyframe_step equals the number of keyframes, one past the last index; the next
  // step relies on this to start afresh.
  EXPECT_EQ(skill.keyframe_step, 2u);
}

struct ClockCase {
  const char* name;
  bool sim_clock;    // the messages carry time -> now
  double now_start;  // [s] time -> now on step 1, advancing 0.02 s a step
  double t_start;    // [s] GS -> t on step 1
  double t_step;     // [s] GS -> t advance per step
};

void PrintTo(const ClockCase& row, std::ostream* out) { *out << row.name; }

class KeyframeClock : public KeyframeTest, public testing::WithParamInterface<ClockCase> {};

// Through the snapshot of each step's message: the routine is timed by the simulation clock, and by the play clock
// only in messages without time -> now.
TEST_P(KeyframeClock, TwoKeyframesOfDeltaFiftyMillisecondsPlayToTheirEnd) {
  const ClockCase& c = GetParam();
  KeyframeSkill skill = load(keyframe_file(false,
                                           "  - delta: 0.05\n    motor_positions: {Waist: 1}\n"
                                           "  - delta: 0.05\n    motor_positions: {Waist: 2}\n"));
  // keyframe 0 runs out on step 4 (0.06 >= 0.05), keyframe 1 on step 7 (0.12 - 0.06 >= 0.05)
  const std::vector<int> expected_keyframe = {1, 1, 1, 1, 2, 2, 2};
  MessageScene scene;
  scene.sim_clock = c.sim_clock;
  for (int k = 0; k < 7; ++k) {
    scene.now = c.now_start + 0.02 * k;
    scene.time = c.t_start + c.t_step * k;
    world.perception.take_in(server_message(scene));
    world.action.CommandList.clear();
    const bool finished = skill.execute(k == 0);
    EXPECT_EQ(world.action.CommandList,
              at_file_gains("te1", std::to_string(expected_keyframe[static_cast<std::size_t>(k)])))
        << "step " << k + 1;
    EXPECT_EQ(finished, k == 6) << "step " << k + 1;
  }
  EXPECT_EQ(skill.keyframe_step, 2u);
}

INSTANTIATE_TEST_SUITE_P(Keyframe, KeyframeClock,
                         testing::Values(
                             // the real server: (t 0.0) in every message, the simulation clock far from 0
                             ClockCase{"play_clock_standing_still", true, 480.0, 0.0, 0.0},
                             ClockCase{"both_clocks_running", true, 1012.34, 12.34, 0.02},
                             // without time -> now the play clock times the routine
                             ClockCase{"no_simulation_clock", false, 0.0, 12.34, 0.02}),
                         [](const auto& row) { return std::string(row.param.name); });

// Each keyframe is held for the same number of steps wherever on the clock the motion starts: the clock's readings
// are hundredths read from text, or sums of physics steps, whose differences miss the decimals they stand for by
// a little either way. Deltas of the get-up routines, steps 0.02 s apart: the first keyframe is sent on
// ceil(d / 0.02) + 1 steps, every later one on ceil(d / 0.02).
TEST_F(KeyframeTest, AKeyframeIsHeldForItsStepsWhateverTheClockReadsAtTheStart) {
  const std::vector<std::pair<const char*, int>> deltas = {{"0.44", 22}, {"0.45", 23}, {"0.4", 20},  {"0.78", 39},
                                                           {"0.36", 18}, {"1.0", 50},  {"0.26", 13}, {"0.13", 7}};
  std::string text;
  for (std::size_t k = 0; k < deltas.size(); ++k)
    text +=
        std::string("  - delta: ") + deltas[k].first + "\n    motor_positions: {Waist: " + std::to_string(k) + "}\n";
  KeyframeSkill skill = load(keyframe_file(false, text));
  std::vector<int> expected;
  for (const auto& [delta, steps] : deltas) expected.push_back(steps);
  expected[0] += 1;
  // the clock as the wire gives it (hundredths), from several starts, and as a world of 0.005 s steps sums it
  const auto wire = [](double start, int k) {
    return std::stod(std::to_string(std::lround((start + 0.02 * k) * 100)) + "e-2");
  };
  const auto summed = [](double start, int k) {
    double t = start;
    for (int s = 0; s < 4 * k; ++s) t += 0.005;
    return t;
  };
  for (const double start : {3.0, 7.46, 12.34, 55.5, 1.3}) {
    for (const bool on_wire : {true, false}) {
      std::vector<int> held(deltas.size(), 0);
      bool finished = false;
      for (int k = 0; !finished && k < 400; ++k) {
        const std::string commands = step(skill, on_wire ? wire(start, k) : summed(start, k), k == 0, finished);
        for (std::size_t j = 0; j < deltas.size(); ++j)
          if (commands == at_file_gains("te1", std::to_string(j))) ++held[j];
      }
      EXPECT_TRUE(finished) << "start " << start;
      EXPECT_EQ(held, expected) << "start " << start << (on_wire ? ", clock from the wire" : ", summed clock");
    }
  }
}

// The clock starts and is compared on the same step, so the elapsed time is 0, and 0 >= delta
// holds for 0, 0.0 and -0.5 alike.
TEST_F(KeyframeTest, AKeyframeOfDeltaZeroOrLessFinishesOnItsOnlyStep) {
  for (const char* delta : {"0", "0.0", "-0.5"}) {
    KeyframeSkill skill =
        load(keyframe_file(false, std::string("  - delta: ") + delta + "\n    motor_positions: {Waist: 1}\n"));
    for (int k = 0; k < 3; ++k) {  // a reset on every step finishes on every step
      bool finished = false;
      EXPECT_EQ(step(skill, 5.0 + k * 0.02, true, finished), at_file_gains("te1", "1"));
      EXPECT_TRUE(finished) << "delta " << delta << ", step " << k + 1;
    }
  }
}

TEST_F(KeyframeTest, AResetEveryStepNeverFinishesALongerMotionAndAResetRestartsIt) {
  KeyframeSkill skill = load(keyframe_file(false,
                                           "  - delta: 0\n    motor_positions: {Waist: 1}\n"
                                           "  - delta: 0\n    motor_positions: {Waist: 2}\n"));
  // Set to true beforehand so that the first EXPECT_FALSE proves that execute wrote the flag.
  bool finished = true;
  // Each reset goes back to keyframe 0. It runs out at once, but keyframe 1 is still to come, so
  // the motion is not finished however often this repeats.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(step(skill, k * 0.02, true, finished), at_file_gains("te1", "1"));
    EXPECT_FALSE(finished);
  }
  // Without a reset the motion goes on from keyframe 1, because keyframe 0 had already run out on
  // the last reset step.
  EXPECT_EQ(step(skill, 0.06, false, finished), at_file_gains("te1", "2"));
  EXPECT_TRUE(finished);
  // a step after the end without a reset starts the motion afresh, as a reset would
  EXPECT_EQ(step(skill, 0.08, false, finished), at_file_gains("te1", "1"));
  EXPECT_FALSE(finished);
  // The index is 1 and not 0 because the restarted keyframe 0, with delta 0, ran out within this
  // same step.
  EXPECT_EQ(skill.keyframe_step, 1u);
}

TEST_F(KeyframeTest, AFirstStepWithoutResetStartsTheClockThere) {
  KeyframeSkill skill = load(keyframe_file(false, "  - delta: 0.05\n    motor_positions: {Waist: 1}\n"));
  // The start time stays empty until the first step, which is how a fresh skill can tell that its
  // clock has not been started.
  EXPECT_FALSE(skill.keyframe_start_time.has_value());
  bool finished = true;
  step(skill, 3.0, false, finished);
  EXPECT_FALSE(finished);
  // The clock takes the snapshot time of this step, so the elapsed time is 3.0 - 3.0 = 0, less
  // than 0.05, and the keyframe goes on.
  EXPECT_EQ(skill.keyframe_start_time, 3.0);
}

// Faults in the keys at the top of the file, which stop the construction of the skill. Faults
// inside a keyframe are the subject of BadKeyframeCase.
struct BadFileCase {
  const char* name;
  const char* text;
  const char* expected;  // the message after "keyframe file <path>: "
};

void PrintTo(const BadFileCase& row, std::ostream* out) { *out << row.name; }

class KeyframeBadFile : public KeyframeTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(KeyframeBadFile, FailsConstructionNamingTheFileAndTheKey) {
  const std::filesystem::path file = folder.write("bad.yaml", GetParam().text);
  try {
    KeyframeSkill skill(world.perception, world.modeling, world.action, file);
    // ADD_FAILURE records the failure without throwing, so it cannot be mistaken for the expected
    // error. An exception of another type passes the handler below and fails the test as well.
    ADD_FAILURE() << "constructed";
  } catch (const DataFileError& failure) {
    // rfind with start position 0 can match only at the front, so this is a "starts with" test. A
    // row may thus give just the stable beginning of a message, such as "not YAML".
    EXPECT_EQ(std::string(failure.what()).rfind("keyframe file " + file.string() + ": " + GetParam().expected, 0), 0u)
        << failure.what();
  }
}

// An empty keyframe list is no fault at construction, so rows can use `keyframes: []` and fail on
// the key they are about. An empty file reads as null and is reported by its first missing key,
// not as a wrong top level. In the last row 1.7e308 is itself finite, but 1.1 times it, 1.87e308,
// exceeds the largest double, about 1.798e308.
INSTANTIATE_TEST_SUITE_P(
    Keyframe, KeyframeBadFile,
    testing::Values(
        BadFileCase{"empty_file", "", "key 'symmetry' missing"},
        BadFileCase{"not_yaml", "symmetry: [true\n", "not YAML"},
        BadFileCase{"top_level_list", "- symmetry\n", "the top level is not a map"},
        BadFileCase{"no_symmetry", "kp: 1\nkd: 1\nkeyframes: []\n", "key 'symmetry' missing"},
        BadFileCase{"no_keyframes", "symmetry: true\nkp: 1\nkd: 1\n", "key 'keyframes' missing"},
        BadFileCase{"no_kp", "symmetry: true\nkd: 1\nkeyframes: []\n", "key 'kp' missing"},
        BadFileCase{"no_kd", "symmetry: true\nkp: 1\nkeyframes: []\n", "key 'kd' missing"},
        BadFileCase{"symmetry_yes", "symmetry: yes\nkp: 1\nkd: 1\nkeyframes: []\n", "key 'symmetry' is not a boolean"},
        BadFileCase{"kp_quoted", "symmetry: true\nkp: '1'\nkd: 1\nkeyframes: []\n", "key 'kp' is not a number"},
        BadFileCase{"keyframes_map", "symmetry: true\nkp: 1\nkd: 1\nkeyframes: {}\n", "key 'keyframes' is not a list"},
        BadFileCase{"keyframes_null", "symmetry: true\nkp: 1\nkd: 1\nkeyframes:\n", "key 'keyframes' is not a list"},
        BadFileCase{"kp_twice", "symmetry: true\nkp: 1\nkd: 1\nkp: 2\nkeyframes: []\n", "key 'kp' appears twice"},
        BadFileCase{"integer_too_large", "symmetry: true\nkp: 9223372036854775808\nkd: 1\nkeyframes: []\n",
                    "integer 9223372036854775808 is out of range"},
        // the file's gains are sent by every keyframe without its own: a command must never carry nan or inf
        BadFileCase{"kp_nan", "symmetry: true\nkp: .nan\nkd: 1\nkeyframes: []\n",
                    "key 'kp' is nan, should be a finite number"},
        BadFileCase{"kd_sent_overflows", "symmetry: true\nkp: 1\nkd: 1.7e308\nkeyframes: []\n",
                    "key 'kd' is 1.7e+308, whose 1.1 multiple sent is not finite"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeyframeTest, AMissingFileFailsConstruction) {
  EXPECT_THROW(KeyframeSkill(world.perception, world.modeling, world.action, folder.path / "absent.yaml"),
               DataFileError);
}

struct BadKeyframeCase {
  const char* name;
  bool symmetry;
  const char* keyframes;
  int failing_step;      // 1 is the reset step
  const char* expected;  // the message after "keyframe file <path>"
  // Empty where the failure comes before the first command is complete.
  const char* appended;  // the commands of the failing step before the failure
};

void PrintTo(const BadKeyframeCase& row, std::ostream* out) { *out << row.name; }

class KeyframeBadKeyframe : public KeyframeTest, public testing::WithParamInterface<BadKeyframeCase> {};

TEST_P(KeyframeBadKeyframe, FailsOnTheStepThatPlaysIt) {
  const std::filesystem::path file = folder.write("bad.yaml", keyframe_file(GetParam().symmetry, GetParam().keyframes));
  // Constructed outside the try block on purpose: an exception here fails the test, which proves
  // that the content of keyframes is not checked until they are played.
  KeyframeSkill skill(world.perception, world.modeling, world.action, file);  // nothing raised yet
  // Plays the good keyframes before the bad one, with a reset on the first step only. For
  // failing_step 1 the loop body does not run.
  for (int k = 1; k < GetParam().failing_step; ++k) EXPECT_NO_THROW(step(skill, k * 0.02, k == 1)) << "step " << k;
  // Drops the commands of the good steps, so that the last check sees only what the failing step
  // appended.
  world.action.CommandList.clear();
  try {
    // The reset must be passed only when the first step is the failing one; on a later step it
    // would replay keyframe 0 and miss the bad keyframe.
    skill.execute(GetParam().failing_step == 1);
    ADD_FAILURE() << "played";
  } catch (const KeyframeError& failure) {
    // Here the whole message is compared, not just its beginning, so rows must spell it out to the
    // end.
    EXPECT_EQ(std::string(failure.what()), "keyframe file " + file.string() + GetParam().expected);
  }
  // A failure does not take back what was already appended: the caller finds the commands of the
  // motors handled before the bad entry still in the list.
  EXPECT_EQ(world.action.CommandList, GetParam().appended);
}

// Names are handled in file order, each one's commands appended before the next is checked, so
// Waist is sent before the infinite Hip_Roll fails. The integer -9223372036854775808 can be read,
// but a symmetric file sends Waist negated, and 9223372036854775808 does not fit into 64 signed
// bits. For kp 1.6e308 the gain sent would be 1.2 times that, 1.92e308, beyond the largest double.
INSTANTIATE_TEST_SUITE_P(
    Keyframe, KeyframeBadKeyframe,
    testing::Values(
        BadKeyframeCase{"empty_list", true, "  []\n", 1, ": the keyframe list is empty", ""},
        BadKeyframeCase{"not_a_map", true, "  - 5\n", 1, ", keyframe 0: not a map", ""},
        BadKeyframeCase{"no_motor_positions", true, "  - delta: 0\n", 1, ", keyframe 0: 'motor_positions' missing", ""},
        BadKeyframeCase{"motor_name_in_symmetric_file", true, "  - delta: 0\n    motor_positions: {Left_Hip_Roll: 1}\n",
                        1, ", keyframe 0: 'Left_Hip_Roll' is not a symmetry group", ""},
        BadKeyframeCase{"group_name_in_plain_file", false, "  - delta: 0\n    motor_positions: {Hip_Roll: 1}\n", 1,
                        ", keyframe 0: 'Hip_Roll' is not a motor name", ""},
        BadKeyframeCase{"quoted_position", false, "  - delta: 0\n    motor_positions: {Waist: '1'}\n", 1,
                        ", keyframe 0: position of 'Waist' is not a number", ""},
        BadKeyframeCase{"kp_not_a_number", false, "  - delta: 0\n    kp: fast\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'kp' is not a number", ""},
        BadKeyframeCase{"p_gains_list", false, "  - delta: 0\n    p_gains: [1]\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'p_gains' is not a map", ""},
        BadKeyframeCase{"d_gains_entry_not_a_number", false,
                        "  - delta: 0\n    d_gains: {Waist: high}\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'd_gains' of 'Waist' is not a number", ""},
        BadKeyframeCase{"least_integer_negated", true,
                        "  - delta: 0\n    motor_positions: {Waist: -9223372036854775808}\n", 1,
                        ", keyframe 0: position of 'Waist' cannot be negated", ""},
        // the commands of a keyframe without "delta" are appended before it fails
        BadKeyframeCase{"no_delta", false, "  - motor_positions: {Waist: 1}\n", 1, ", keyframe 0: 'delta' missing",
                        "(te1 1 0.0 120.0 3.3000000000000003 0.0)"},
        BadKeyframeCase{"nan_delta", false, "  - delta: .nan\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'delta' is not a number", "(te1 1 0.0 120.0 3.3000000000000003 0.0)"},
        // no nan or inf reaches a command: targets and gains are finite, and so are the gains sent
        BadKeyframeCase{"nan_position", false, "  - delta: 0\n    motor_positions: {Waist: .nan}\n", 1,
                        ", keyframe 0: position of 'Waist' is nan, should be a finite number", ""},
        BadKeyframeCase{"infinite_position_after_a_good_one", true,
                        "  - delta: 0\n    motor_positions: {Waist: 1, Hip_Roll: -.inf}\n", 1,
                        ", keyframe 0: position of 'Hip_Roll' is -inf, should be a finite number",
                        "(te1 -1 0.0 120.0 3.3000000000000003 0.0)"},
        BadKeyframeCase{"infinite_kp", false, "  - delta: 0\n    kp: .inf\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'kp' is inf, should be a finite number", ""},
        BadKeyframeCase{"nan_kd", false, "  - delta: 0\n    kd: .NaN\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'kd' is nan, should be a finite number", ""},
        BadKeyframeCase{"p_gains_entry_infinite", false,
                        "  - delta: 0\n    p_gains: {Waist: -.inf}\n    motor_positions: {Waist: 1}\n", 1,
                        ", keyframe 0: 'p_gains' of 'Waist' is -inf, should be a finite number", ""},
        BadKeyframeCase{"kp_sent_overflows", false, "  - delta: 0\n    kp: 1.6e308\n    motor_positions: {Waist: 1}\n",
                        1, ", keyframe 0: 'kp' is 1.6e+308, whose 1.2 multiple sent is not finite", ""},
        // a bad second keyframe fails only when it is played
        BadKeyframeCase{"bad_second_keyframe", false,
                        "  - delta: 0\n    motor_positions: {Waist: 1}\n  - delta: 0\n    motor_positions: {Hip: 1}\n",
                        2, ", keyframe 1: 'Hip' is not a motor name", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
