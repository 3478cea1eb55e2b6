// Tests the training environments of the walking network: the observation they give the trainer is the one
// the walking policy builds from the same state, their actions mean what the walking policy's outputs mean,
// and a seeded batch steps the same whatever the number of threads.
#include "tools/train/train_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "behavior/walk.hpp"
#include "decision_maker/decision_maker.hpp"
#include "represetations/spatial.hpp"
#include "sim/worlds/physics/physics_failure.hpp"
#include "tests/support/player_rig.hpp"
#include "utils/units.hpp"

namespace {

const std::filesystem::path TEST_DATA = PLAYER_TEST_DATA_DIR;

// snapshot and world model over a link that is never connected
struct Rig {
  Communication com{"127.0.0.1", 1};
  Perception perception{com};
  Modeling modeling{perception};
  Act action;
};

// the snapshot and world model the player would hold for the environment's robot: joint angles, speeds and
// gyro as the sensors read them, in the degrees of the wire, the torso rotation of the torso quaternion, the velocity
// as the change of the torso position over one 0.02 s cycle
void take_in(Rig& rig, const sim::RobotSensors& s, const Eigen::Vector3d& previous_pos) {
  rig.perception.joints_pos.positions.clear();
  rig.perception.joints_pos.speeds.clear();
  for (std::size_t j = 0; j < s.joint_angle.size(); ++j) {
    rig.perception.joints_pos.positions.push_back(rad_to_deg(s.joint_angle[j]));
    rig.perception.joints_pos.speeds.push_back(rad_to_deg(s.joint_speed[j]));
  }
  rig.perception.gyro_pos = s.gyro * (180.0 / std::numbers::pi);
  rig.perception.torso_pos = s.torso_pos;
  rig.perception.quat_pos = s.torso_quat;
  const Eigen::Vector4d& q = s.torso_quat;
  rig.modeling.torso_xmat = Eigen::Quaterniond(q[0], q[1], q[2], q[3]).normalized().toRotationMatrix();
  rig.modeling.torso_linvel = (s.torso_pos - previous_pos) / 0.02;
}

struct Observed {
  std::array<float, WALK_OBS_SIZE> obs{};
  std::array<float, TRAIN_PRIVILEGED_SIZE> privileged{};
};

Observed observe(const TrainEnvs& envs, int i) {
  Observed o;
  envs.observe(i, o.obs, o.privileged);
  return o;
}

// The walking policy runs the feedback network (output = its previous output + 0.01 (j + 1)) on the state of
// environment 0, and the environment is stepped with the policy's output: at every step the environment's
// observation must equal the policy's element by element, through a running command, a standing one and a
// turn, so the command, phase, previous action and velocity all take part.
TEST(TrainEnv, ObservationIsTheWalkingPolicysForTheSameState) {
  TrainEnvs envs(1, 1, 7);
  envs.config.fixed_commands = true;
  // the robot may stumble under the growing actions; no episode may end during the test
  envs.config.fall_height = -10;
  envs.config.fall_up_z = -10;
  std::vector<float> obs(WALK_OBS_SIZE), privileged(TRAIN_PRIVILEGED_SIZE), info(TRAIN_INFO_SIZE),
      terminal_obs(WALK_OBS_SIZE), terminal_privileged(TRAIN_PRIVILEGED_SIZE);
  std::uint8_t done = 0, truncated = 0;
  envs.reset(obs.data(), privileged.data());
  TrainEnv& env = *envs.envs[0];
  // the walking policy's gait phase at construction
  env.robots[0].phase = {0.0, std::numbers::pi};

  Rig rig;
  take_in(rig, env.world.sensors(0), env.robots[0].previous_torso_pos);
  Walk walk(rig.perception, rig.modeling, rig.action, TEST_DATA / "walk_feedback.onnx");

  const std::array<Eigen::Vector3d, 3> commands = {Eigen::Vector3d(0.3, 0.1, 0.0), Eigen::Vector3d(0, 0, 0.005),
                                                   Eigen::Vector3d(0, 0, 0.3)};
  int step = 0;
  for (const Eigen::Vector3d& command : commands) {
    const std::array<float, 3> c = {float(command[0]), float(command[1]), float(command[2])};
    envs.set_commands(c.data());
    for (int k = 0; k < 4; ++k, ++step) {
      const Eigen::Vector3d previous_pos = env.robots[0].previous_torso_pos;
      take_in(rig, env.world.sensors(0), previous_pos);
      // the environment holds its command in float, as the trainer gives it
      walk.execute(command.cast<float>().cast<double>());
      const Observed expected{walk._obs, {}};
      const Observed got = observe(envs, 0);
      // the environment observes before its step; Walk has already fed its previous output into _obs
      for (int e = 0; e < WALK_OBS_SIZE; ++e)
        ASSERT_FLOAT_EQ(got.obs[static_cast<std::size_t>(e)], expected.obs[static_cast<std::size_t>(e)])
            << "step " << step << ", observation element " << e;

      envs.step(walk._actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
                terminal_privileged.data(), &done, &truncated);
      ASSERT_EQ(done, 0);
      // the action means what the walking policy's output means: target a + default [rad], its gains
      for (std::size_t j = 0; j < 23; ++j) {
        const sim::JointCommand& held = env.world.robots[0].commands[j];
        EXPECT_DOUBLE_EQ(held.target_position, double(walk._actions[j]) + Walk::DEFAULT_ANGLES[j]) << j;
        EXPECT_EQ(held.kp, Walk::KP[j]) << j;
        EXPECT_EQ(held.kd, Walk::KV[j]) << j;
        EXPECT_EQ(held.target_velocity, 0.0) << j;
        EXPECT_EQ(held.torque, 0.0) << j;
      }
      // the observation the step returns is that of the new state
      const Observed after = observe(envs, 0);
      for (int e = 0; e < WALK_OBS_SIZE; ++e)
        ASSERT_EQ(obs[static_cast<std::size_t>(e)], after.obs[static_cast<std::size_t>(e)]);
    }
  }
  // the walking policy's phase and the environment's advanced alike: 12 steps of 0.1884955592153876 from (0, pi)
  EXPECT_NEAR(env.robots[0].phase[0], walk._phase[0], 1e-12);
  EXPECT_NEAR(env.robots[0].phase[1], walk._phase[1], 1e-12);
}

// Worker threads only share out the environments: two batches of the same seed give the same bytes.
TEST(TrainEnv, SeededBatchStepsAlikeOnOneAndOnThreeThreads) {
  constexpr int N = 5;
  std::vector<std::vector<float>> results;
  for (int threads : {1, 3}) {
    TrainEnvs envs(N, threads, 42);
    std::vector<float> obs(N * WALK_OBS_SIZE), privileged(N * TRAIN_PRIVILEGED_SIZE), info(N * TRAIN_INFO_SIZE),
        terminal_obs(N * WALK_OBS_SIZE), terminal_privileged(N * TRAIN_PRIVILEGED_SIZE);
    std::vector<std::uint8_t> done(N), truncated(N);
    envs.reset(obs.data(), privileged.data());
    std::vector<float> actions(N * WALK_ACTION_SIZE);
    for (int step = 0; step < 10; ++step) {
      for (std::size_t a = 0; a < actions.size(); ++a) actions[a] = 0.05F * std::sin(float(a + 7 * step));
      envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
                terminal_privileged.data(), done.data(), truncated.data());
    }
    obs.insert(obs.end(), info.begin(), info.end());
    results.push_back(obs);
  }
  EXPECT_EQ(results[0], results[1]);
}

