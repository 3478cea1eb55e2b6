// Tests the world model update: torso rotation and velocity, ball smoothing, teammate rows, fallen flag.
#include "modeling/modeling.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "modeling/projection.hpp"
#include "tests/support/server_messages.hpp"
#include "utils/errors.hpp"
#include "utils/units.hpp"

namespace {

// sums of a few products of exact decimals
constexpr double TOLERANCE = 1e-12;

// the point of a reading (1 m straight ahead of the camera) with the torso upright at (0, 0, 0.5) and the
// head straight: p_H1 + p_H2 + p_cam + (1, 0, 0) = (1.1125, 0, 0.42485) above the torso
const Eigen::Vector3d AHEAD(1.1125, 0, 0.5 + 0.42485);

// a scene with the torso upright at (0, 0, 0.5), the head straight, and nothing seen
MessageScene plain_scene() {
  // The default scene has the torso at (-10, 0, 0.66), so all three coordinates are set: AHEAD
  // holds only for a torso at x = y = 0 and height 0.5.
  MessageScene scene;
  scene.torso[0] = scene.torso[1] = 0.0;
  scene.torso[2] = 0.5;
  // The default head pitch is not zero (he2 is sent as -2.50). Both head angles enter the
  // projection, so they are pinned to 0 here.
  scene.head = {{0.0, 0.0}};
  // An empty text replaces the ball that a default scene sees; tests that need a sighting
  // overwrite it.
  scene.see = "";
  return scene;
}

// a scene that sees the ball 1 m straight ahead of the camera
MessageScene ball_ahead_scene() {
  MessageScene scene = plain_scene();
  // Distance 1 with azimuth and elevation 0 projects to AHEAD, but only while torso and head stay
  // as plain_scene sets them.
  scene.see = "(B (pol 1 0 0))";
  return scene;
}

// Keeps one snapshot and one model across several step calls, so a test can check what carries
// over between updates: the previous torso position, the smoothed ball and the teammate rows.
class WorldModel : public ::testing::Test {
 protected:
  // take in the scene, then build the model (on the first call) and update it
  void step(const MessageScene& scene) {
    // The message goes in first, so that the snapshot is already filled when the model is built
    // from it.
    perception.take_in(server_message(scene));
    // Built once and then kept: a new model per call would lose the previous position and the
    // smoothing state that the multi-step tests rely on.
    if (!modeling) modeling = std::make_unique<Modeling>(perception);
    modeling->update();
  }

