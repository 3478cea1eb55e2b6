// Entry point of the stand-in server: options, the world, then one run; exit 0 at the end of the duration.
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sim/game/kickoff_lying.hpp"
#include "sim/log/server_log.hpp"
#include "sim/record/fall_marks.hpp"
#include "sim/record/field_picture.hpp"
#include "sim/record/game_record.hpp"
#include "sim/record/writer_thread.hpp"
#include "sim/server.hpp"
#include "sim/server_options.hpp"
#include "sim/watch/live_view.hpp"
#include "sim/worlds/kinematic_world.hpp"
#include "sim/worlds/physics_world_adapter.hpp"

namespace {
// Kept at namespace scope because a signal handler cannot be passed the server; null until main
// has built it.
sim::Server* g_server = nullptr;
volatile std::sig_atomic_t g_signal = 0;

// Asks for a stop instead of ending the process, so that control can come back to main, where the
// last picture and the exit status are made.
void on_signal(int signal_number) {
  g_signal = signal_number;
  if (g_server != nullptr) g_server->stop.store(true);
}

// cycles between two record lines and between two pictures
constexpr long RECORD_CYCLES = 5;    // GameRecord::INTERVAL / Server::CYCLE
constexpr long PICTURE_CYCLES = 50;  // FieldPicture::INTERVAL / Server::CYCLE
// The build fails if the cycle length grows until writes lie further apart than the interval;
// 1e-12 forgives rounding in the product.
static_assert(RECORD_CYCLES * sim::Server::CYCLE <= sim::GameRecord::INTERVAL + 1e-12);
static_assert(PICTURE_CYCLES * sim::Server::CYCLE <= sim::FieldPicture::INTERVAL + 1e-12);
}  // namespace

int main(int argc, char** argv) {
  int exit_status = 0;
  const auto options = sim::parse_server_command_line(argc, argv, exit_status);
  if (!options) return exit_status;
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::unique_ptr<sim::World> world;
    sim::PhysicsWorldAdapter* physics = nullptr;
    if (options->world == sim::WorldKind::PHYSICS) {
      auto adapter =
          std::make_unique<sim::PhysicsWorldAdapter>(sim::PhysicsWorld::DEFAULT_PHYSICS_STEP, options->physics_threads);
      physics = adapter.get();
      world = std::move(adapter);
    } else {
      world = std::make_unique<sim::KinematicWorld>();
    }
    sim::Server server(options->server, *world);
    std::optional<sim::GameRecord> record;
    if (!options->record.empty()) record.emplace(options->record);
    std::optional<sim::FieldPicture> picture;
    if (!options->picture.empty()) {
      picture.emplace(options->picture);
      picture->write(sim::game_view(server.status()));
    }
    std::optional<sim::LiveView> live;
    if (options->watch_port >= 0)
      live.emplace(options->watch_host, options->watch_port, "sim_server on port " + std::to_string(server.port()));
    server.after_listening = [&] {
      if (live)
        sim::log_info("watch the game in a browser: http://" + live->host + ":" + std::to_string(live->port) + "/" +
                      (live->host == "0.0.0.0" ? " (on every address of this machine)" : ""));
      else if (!record && !picture && !options->server.status)
        sim::log_info(
            "to watch the game, run with --watch PORT and open http://127.0.0.1:PORT/ in a browser; --record FILE, "
            "--picture FILE.svg and --status keep it (see --help)");
    };
    // the record lines and pictures are written by a thread of their own from copies of the views, in order
    sim::WriterThread writer;
    sim::KickOffLying lying(options->lying, options->seed);
    // the fallen mark of the picture and the live view, by the fall rule over the views shown (the record keeps
    // the height's flag, which sim_replay and the evaluations read the rule from)
    sim::FallMarks falls;
    const auto marked = [&falls](sim::GameView view) {
      falls.mark(view);
      return view;
    };
    server.after_cycle = [&](const sim::Server& s) {
      const long cycles = s.summary().cycles;
      const bool recorded = (record || live) && cycles % RECORD_CYCLES == 0;
      const bool pictured = picture && (cycles % PICTURE_CYCLES == 0 || cycles == 1);
      const bool laid = physics != nullptr && !lying.starts.empty();
      if (!recorded && !pictured && !laid) return;
      const sim::GameStatus game = s.status();
      if (laid) lying.after_cycle(game, *physics);
      if (recorded) {
        sim::GameView view = sim::game_view(game);
        if (record) writer.put([&record, line = view] { record->write(line); });
        if (live) live->publish(marked(std::move(view)));
      }
      if (pictured) writer.put([&picture, view = marked(sim::game_view(game))] { picture->write(view); });
    };
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    server.run();
    g_server = nullptr;
    writer.finish();
    if (live) live->finish();
    if (picture) {
      sim::GameView last = marked(sim::game_view(server.status()));
      last.finished = true;
      picture->write(last);
    }
  } catch (const std::exception& error) {
    sim::log_error(error.what());
    return 1;
  }
  // ended by a signal: 128 + its number, as a shell reports it
  return g_signal != 0 ? 128 + g_signal : 0;
}