// A batch shared out over processes: environments 3 and 4 of a batch of 5, made on their own, step as they
// do in the whole batch.
TEST(TrainEnv, PartOfABatchStepsAsInTheWholeBatch) {
  constexpr int N = 5, FIRST = 3, PART = 2;
  const auto run = [](int count, int first) {
    TrainEnvs envs(count, 2, 42, first);
    const auto n = static_cast<std::size_t>(count);
    std::vector<float> obs(n * WALK_OBS_SIZE), privileged(n * TRAIN_PRIVILEGED_SIZE), info(n * TRAIN_INFO_SIZE),
        terminal_obs(n * WALK_OBS_SIZE), terminal_privileged(n * TRAIN_PRIVILEGED_SIZE);
    std::vector<std::uint8_t> done(n), truncated(n);
    envs.reset(obs.data(), privileged.data());
    std::vector<float> actions(n * WALK_ACTION_SIZE);
    for (int step = 0; step < 10; ++step) {
      for (std::size_t a = 0; a < actions.size(); ++a)
        actions[a] = 0.05F * std::sin(float(a + (first * WALK_ACTION_SIZE) + 7 * step));
      envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
                terminal_privileged.data(), done.data(), truncated.data());
    }
    return obs;
  };
  const std::vector<float> whole = run(N, 0), part = run(PART, FIRST);
  EXPECT_EQ(std::vector<float>(whole.begin() + FIRST * WALK_OBS_SIZE, whole.end()), part);
}

