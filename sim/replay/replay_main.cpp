// sim_replay: a record of the stand-in server (--record) as a replay page, and its summary.
#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sim/replay/game_summary.hpp"
#include "sim/replay/replay_page.hpp"
#include "sim/replay/replay_record.hpp"

int main(int argc, char** argv) {
  std::string record_path;
  std::string page_path;
  bool summary = false;
  bool kicks = false;
  std::vector<std::string> rules;
  CLI::App app{
      "Turns a game record of sim_server --record into a self-contained replay page (top view, 3D view, "
      "timeline) and prints the game's summary.",
      "sim_replay"};
  app.add_option("record", record_path, "the record, one JSON object per line")->required()->type_name("RECORD");
  app.add_option("-o,--output", page_path, "write the replay page to PAGE (an .html file)")->type_name("PAGE");
  app.add_flag("-s,--summary", summary,
               "print the summary: score, goals, ball travel, per team walk, falls, kicks and rules");
  app.add_flag("--kicks", kicks,
               "print every rise of the ball's speed that the kick rule looked at: ball and foot speed, kick or not");
  app.add_option("--rules", rules, "the decision rules each team played, LEFT,RIGHT, for the summary and the page")
      ->delimiter(',')
      ->expected(2)
      ->type_name("LEFT,RIGHT");
  try {
    app.parse(argc, argv);
    if (page_path.empty() && !summary && !kicks)
      throw CLI::ValidationError("nothing to do: give -o PAGE, --summary, --kicks or more of them");
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "sim_replay: " << error.what() << "\n" << app.help("", CLI::AppFormatMode::Normal);
    return 2;
  }
  try {
    const sim::Record record = sim::read_record(record_path);
    const sim::GameSummary game = rules.empty() ? sim::summarize(record) : sim::summarize(record, rules[0], rules[1]);
    if (!page_path.empty()) {
      const std::string page = sim::replay_page(record, std::filesystem::path(record_path).filename().string(), game);
      std::ofstream file(page_path, std::ios::trunc | std::ios::binary);
      file << page;
      file.close();
      if (!file) throw std::runtime_error("cannot write the page " + page_path);
    }
    if (summary) {
      std::cout << sim::summary_text(game) << std::flush;
    }
    if (kicks) std::cout << sim::rises_text(game) << std::flush;
  } catch (const std::exception& error) {
    std::cerr << "sim_replay: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
