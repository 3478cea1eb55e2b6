// End-to-end turnaround of the player against the floor of the link.
//
// Plays the server side over loopback TCP: the start-up dialogue (init, message 1, beam, message 2), then
// lock-step cycles in which every client gets one scripted server message and the driver waits for every reply.
// The turnaround of a cycle is the time from the start of the send to the arrival of the reply's last byte, as the
// kernel stamps it on the driver's socket: a reply that arrives while the driver is still sending to other
// clients is timed when it arrived, not when the driver came round to read it (that time is shown too). The same is
// measured for the floor, a client that answers each frame at once with a fixed 2 KB frame. The groups -- the
// floor alone, each player number alone, seven floor clients together, seven players together -- are all started
// at once and driven in turn, a block of cycles each, so that they are measured side by side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "behavior/walk.hpp"
#include "bench/turnaround/lockstep.hpp"
#include "bench/turnaround/match_script.hpp"

namespace {

// the targets the player is held to
constexpr double TARGET_SLACK_US = 15.0;  // [us] allowed above floor + inference
constexpr double TARGET_P99_OVER_P50 = 3.0;
constexpr double TARGET_TOGETHER_OVER_ALONE = 1.5;
constexpr double TARGET_PEAK_RSS_MB = 80.0;
constexpr long TARGET_RSS_GROWTH_KB = 0;  // VmRSS after the last cycle minus after the early window

struct Stats {
  double p50 = 0, p99 = 0, max = 0, mean = 0;  // [us]
};

// nearest-rank percentiles of nanosecond samples, in microseconds
Stats stats_of(std::vector<std::int64_t> samples) {
  Stats s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  const auto rank = [&](double q) {
    const auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return static_cast<double>(samples[std::clamp<std::size_t>(k, 1, samples.size()) - 1]) * 1e-3;
  };
  s.p50 = rank(0.50);
  s.p99 = rank(0.99);
  s.max = static_cast<double>(samples.back()) * 1e-3;
  double sum = 0;
  for (const auto v : samples) sum += static_cast<double>(v);
  s.mean = sum / static_cast<double>(samples.size()) * 1e-3;
  return s;
}

// every client's samples of a run in one list
std::vector<std::int64_t> pooled(const GroupResult& run, std::vector<std::int64_t> ClientResult::*samples) {
  std::vector<std::int64_t> all;
  for (const ClientResult& c : run.clients) all.insert(all.end(), (c.*samples).begin(), (c.*samples).end());
  return all;
}

// median time [us] of the walking network's bare bound run, and of a whole Walk::execute, on the shipped network
struct InferenceTimes {
  double session_run_p50 = 0;
  double walk_execute_p50 = 0;
};

InferenceTimes measure_inference(const std::filesystem::path& model, int runs) {
  Communication com("127.0.0.1", 1);  // never connected
  Perception perception(com);
  Modeling modeling(perception);
  Act action;
  Walk walk(perception, modeling, action, model);
  perception.joints_pos.positions.assign(23, 5.0);
  perception.joints_pos.speeds.assign(23, -20.0);
  modeling.torso_linvel = {0.4, 0.05, -0.01};
  const Eigen::Vector3d command(0.5, 0.1, 0.3);
  action.CommandList.reserve(4096);
  std::vector<std::int64_t> run_ns, execute_ns;
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < runs + runs / 10; ++i) {
    auto t0 = Clock::now();
    walk._policy.Run(walk._run_options, walk._binding);
    auto t1 = Clock::now();
    action.CommandList.clear();
    walk.execute(command);
    auto t2 = Clock::now();
    if (i < runs / 10) continue;  // warm-up
    run_ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    execute_ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count());
  }
  return {stats_of(run_ns).p50, stats_of(execute_ns).p50};
}

double mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// "1.02 0.87 0.66": the machine's load averages over 1, 5 and 15 minutes, for judging how quiet a run was
std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void print_header() {
  std::printf("%-22s %8s %8s %8s %8s %9s %9s %11s %8s %8s\n", "run", "p50", "p99", "max", "p99/p50", "read p50",
              "cycles/s", "reply B", "peak MB", "RSS +kB");
}

// `read_p50`: the p50 up to the moment the driver had read the reply
void print_row(const std::string& name, const Stats& s, double read_p50, double cycles_per_s,
               const ClientResult* client, const std::string& note = "") {
  char reply[32] = "-", peak[16] = "-", growth[16] = "-";
  if (client != nullptr) {
    std::snprintf(reply, sizeof reply, client->reply_bytes_min == client->reply_bytes_max ? "%zu" : "%zu-%zu",
                  client->reply_bytes_min, client->reply_bytes_max);
    std::snprintf(peak, sizeof peak, "%.1f", mb(client->hwm_end_kb));
    std::snprintf(growth, sizeof growth, "%ld", client->rss_end_kb - client->rss_early_kb);
  }
  std::printf("%-22s %8.1f %8.1f %8.1f %8.2f %9.1f %9.0f %11s %8s %8s %s\n", name.c_str(), s.p50, s.p99, s.max,
              s.p99 / s.p50, read_p50, cycles_per_s, reply, peak, growth, note.c_str());
}