// With a latency of L control periods, each action acts L periods after it is sent and the joints hold
// their targets (at first the default pose) until then: the robot moves as an environment without latency,
// seeded alike, that is sent L zero actions (the default pose) first and then the same actions; the
// observation shows the action last sent, not the one acting.
TEST(TrainEnv, ALatencyActsEachActionThatManyPeriodsLater) {
  constexpr int STEPS = 30;
  const auto action_at = [](int step) {
    std::array<float, WALK_ACTION_SIZE> a{};
    for (std::size_t j = 0; j < a.size(); ++j) a[j] = 0.1F * std::sin(float(j + 5 * step));
    return a;
  };
  for (const int latency : {1, 2, 3}) {
    SCOPED_TRACE(latency);
    TrainEnvs late(1, 1, 9), prompt(1, 1, 9);
    late.config.latency_mix = {0, 0, 0, 0};
    late.config.latency_mix[static_cast<std::size_t>(latency)] = 1;
    std::array<float, WALK_OBS_SIZE> obs{}, terminal_obs{};
    std::array<float, TRAIN_PRIVILEGED_SIZE> privileged{}, terminal_privileged{};
    std::array<float, TRAIN_INFO_SIZE> info{};
    std::uint8_t done = 0, truncated = 0;
    late.reset(obs.data(), privileged.data());
    prompt.reset(obs.data(), privileged.data());
    for (int step = 0; step < STEPS; ++step) {
      const auto sent = action_at(step);
      const auto acting = step < latency ? std::array<float, WALK_ACTION_SIZE>{} : action_at(step - latency);
      late.step(sent.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
                terminal_privileged.data(), &done, &truncated);
      ASSERT_EQ(done, 0);
      EXPECT_TRUE(std::equal(sent.begin(), sent.end(), late.envs[0]->robots[0].last_action.begin()));
      prompt.step(acting.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
                  terminal_privileged.data(), &done, &truncated);
      const sim::RobotSensors a = late.envs[0]->world.sensors(0), b = prompt.envs[0]->world.sensors(0);
      ASSERT_EQ(a.joint_angle, b.joint_angle) << "step " << step;
      ASSERT_EQ(a.torso_pos, b.torso_pos) << "step " << step;
    }
  }
}