  // Declared in order of dependence. Members are destroyed in reverse, so the model goes before
  // the snapshot it reads, and the snapshot before its link.
  Communication link{"127.0.0.1", 1};
  Perception perception{link};
  std::unique_ptr<Modeling> modeling;
};

TEST_F(WorldModel, FirstUpdateHasNoVelocityAndTheTorsoMatrix) {
  MessageScene scene = plain_scene();
  scene.quat[0] = 0.5;
  scene.quat[1] = scene.quat[2] = scene.quat[3] = 0.5;
  step(scene);
  EXPECT_EQ(modeling->torso_linvel, Eigen::Vector3d::Zero());
  EXPECT_EQ(modeling->torso_xmat, quat_to_R(Eigen::Vector4d(0.5, 0.5, 0.5, 0.5)));
  EXPECT_EQ(modeling->torso_pos_ant, Eigen::Vector3d(0, 0, 0.5));
  EXPECT_FALSE(modeling->is_ball_visible);
  // never seen: the clock at play time 0, now - t = 1000.00 - 0.00
  EXPECT_EQ(modeling->ball_last_seen, 1000.0);
  EXPECT_EQ(modeling->ball_abs_pos, Eigen::Vector3d::Zero());
  EXPECT_FALSE(modeling->ball_sighting);
  EXPECT_FALSE(modeling->is_fallen);
}

TEST_F(WorldModel, AJumpShowsAsOneCycleOfVelocity) {
  MessageScene scene = plain_scene();
  step(scene);
  // The scene's time is left unchanged, yet a speed comes out: the divisor is the fixed cycle of
  // 0.02 s, not the difference of two message times.
  scene.torso[0] = 1.0;
  step(scene);
  // 1 m / 0.02 s = 50 m/s
  EXPECT_TRUE(modeling->torso_linvel.isApprox(Eigen::Vector3d(50, 0, 0), TOLERANCE));
  // The same scene again: the previous position has caught up with x = 1, so the difference is
  // exactly zero. The velocity is not smoothed, unlike the ball.
  step(scene);
  EXPECT_EQ(modeling->torso_linvel, Eigen::Vector3d::Zero());
}

TEST_F(WorldModel, BallEstimateMovesAQuarterOfTheWayPerSighting) {
  MessageScene scene = ball_ahead_scene();
  scene.time = 3.5;
  step(scene);
  // 0.25 p; the sighting itself is p
  EXPECT_TRUE(modeling->ball_abs_pos.isApprox(0.25 * AHEAD, TOLERANCE));
  ASSERT_TRUE(modeling->ball_sighting);
  EXPECT_TRUE(modeling->ball_sighting->isApprox(AHEAD, TOLERANCE));
  EXPECT_TRUE(modeling->is_ball_visible);
  // the clock: the scene's simulation time, 1000 s ahead of its play time
  EXPECT_EQ(modeling->ball_last_seen, 1003.5);
  scene.time = 3.52;
  step(scene);
  step(scene);
  // 1 - 0.75^3 = 0.578125
  EXPECT_TRUE(modeling->ball_abs_pos.isApprox(0.578125 * AHEAD, TOLERANCE));
  EXPECT_EQ(modeling->ball_last_seen, 1003.52);

  // not seen: estimate and time of the last sighting stay
  MessageScene unseen = plain_scene();
  unseen.time = 4.0;
  step(unseen);
  EXPECT_FALSE(modeling->is_ball_visible);
  EXPECT_TRUE(modeling->ball_abs_pos.isApprox(0.578125 * AHEAD, TOLERANCE));
  EXPECT_TRUE(modeling->ball_sighting->isApprox(AHEAD, TOLERANCE));
  EXPECT_EQ(modeling->ball_last_seen, 1003.52);
}

struct SightingCase {
  const char* name;
  std::optional<double> now;  // [s] time -> now of both messages; nothing: none
  double first_t;             // [s] GS -> t of the first message, in which the ball is not seen
  double seen_t;              // [s] GS -> t of the second, in which it is
  double never_seen;          // [s] ball_last_seen after the first message
  double last_seen;           // [s] ball_last_seen after the second
  friend void PrintTo(const SightingCase& row, std::ostream* out) { *out << row.name; }
};

class Sighting : public WorldModel, public ::testing::WithParamInterface<SightingCase> {};

TEST_P(Sighting, IsTimedOnTheClock) {
  const SightingCase& c = GetParam();
  MessageScene scene = plain_scene();
  scene.sim_clock = c.now.has_value();
  scene.now = c.now;
  scene.time = c.first_t;
  step(scene);
  EXPECT_EQ(modeling->ball_last_seen, c.never_seen);
  scene = ball_ahead_scene();
  scene.sim_clock = c.now.has_value();
  scene.now = c.now ? std::optional<double>(*c.now + 0.02) : std::nullopt;
  scene.time = c.seen_t;
  step(scene);
  EXPECT_EQ(modeling->ball_last_seen, c.last_seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sighting,
    ::testing::Values(
        // the play clock standing at 0: never seen counts as seen at the first message, 480.0 - 0.0
        SightingCase{"play_clock_standing_still", 480.0, 0.0, 0.0, 480.0, 480.02},
        // joined in play: 480.0 - 12.0 = 468.0, the clock's reading at play time 0
        SightingCase{"both_clocks_running", 480.0, 12.0, 12.02, 468.0, 480.02},
        // no time -> now: the play clock, never seen at play time 0 as ever
        SightingCase{"no_simulation_clock", std::nullopt, 12.0, 12.02, 0.0, 12.02}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WorldModel, BallReadingUsesHeadAnglesAndDegrees) {
  MessageScene scene = plain_scene();
  scene.torso[0] = -3.0;
  scene.head = {{30.0, 15.0}};
  scene.see = "(B (pol 4 -20 -10))";
  step(scene);
  const Eigen::Vector3d p =
      object_world_from_polar_offline(Eigen::Vector3d(-3, 0, 0.5), Eigen::Vector4d(1, 0, 0, 0), deg_to_rad(30.0),
                                      deg_to_rad(15.0), 4, deg_to_rad(-20.0), deg_to_rad(-10.0));
  EXPECT_TRUE(modeling->ball_abs_pos.isApprox(0.25 * p, TOLERANCE));
}

struct TeammateCase {
  const char* name;
  const char* see;
  int row;                              // the row that moves to 0.25 * AHEAD; -1: no row moves
  const char* own_team = "Tavrelings";  // the team name the player registered with
};

class Teammates : public ::testing::TestWithParam<TeammateCase> {};

TEST_P(Teammates, OnlyOwnTeamPlayersWithAHeadReadingMoveTheirRow) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  // Set before take_in, which compares this name with the left team to choose the side.
  perception.team_name = GetParam().own_team;
  MessageScene scene = plain_scene();
  // The own team is on the left in every case, so the pose is used as received. On the right it
  // would be turned by half a circle and the point would land at x = -1.1125.
  scene.team_left = GetParam().own_team;
  scene.see = GetParam().see;
  perception.take_in(server_message(scene));
  Modeling modeling(perception);
  modeling.update();
  for (int row = 0; row < 7; ++row) {
    const Eigen::Vector3d expected = row == GetParam().row ? Eigen::Vector3d(0.25 * AHEAD) : Eigen::Vector3d(0, 0, 0);
    // The norm of the difference is used because isApprox scales its tolerance by the smaller
    // norm, which is 0 for a row expected to stay put.
    EXPECT_TRUE((modeling.players_pos[static_cast<std::size_t>(row)] - expected).norm() < TOLERANCE) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Teammates,
    ::testing::Values(
        TeammateCase{"home_id_3_with_head", "(P (team Tavrelings) (id 3) (head (pol 1 0 0)))", 2},
        TeammateCase{"home_id_7_among_others",
                     "(P (team Opponents) (id 7) (head (pol 5 5 5))) (P (team Tavrelings) (id 7) (head (pol 1 0 0)))",
                     6},
        TeammateCase{"home_without_head", "(P (team Tavrelings) (id 3) (rfoot (pol 1 0 0)))", -1},
        TeammateCase{"home_with_empty_head", "(P (team Tavrelings) (id 3) (head))", -1},
        TeammateCase{"home_head_without_pol", "(P (team Tavrelings) (id 3) (head (x 1)))", -1},
        TeammateCase{"opponent_id_3", "(P (team Opponents) (id 3) (head (pol 1 0 0)))", -1},
        TeammateCase{"home_id_0", "(P (team Tavrelings) (id 0) (head (pol 1 0 0)))", -1},
        TeammateCase{"home_id_8", "(P (team Tavrelings) (id 8) (head (pol 1 0 0)))", -1},
        TeammateCase{"empty_entry", "(P)", -1},
        TeammateCase{"team_named_test", "(P (team test) (id 3) (head (pol 1 0 0)))", -1},
        // teammates are the players of the team name the player registered with
        TeammateCase{"own_team_rivals",
                     "(P (team Tavrelings) (id 2) (head (pol 1 0 0))) "
                     "(P (team Rivals) (id 3) (head (pol 1 0 0)))",
                     2, "Rivals"}),
    [](const auto& row) { return row.param.name; });

// the decision maker's write of the own row stays, and later smoothing starts from it
TEST_F(WorldModel, SmoothingOfARowStartsFromWhatWasWrittenThere) {
  MessageScene scene = plain_scene();
  step(scene);
  // A start far from zero tells the two possible results apart: x becomes 0.75 * 4 + 0.25 * 1.1125
  // = 3.278125, against 0.278125 if the row began at zero.
  modeling->players_pos[1] = Eigen::Vector3d(4, 4, 4);
  scene.see = "(P (team Tavrelings) (id 2) (head (pol 1 0 0)))";
  step(scene);
  EXPECT_TRUE(modeling->players_pos[1].isApprox(0.75 * Eigen::Vector3d(4, 4, 4) + 0.25 * AHEAD, TOLERANCE));
}

struct FallenCase {
  const char* name;
  double height;
  bool fallen;
};

class Fallen : public ::testing::TestWithParam<FallenCase> {};

TEST_P(Fallen, BelowThirtyCentimetres) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  MessageScene scene = plain_scene();
  scene.torso[2] = GetParam().height;
  perception.take_in(server_message(scene));
  Modeling modeling(perception);
  // One update is enough, as the flag follows the current height without any history.
  modeling.update();
  EXPECT_EQ(modeling.is_fallen, GetParam().fallen);
}

// The limit is strict: a torso at exactly 0.3 still counts as upright.
INSTANTIATE_TEST_SUITE_P(Cases, Fallen,
                         ::testing::Values(FallenCase{"upright", 0.66, false}, FallenCase{"exactly_0_3", 0.3, false},
                                           FallenCase{"just_below", 0.299, true}, FallenCase{"lying", 0.1, true}),
                         [](const auto& row) { return row.param.name; });

struct FailureCase {
  const char* name;
  MessageScene scene;
  const char* kind;
  const char* text;
};

class UpdateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpdateFailure, SaysWhatIsMissingOrWrong) {
  Communication link("127.0.0.1", 1);
  Perception perception(link);
  // This stays outside the try block: the messages must pass the snapshot, so that the failure
  // caught below can only come from update.
  perception.take_in(server_message(GetParam().scene));
  Modeling modeling(perception);
  try {
    modeling.update();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), GetParam().kind);
    // Both sides are character pointers, so the string form is needed to compare the texts and not
    // the addresses.
    EXPECT_STREQ(failure.what(), GetParam().text);
  }
}