// a group that failed: what went wrong and how every client ended
bool report_failure(const GroupResult& run) {
  if (run.failure.empty()) return false;
  std::printf("%-22s FAILED: %s\n", run.name.c_str(), run.failure.c_str());
  for (const ClientResult& c : run.clients) std::printf("    client %d: %s\n", c.number, c.exit_report.c_str());
  return true;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  long cycles = 20000;
  long block = 500;
  int together = 7;
  std::vector<int> alone = {1, 2, 3, 4, 5, 6, 7};
  std::string player = RUN_PLAYER_PATH;
  std::string baseline;
  std::string floor = FLOOR_CLIENT_PATH;
  std::string model = std::string(PLAYER_BINARY_DIR) + "/behavior/onnx/t12_policy.onnx";
  CLI::App app{"Turnaround of the player over loopback TCP, against the floor of the link.", "turnaround_driver"};
  app.add_option("--cycles", cycles, "timed cycles of each group")
      ->capture_default_str()
      ->check(CLI::Range(1L, 10000000L));
  long pause_us = 0;
  app.add_option("--pause", pause_us, "[us] wait after each cycle before the next send (0: none)")
      ->check(CLI::Range(0L, 1000000L));
  bool pin = false;
  app.add_flag("--pin", pin,
               "keep the driver on its first allowed processor and each client of a group on one of its own");
  app.add_option("--block", block, "cycles a group is driven before the next group's turn")
      ->capture_default_str()
      ->check(CLI::Range(1L, 10000000L));
  app.add_option("--together", together, "players (numbers 1 to N) driven together; 0 leaves them out")
      ->capture_default_str()
      ->check(CLI::Range(0, 7));
  app.add_option("--alone", alone, "player numbers each driven alone")->capture_default_str()->check(CLI::Range(1, 7));
  app.add_option("--player", player, "the player program")->capture_default_str();
  app.add_option("--baseline", baseline,
                 "another player program (an earlier build) driven side by side in the same groups, for comparison");
  app.add_option("--floor", floor, "the floor client program")->capture_default_str();
  app.add_option("--model", model, "the walking network, for the inference time")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  // the walking policy sets ORT_DISABLE_TELEMETRY in this process; the clients get the environment the driver got
  const bool telemetry_setting_given = std::getenv("ORT_DISABLE_TELEMETRY") != nullptr;
  InferenceTimes inference;
  try {
    inference = measure_inference(model, 20000);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "turnaround_driver: %s\n", error.what());
    return 1;
  }
  if (!telemetry_setting_given) ::unsetenv("ORT_DISABLE_TELEMETRY");

  std::string sample;
  MatchScript(1).message(1000, sample);
  std::printf(
      "turnaround over loopback TCP: send start -> the reply's last byte arrived (the kernel's receive stamp; "
      "'read p50': until the driver had read it), %ld cycles per group, groups in "
      "turn %ld cycles at a time, times in us\n",
      cycles, block);
  std::printf("server message about %zu bytes (23 joints, ball, six players, PlayOn); floor reply 2048 bytes\n",
              sample.size());
  std::printf("walking network: bare session run p50 %.1f us, whole Walk::execute p50 %.1f us\n",
              inference.session_run_p50, inference.walk_execute_p50);
  if (pin) std::printf("pinned: the driver on its first allowed processor, each client of a group on one of its own\n");
  if (pause_us > 0) std::printf("pause between cycles: %ld us\n", pause_us);
  std::printf("load average at the start: %s (%u cores)\n\n", load_average().c_str(),
              std::thread::hardware_concurrency());

  // every group side by side in one run: the floor alone, each player alone, then seven of each together
  RunSettings settings;
  settings.cycles = cycles;
  settings.block = block;
  settings.pause_us = pause_us;
  settings.pin = pin;
  settings.early_window = std::min(10000L, cycles / 2 > 0 ? cycles / 2 : cycles);
  settings.groups.push_back({"floor x1", ClientKind::FLOOR, floor, {1}});
  std::vector<int> group;
  for (int k = 1; k <= together; ++k) group.push_back(k);
  const std::string count = " x" + std::to_string(group.size());
  // the player's groups under `prefix`, and which groups are the baseline's
  std::vector<bool> is_baseline(1, false);
  const auto add_player_groups = [&](const std::string& prefix, const std::string& program, bool of_baseline) {
    for (int number : alone) {
      settings.groups.push_back({prefix + " " + std::to_string(number) + " x1", ClientKind::PLAYER, program, {number}});
      is_baseline.push_back(of_baseline);
    }
    if (group.empty()) return;
    settings.groups.push_back({prefix + "s" + count, ClientKind::PLAYER, program, group});
    is_baseline.push_back(of_baseline);
  };
  add_player_groups("player", player, false);
  if (!baseline.empty()) add_player_groups("baseline", baseline, true);
  if (!group.empty()) {
    settings.groups.push_back({"floor" + count, ClientKind::FLOOR, floor, group});
    is_baseline.push_back(false);
  }
  std::vector<GroupResult> results;
  try {
    results = run_side_by_side(settings);
  } catch (const DriverError& error) {
    std::fprintf(stderr, "turnaround_driver: %s\n", error.what());
    return 1;
  }
  const auto rate = [](const GroupResult& r) { return static_cast<double>(r.cycles) / r.busy_seconds; };

  print_header();
  bool all_ran = true;
  Stats floor_stats;
  std::map<int, Stats> alone_stats;
  std::map<int, Stats> together_stats;
  double peak_mb = 0;
  long worst_growth = 0;
  std::map<int, Stats> baseline_alone;
  for (std::size_t g = 0; g < results.size(); ++g) {
    const GroupResult& r = results[g];
    if (report_failure(r)) {
      all_ran = false;
      continue;
    }
    if (r.kind == ClientKind::FLOOR) {
      const Stats s = stats_of(pooled(r, &ClientResult::turnaround));
      if (r.clients.size() == 1) floor_stats = s;
      print_row(r.clients.size() == 1 ? r.name : r.name + " (all)", s,
                stats_of(pooled(r, &ClientResult::turnaround_read)).p50, rate(r), &r.clients[0]);
      continue;
    }
    std::map<int, Stats>& own_alone = is_baseline[g] ? baseline_alone : alone_stats;
    for (const ClientResult& c : r.clients) {
      const Stats s = stats_of(c.turnaround);
      if (!is_baseline[g]) {
        peak_mb = std::max(peak_mb, mb(c.hwm_end_kb));
        worst_growth = std::max(worst_growth, c.rss_end_kb - c.rss_early_kb);
      }
      if (r.clients.size() == 1) {
        own_alone[c.number] = s;
        print_row(r.name, s, stats_of(c.turnaround_read).p50, rate(r), &c);
        continue;
      }
      if (!is_baseline[g]) together_stats[c.number] = s;
      char note[48] = "";
      if (own_alone.count(c.number) != 0)
        std::snprintf(note, sizeof note, "p50 %.2f x alone", s.p50 / own_alone[c.number].p50);
      print_row((is_baseline[g] ? "baseline " : "player ") + std::to_string(c.number) + count, s,
                stats_of(c.turnaround_read).p50, rate(r), &c, note);
    }
  }
  std::printf("load average at the end: %s\n", load_average().c_str());

  std::printf("\ntargets\n");
  const double allowed = floor_stats.p50 + inference.session_run_p50 + TARGET_SLACK_US;
  for (const auto& [number, s] : alone_stats) {
    std::printf(
        "  player %d alone: p50 %.1f <= floor %.1f + inference %.1f + %.0f = %.1f us: %s; "
        "p99 %.1f <= %.0f x p50 = %.1f: %s\n",
        number, s.p50, floor_stats.p50, inference.session_run_p50, TARGET_SLACK_US, allowed, verdict(s.p50 <= allowed),
        s.p99, TARGET_P99_OVER_P50, TARGET_P99_OVER_P50 * s.p50, verdict(s.p99 <= TARGET_P99_OVER_P50 * s.p50));
  }
  if (!together_stats.empty()) {
    double worst = 0;
    for (const auto& [number, s] : together_stats)
      if (alone_stats.count(number) != 0) worst = std::max(worst, s.p50 / alone_stats[number].p50);
    std::printf("  %zu together: worst p50 / alone p50 %.2f <= %.1f: %s\n", together_stats.size(), worst,
                TARGET_TOGETHER_OVER_ALONE, verdict(worst <= TARGET_TOGETHER_OVER_ALONE));
  }
  if (peak_mb > 0) {
    std::printf("  peak RSS of any player %.1f MB <= %.0f MB: %s\n", peak_mb, TARGET_PEAK_RSS_MB,
                verdict(peak_mb <= TARGET_PEAK_RSS_MB));
    std::printf("  RSS growth from cycle %ld to cycle %ld, worst player: %ld kB: %s\n", settings.early_window, cycles,
                worst_growth, verdict(worst_growth <= TARGET_RSS_GROWTH_KB));
  }
  return all_ran ? 0 : 1;
}