// The command mix decides the kinds of command drawn: with the weight on one kind only, every command drawn
// is of that kind.
TEST(TrainEnv, CommandMixDrawsOnlyTheKindsWeighted) {
  struct Row {
    std::size_t kind;
    const char* what;
    bool (*fits)(const Eigen::Vector3d&);
  };
  const std::array<Row, 4> rows = {{
      {CommandKind::STAND, "stand", [](const Eigen::Vector3d& c) { return c.norm() == 0.0; }},
      {CommandKind::TURN, "turn on the spot",
       [](const Eigen::Vector3d& c) {
         return c.x() == 0 && c.y() == 0 && std::abs(c.z()) >= 0.2 && std::abs(c.z()) <= 0.5;
       }},
      {CommandKind::STRAIGHT, "straight ahead",
       [](const Eigen::Vector3d& c) { return c.x() >= 0.1 && c.x() <= 0.6 && c.y() == 0 && c.z() == 0; }},
      {CommandKind::SIDEWAYS, "sideways",
       [](const Eigen::Vector3d& c) {
         return c.x() == 0 && std::abs(c.y()) >= 0.1 && std::abs(c.y()) <= 0.3 && c.z() == 0;
       }},
  }};
  for (const Row& row : rows) {
    TrainEnvs envs(20, 2, 9);
    envs.config.command_mix.fill(0.0);
    envs.config.command_mix[row.kind] = 0.3;
    std::vector<float> obs(20 * WALK_OBS_SIZE), privileged(20 * TRAIN_PRIVILEGED_SIZE);
    envs.reset(obs.data(), privileged.data());
    for (const auto& env : envs.envs) {
      EXPECT_TRUE(row.fits(env->robots[0].command)) << row.what << ": " << env->robots[0].command.transpose();
      EXPECT_FALSE(env->robots[0].target.has_value()) << row.what;
    }
  }
}

// The start mix decides the pose an episode starts from: every joint at 0 after a beam, within the joint noise
// of the default pose, or within the wider spread after a get-up (and not all within the narrow one).
TEST(TrainEnv, StartMixPlacesTheRobotInTheKindOfPoseWeighted) {
  struct Row {
    std::size_t kind;
    double centre_scale;  // 0: around all zeros, 1: around the default pose
    double spread;        // [rad] largest offset allowed
    double wider_than;    // [rad] some joint of some robot must be offset more than this
  };
  // noise 0.05 and 0.2 rad as set below
  const std::array<Row, 3> rows = {{{StartKind::BEAM, 0.0, 1e-9, -1.0},
                                    {StartKind::DEFAULT, 1.0, 0.05 + 1e-9, -1.0},
                                    {StartKind::GET_UP, 1.0, 0.2 + 1e-9, 0.1}}};
  for (const Row& row : rows) {
    TrainEnvs envs(8, 2, 21);
    envs.config.joint_noise = 0.05;
    envs.config.get_up_noise = 0.2;
    envs.config.start_mix.fill(0.0);
    envs.config.start_mix[row.kind] = 2.0;
    std::vector<float> obs(8 * WALK_OBS_SIZE), privileged(8 * TRAIN_PRIVILEGED_SIZE);
    envs.reset(obs.data(), privileged.data());
    double widest = 0;
    for (const auto& env : envs.envs) {
      const sim::RobotSensors s = env->world.sensors(0);
      for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
        const double offset = s.joint_angle[j] - row.centre_scale * Walk::DEFAULT_ANGLES[j];
        EXPECT_LE(std::abs(offset), row.spread) << TRAIN_START_KINDS[row.kind] << ", joint " << j;
        widest = std::max(widest, std::abs(offset));
      }
    }
    EXPECT_GT(widest, row.wider_than) << TRAIN_START_KINDS[row.kind];
  }
}