// With joints set to false the message carries no joint angles at all, while See can still hold a
// reading that needs them.
MessageScene with_see(const char* see, bool joints = true) {
  MessageScene scene = plain_scene();
  scene.see = see;
  scene.joints = joints;
  return scene;
}

// An empty (P) is passed over in Teammates, but an entry with content must name its team, and one
// of the own team needs an id. The id 2.0 is refused for being sent with a decimal point, although
// its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFailure,
    ::testing::Values(
        FailureCase{"ball_without_head_joints", with_see("(B (pol 1 0 0))", false), "MissingPerceptor",
                    "missing perceptor HJ for the head: the message holds 0 joint angles, the head yaw and pitch are "
                    "joints 0 and 1"},
        FailureCase{"player_without_team", with_see("(P (id 3))"), "MissingPerceptor",
                    "missing perceptor See -> P -> team"},
        FailureCase{"home_player_without_id", with_see("(P (team Tavrelings))"), "MissingPerceptor",
                    "missing perceptor See -> P -> id"},
        FailureCase{"home_player_id_not_whole", with_see("(P (team Tavrelings) (id 2.0))"), "BadPerceptor",
                    "perceptor See -> P -> id holds the number 2.0, should be a whole player number"},
        FailureCase{"player_as_list", with_see("(P 1 2)"), "BadPerceptor",
                    "perceptor See -> P holds the integer 1, should be a map with team and id"},
        FailureCase{"home_head_pol_short", with_see("(P (team Tavrelings) (id 3) (head (pol 1 0)))"), "BadPerceptor",
                    "perceptor See -> P -> head -> pol holds 2 values, should hold 3 numbers"}),
    [](const auto& row) { return row.param.name; });