// Walking to a point, the environments ask exactly what the decision rules' move_to asks from the same pose: far
// (0.5 m/s, facing the way of travel), within 1 m (facing the target heading) and within 0.5 m (slower), the
// point ahead, beside and behind, the turn clamped or not.
TEST(TrainEnv, WalkToAPointAsksWhatTheDecisionRulesAsk) {
  TrainEnvs envs(1, 1, 3);
  TrainEnv& env = *envs.envs[0];
  const sim::RobotSensors s = env.world.sensors(0);
  TempDir dir;
  PlayerRig rig;
  rig.perception.torso_pos = s.torso_pos;
  rig.perception.quat_pos = s.torso_quat;
  DecisionMaker dm(rig.perception, *rig.modeling, rig.action, 3, quick_data_files(dir));
  for (const double distance : {6.0, 0.8, 0.3})
    for (const double bearing : {0.0, 1.2, -2.0, 3.1})
      for (const double heading_deg : {0.0, 10.0, -150.0}) {
        const Eigen::Vector2d point =
            s.torso_pos.head<2>() + distance * Eigen::Vector2d(std::cos(bearing), std::sin(bearing));
        env.robots[0].target = Eigen::Vector3d(point.x(), point.y(), deg_to_rad(heading_deg));
        const Eigen::Vector3d expected = dm.move_to(point, heading_deg);
        EXPECT_EQ(TrainEnvs::command_to_target(env), expected)
            << distance << " m at " << bearing << " rad, heading " << heading_deg;
      }
}

// The gain multiplier S goes to the world (whose joint law is torque = S·(kp·e + kd·ė)) at the reset and at
// every step, a change taking effect at the next step, and the held gains stay the walking gains.
TEST(TrainEnv, GainScaleGoesToTheWorldsJointLaw) {
  TrainEnvs envs(1, 1, 5);
  std::vector<float> obs(WALK_OBS_SIZE), privileged(TRAIN_PRIVILEGED_SIZE), info(TRAIN_INFO_SIZE),
      terminal_obs(WALK_OBS_SIZE), terminal_privileged(TRAIN_PRIVILEGED_SIZE), actions(WALK_ACTION_SIZE, 0.0F);
  std::uint8_t done = 0, truncated = 0;
  envs.config.gain_scale = 3.5;
  envs.reset(obs.data(), privileged.data());
  const sim::PhysicsWorld& world = envs.envs[0]->world;
  EXPECT_EQ(world.gain_scale, 3.5);
  for (const double scale : {3.5, 1.0}) {
    envs.config.gain_scale = scale;
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), &done, &truncated);
    EXPECT_EQ(world.gain_scale, scale);
    for (std::size_t j = 0; j < 23; ++j) {
      EXPECT_EQ(world.robots[0].commands[j].kp, Walk::KP[j]) << "S " << scale << ", joint " << j;
      EXPECT_EQ(world.robots[0].commands[j].kd, Walk::KV[j]) << "S " << scale << ", joint " << j;
    }
  }
}

TEST(TrainEnv, AShoveHoldsItsForceOnTheTrunkForItsTimeThenLetsGoAndThePushIsRemembered) {
  TrainEnvs envs(1, 1, 9);
  std::vector<float> obs(WALK_OBS_SIZE), privileged(TRAIN_PRIVILEGED_SIZE), info(TRAIN_INFO_SIZE),
      terminal_obs(WALK_OBS_SIZE), terminal_privileged(TRAIN_PRIVILEGED_SIZE), actions(WALK_ACTION_SIZE, 0.0F);
  std::uint8_t done = 0, truncated = 0;
  envs.config.gain_scale = 5.0;  // stiff enough to stand through the shove on zero actions
  envs.config.push_interval = 1.0;
  envs.config.push_speed = 0.1;
  envs.config.shove_force = 60.0;
  envs.config.shove_seconds = 0.1;  // 5 control periods
  envs.reset(obs.data(), privileged.data());
  const sim::PhysicsWorld& world = envs.envs[0]->world;
  std::vector<int> shoved;  // steps after which the trunk is shoved
  int first_pushed = -1;    // the first step that reports a push (PUSHED)
  for (int k = 0; k < 100 && (shoved.empty() || k <= shoved.back() + 1); ++k) {
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), &done, &truncated);
    ASSERT_FALSE(done) << "step " << k;
    if (first_pushed < 0 && info[TrainInfo::PUSHED] > 0.5F) first_pushed = k;
    const Eigen::Vector3d shove = world.trunk_force(0);
    const double force = std::hypot(shove.x(), shove.y());
    EXPECT_LE(force, 60.0);
    EXPECT_EQ(shove.z(), 0.0);  // horizontal
    if (force > 0) shoved.push_back(k);
  }
  // one shove, the first push 0.5 to 1.5 s in: held on 5 steps in a row, then let go
  ASSERT_EQ(shoved.size(), 5u);
  EXPECT_EQ(shoved.back() - shoved.front(), 4);
  EXPECT_GE(shoved.front(), 24);
  EXPECT_LE(shoved.front(), 75);
  // the push is reported from its own step on, for a second (standing or not)
  EXPECT_EQ(first_pushed, shoved.front());
  envs.config.fall_height = -1.0;
  envs.config.fall_up_z = -2.0;
  for (int k = shoved.back() + 2; k < shoved.front() + 50; ++k) {
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), &done, &truncated);
    ASSERT_FALSE(done) << "step " << k;
    EXPECT_EQ(info[TrainInfo::PUSHED], 1.0F) << "step " << k;
  }
}

// Bumpers go to a share of the batch by each environment's place in it, so a batch split over processes has
// them where the whole batch has them; under a standing command each bumper runs into the trained robot
TEST(TrainEnv, ABumperRunsIntoTheTrainedRobotInItsShareOfTheBatch) {
  TrainEnvs whole(4, 2, 5);
  whole.set_bumpers(0.5);
  TrainEnvs second_half(2, 1, 5, 2);
  second_half.set_bumpers(0.5);
  std::vector<bool> with;
  for (const auto& env : whole.envs) with.push_back(env->has_bumper());
  EXPECT_EQ(std::count(with.begin(), with.end(), true), 2);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(second_half.envs[k]->has_bumper(), with[2 + k]) << "environment " << 2 + k;
  EXPECT_THROW(whole.set_bumpers(1.5), sim::PhysicsFailure);

  // no episode ends by a fall, so every bumper gets to run into the trained robot, standing or not
  whole.config.fall_height = -1.0;
  whole.config.fall_up_z = -2.0;
  whole.config.fixed_commands = true;
  const std::vector<float> standing(4 * 3, 0.0F);
  whole.set_commands(standing.data());
  std::vector<float> obs(4 * WALK_OBS_SIZE), privileged(4 * TRAIN_PRIVILEGED_SIZE), info(4 * TRAIN_INFO_SIZE),
      terminal_obs(4 * WALK_OBS_SIZE), terminal_privileged(4 * TRAIN_PRIVILEGED_SIZE), actions(4 * WALK_ACTION_SIZE);
  std::array<std::uint8_t, 4> done{}, truncated{};
  whole.reset(obs.data(), privileged.data());
  std::array<bool, 4> touched{}, reported{};
  // 6 s at most before the bump starts, then 2 m at 0.3 m/s at most
  for (int step = 0; step < 700; ++step) {
    whole.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
               terminal_privileged.data(), done.data(), truncated.data());
    for (std::size_t e = 0; e < 4; ++e) {
      const bool touching = TrainEnvs::robots_touch(*whole.envs[e]);
      const float flag = info[e * TRAIN_INFO_SIZE + TrainInfo::TOUCHED];
      if (touching) {
        EXPECT_EQ(flag, 1.0F) << "environment " << e << ", step " << step;
      }
      touched[e] = touched[e] || touching;
      reported[e] = reported[e] || flag > 0.5F;
    }
  }
  for (std::size_t e = 0; e < 4; ++e) {
    EXPECT_EQ(touched[e], with[e]) << "environment " << e;
    EXPECT_EQ(reported[e], with[e]) << "environment " << e;
  }
}