// nothing to project: a message without joints is no failure of the update
TEST_F(WorldModel, WithoutJointsAndNothingSeenTheUpdateRuns) {
  MessageScene scene = plain_scene();
  // The same lack of joints fails in the row ball_without_head_joints: the head angles are asked
  // for only when a reading has to be projected.
  scene.joints = false;
  step(scene);
  EXPECT_FALSE(modeling->is_ball_visible);
}

std::string read_data_file(const std::string& name) {
  std::ifstream file(std::string(PLAYER_TEST_DATA_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// the whole road of a realistic message: snapshot, then world model
TEST_F(WorldModel, RealisticMessage) {
  perception.take_in(read_data_file("server_message.txt"));
  modeling = std::make_unique<Modeling>(perception);
  modeling->update();
  const Eigen::Vector3d torso(-8.412, 1.207, 0.652);
  const Eigen::Vector4d quat(0.99813, 0.01231, -0.02174, 0.05712);
  const auto seen = [&](double r, double az, double el) {
    // head yaw 12.5 deg and pitch -20 deg from joints he1 and he2
    return object_world_from_polar_offline(torso, quat, deg_to_rad(12.5), deg_to_rad(-20.0), r, deg_to_rad(az),
                                           deg_to_rad(el));
  };
  EXPECT_EQ(modeling->torso_xmat, quat_to_R(quat));
  EXPECT_EQ(modeling->torso_linvel, Eigen::Vector3d::Zero());
  EXPECT_TRUE(modeling->ball_abs_pos.isApprox(0.25 * seen(4.21, -8.30, -19.50), TOLERANCE));
  EXPECT_EQ(modeling->ball_last_seen, 146.52);  // time -> now, not GS -> t
  // home players 2, 5 and 7 are seen with their heads; the opponents change nothing
  EXPECT_TRUE(modeling->players_pos[1].isApprox(0.25 * seen(6.32, 24.10, -7.85), TOLERANCE));
  EXPECT_TRUE(modeling->players_pos[4].isApprox(0.25 * seen(3.05, -12.40, -14.20), TOLERANCE));
  EXPECT_TRUE(modeling->players_pos[6].isApprox(0.25 * seen(9.87, 2.35, -4.10), TOLERANCE));
  for (const std::size_t row : {0u, 2u, 3u, 5u}) EXPECT_EQ(modeling->players_pos[row], Eigen::Vector3d::Zero());
  EXPECT_FALSE(modeling->is_fallen);
}

}  // namespace