// Under a walking command the bumper stands still in the robot's way in about half the episodes (0.8 to 2 m
// ahead along the command's direction, within 0.15 m of its line) and runs into it in the others
TEST(TrainEnv, ABumperStandsInTheWayOfAWalkingRobotInHalfTheEpisodes) {
  TrainEnvs envs(1, 1, 8);
  envs.set_bumpers(1.0);
  envs.config.fixed_commands = true;
  const std::array<float, 3> sideways_left = {0.0F, 0.4F, 0.0F};
  envs.set_commands(sideways_left.data());
  std::vector<float> obs(WALK_OBS_SIZE), privileged(TRAIN_PRIVILEGED_SIZE);
  int in_the_way = 0;
  for (int episode = 0; episode < 40; ++episode) {
    envs.reset(obs.data(), privileged.data());
    const TrainEnv& env = *envs.envs[0];
    if (env.bumps.steps_to_set_off >= 0) continue;  // a bumper that will run into the robot
    ++in_the_way;
    const sim::RobotSensors me = env.world.sensors(0), bumper = env.world.sensors(1);
    const Eigen::Matrix3d R = me.torso_rotation();
    const Eigen::Vector2d left = R.block<2, 1>(0, 1).normalized();  // the command's way: the robot's left
    const Eigen::Vector2d offset = (bumper.torso_pos - me.torso_pos).head<2>();
    const double along = offset.dot(left), across = std::abs(offset.x() * left.y() - offset.y() * left.x());
    EXPECT_TRUE(along >= 0.8 - 1e-6 && along <= 2.0 + 1e-6) << "episode " << episode << ": " << along << " m ahead";
    EXPECT_LE(across, 0.15 + 1e-6) << "episode " << episode;
  }
  EXPECT_GE(in_the_way, 10);
  EXPECT_LE(in_the_way, 30);
}

// With recorded get-up states, a get-up start puts the robot in one of them at a random heading: every joint, the
// height, the tilt and the velocities as recorded (the velocity turned with the heading)
TEST(TrainEnv, GetUpStartsFromARecordedStateAtAnyHeading) {
  sim::RobotState recorded;
  recorded.height = 0.61;
  recorded.tilt = Eigen::Vector4d(std::cos(0.1), 0, std::sin(0.1), 0);  // leaning 0.2 rad forward
  recorded.velocity = Eigen::Vector3d(0.3, -0.1, 0.05);
  recorded.angular_velocity = Eigen::Vector3d(0.2, 0.7, -0.4);
  for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
    recorded.joint_angle[j] = Walk::DEFAULT_ANGLES[j] + 0.01 * static_cast<double>(j % 5);
    recorded.joint_speed[j] = 0.1 * static_cast<double>(j % 3) - 0.1;
  }
  TrainEnvs envs(4, 2, 23);
  envs.config.start_mix = {0.0, 0.0, 1.0};
  envs.config.get_up_states = {recorded};
  std::vector<float> obs(4 * WALK_OBS_SIZE), privileged(4 * TRAIN_PRIVILEGED_SIZE);
  envs.reset(obs.data(), privileged.data());
  std::vector<double> headings;
  for (const auto& env : envs.envs) {
    const sim::RobotState s = env->world.robot_state(0);
    EXPECT_NEAR(s.height, recorded.height, 1e-12);
    EXPECT_LT((s.tilt - recorded.tilt).norm(), 1e-9);
    EXPECT_LT((s.velocity - recorded.velocity).norm(), 1e-9);
    EXPECT_LT((s.angular_velocity - recorded.angular_velocity).norm(), 1e-12);
    for (std::size_t j = 0; j < t1::JOINT_COUNT; ++j) {
      EXPECT_NEAR(s.joint_angle[j], recorded.joint_angle[j], 1e-12) << "joint " << j;
      EXPECT_NEAR(s.joint_speed[j], recorded.joint_speed[j], 1e-12) << "joint " << j;
    }
    headings.push_back(yaw_from_quat_wxyz(env->world.sensors(0).torso_quat));
  }
  EXPECT_GT(*std::max_element(headings.begin(), headings.end()) - *std::min_element(headings.begin(), headings.end()),
            0.1);
}

// A seeded batch's whole output after its reset and its first 1, 50 and 200 control periods (actions drawn from
// the step and row), as one number each: a single robot with pushes, shoves, bumpers, every latency, command and
// start; crowds of 2 to 4 with lying robots. Any change of what the environments do changes these numbers; a change
// meant to alter training gives the new ones here (the first step that differs tells the reset from the motions).
struct DigestCase {
  const char* name;
  void (*set_up)(TrainEnvs&);
  std::array<std::uint64_t, 3> digests;  // after steps 1, 50 and 200
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

// FNV-1a over the bytes of a batch's arrays
struct Digest {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  template <typename T>
  void add(const std::vector<T>& numbers) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(numbers.data());
    for (std::size_t k = 0; k < numbers.size() * sizeof(T); ++k) value = (value ^ bytes[k]) * 0x100000001b3ULL;
  }
};

class SeededDigest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(SeededDigest, ABatchGivesTheStoredOutputs) {
  constexpr int ROWS = 12;
  TrainEnvs envs(ROWS, 2, 1234);
  GetParam().set_up(envs);
  std::vector<float> obs(ROWS * WALK_OBS_SIZE), privileged(ROWS * TRAIN_PRIVILEGED_SIZE), info(ROWS * TRAIN_INFO_SIZE),
      terminal_obs(ROWS * WALK_OBS_SIZE), terminal_privileged(ROWS * TRAIN_PRIVILEGED_SIZE),
      actions(ROWS * WALK_ACTION_SIZE);
  std::vector<std::uint8_t> done(ROWS), truncated(ROWS);
  Digest digest;
  envs.reset(obs.data(), privileged.data());
  digest.add(obs);
  digest.add(privileged);
  std::vector<std::uint64_t> got;
  for (int step = 1; step <= 200; ++step) {
    for (std::size_t a = 0; a < actions.size(); ++a)
      actions[a] = 0.2F * std::sin(0.37F * float(a) + 1.3F * float(step));
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), done.data(), truncated.data());
    for (const auto* part : {&obs, &privileged, &info, &terminal_obs, &terminal_privileged}) digest.add(*part);
    digest.add(done);
    digest.add(truncated);
    if (step == 1 || step == 50 || step == 200) got.push_back(digest.value);
  }
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(got[k], GetParam().digests[k])
        << "after step " << std::array{1, 50, 200}[k] << ": 0x" << std::hex << got[k];
}

INSTANTIATE_TEST_SUITE_P(
    TrainEnv, SeededDigest,
    ::testing::Values(DigestCase{"single",
                                 [](TrainEnvs& envs) {
                                   TrainEnvConfig& c = envs.config;
                                   c.push_interval = 1.0;
                                   c.push_speed = 0.4;
                                   c.shove_force = 80.0;
                                   c.shove_seconds = 0.3;
                                   c.command_mix.fill(1.0);
                                   c.start_mix = {1.0, 1.0, 1.0};
                                   c.latency_mix = {1.0, 1.0, 1.0, 1.0};
                                   c.gain_scale = 1.3;
                                   c.episode_steps = 120;
                                   envs.set_bumpers(0.5);
                                 },
                                 {0xfc4cf670690f18d6ULL, 0x63dc1022580c6deaULL, 0x7669511d44b338bbULL}},
                      DigestCase{"crowd",
                                 [](TrainEnvs& envs) {
                                   TrainEnvConfig& c = envs.config;
                                   c.push_interval = 1.5;
                                   c.push_speed = 0.3;
                                   c.shove_force = 60.0;
                                   c.command_mix.fill(1.0);
                                   c.latency_mix = {1.0, 0.0, 1.0, 0.0};
                                   c.lying_share = 0.5;
                                   c.lying_min = 0.5;
                                   c.lying_max = 2.0;
                                   c.episode_steps = 150;
                                   envs.set_crowds({1.0, 1.0, 1.0, 1.0});
                                 },
                                 {0xabec83e7e8bdb772ULL, 0x180f6f7241b6704fULL, 0x806f6445cb85b008ULL}}),
    [](const ::testing::TestParamInfo<DigestCase>& row) { return std::string(row.param.name); });

}  // namespace
