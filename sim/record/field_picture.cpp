#include "sim/record/field_picture.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "sim/game/robot_markers.hpp"

namespace sim {

namespace {

// drawn sizes [m]
constexpr double TITLE_HEIGHT = 2.0;   // above the field
constexpr double LEGEND_HEIGHT = 1.6;  // below the field
constexpr double LINE_WIDTH = 0.12;
constexpr double BALL_DRAWN = 0.3;    // radius of the drawn ball, a little larger than life to show
constexpr double ROBOT_DRAWN = 0.25;  // radius of a drawn robot: to scale, about the robot's width
constexpr double HEADING_LINE = 0.7;  // length of its heading line from the centre
constexpr double NUMBER_SIZE = 0.8;   // font size of the robot's number, beside its disc
constexpr double PIXELS_PER_METRE = 20.0;

const char* TEAM_COLOUR[2] = {"#2357d9", "#d9362a"};

// a number for an SVG attribute, to the millimetre
std::string n(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string xml_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

FieldMarks field_marks() {
  FieldMarks m{};
  m.length = FIELD_LENGTH;
  m.width = FIELD_WIDTH;
  m.border = FIELD_BORDER;
  m.goal_half_width = GOAL_HALF_WIDTH;
  m.goal_depth = GOAL_DEPTH;
  m.goal_height = GOAL_HEIGHT;
  m.centre_circle_radius = CENTRE_CIRCLE_RADIUS;
  m.goal_area_depth = GOALIE_AREA_DEPTH;
  m.goal_area_half_width = GOALIE_AREA_HALF_WIDTH;
  m.penalty_area_depth = PENALTY_AREA_DEPTH;
  m.penalty_area_half_width = PENALTY_AREA_HALF_WIDTH;
  m.penalty_mark_distance = PENALTY_MARK_DISTANCE;
  m.ball_radius = BALL_RADIUS;
  return m;
}

std::string field_svg(const GameView& view) {
  const FieldMarks m = field_marks();
  const double hx = m.length / 2;
  const double hy = m.width / 2;
  const double half_x = hx + m.border;
  const double half_y = hy + m.border;
  // the SVG's y grows downwards: a field point (x, y) is drawn at (x, -y)
  const double top = -half_y - TITLE_HEIGHT;
  const double width = 2 * half_x;
  const double height = 2 * half_y + TITLE_HEIGHT + LEGEND_HEIGHT;
  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(-half_x) + " " + n(top) + " " + n(width) + " " +
       n(height) + "\" width=\"" + n(width * PIXELS_PER_METRE) + "\" height=\"" + n(height * PIXELS_PER_METRE) +
       "\">\n";
  s += "<rect x=\"" + n(-half_x) + "\" y=\"" + n(top) + "\" width=\"" + n(width) + "\" height=\"" + n(height) +
       "\" fill=\"#2f7d32\"/>\n";
  // lines: touch and goal lines, halfway line, centre circle, goal and penalty areas
  s += "<g fill=\"none\" stroke=\"white\" stroke-width=\"" + n(LINE_WIDTH) + "\">\n";
  s += "<rect x=\"" + n(-hx) + "\" y=\"" + n(-hy) + "\" width=\"" + n(2 * hx) + "\" height=\"" + n(2 * hy) + "\"/>\n";
  s += "<line x1=\"0\" y1=\"" + n(-hy) + "\" x2=\"0\" y2=\"" + n(hy) + "\"/>\n";
  s += "<circle cx=\"0\" cy=\"0\" r=\"" + n(m.centre_circle_radius) + "\"/>\n";
  for (const double side : {-1.0, 1.0}) {
    for (const auto& [depth, half_width] : {std::pair(m.goal_area_depth, m.goal_area_half_width),
                                            std::pair(m.penalty_area_depth, m.penalty_area_half_width)}) {
      const double x = side < 0 ? -hx : hx - depth;
      s += "<rect x=\"" + n(x) + "\" y=\"" + n(-half_width) + "\" width=\"" + n(depth) + "\" height=\"" +
           n(2 * half_width) + "\"/>\n";
    }
    // goals behind the lines, posts at y = -goal_half_width and +goal_half_width
    const double x = side < 0 ? -hx - m.goal_depth : hx;
    s += "<rect x=\"" + n(x) + "\" y=\"" + n(-m.goal_half_width) + "\" width=\"" + n(m.goal_depth) + "\" height=\"" +
         n(2 * m.goal_half_width) + "\" fill=\"#d0d0d0\" fill-opacity=\"0.5\"/>\n";
  }
  s += "</g>\n<g fill=\"white\">\n<circle cx=\"0\" cy=\"0\" r=\"" + n(2 * LINE_WIDTH) + "\"/>\n";
  for (const double side : {-1.0, 1.0})
    s += "<circle cx=\"" + n(side * (hx - m.penalty_mark_distance)) + "\" cy=\"0\" r=\"" + n(2 * LINE_WIDTH) + "\"/>\n";
  s += "</g>\n";

  // robots: a disc to scale in the team's colour with a line towards the heading and the number beside it;
  // a fallen robot faded and crossed out
  for (const RobotView& r : view.robots) {
    const double x = r.pos.x();
    const double y = -r.pos.y();
    const double heading = torso_heading(r.quat);
    const char* colour = TEAM_COLOUR[r.side == Side::LEFT ? 0 : 1];
    s += "<g class=\"robot" + std::string(r.fallen ? " fallen" : "") + "\">\n<line x1=\"" + n(x) + "\" y1=\"" + n(y) +
         "\" x2=\"" + n(x + HEADING_LINE * std::cos(heading)) + "\" y2=\"" + n(y - HEADING_LINE * std::sin(heading)) +
         "\" stroke=\"" + colour + "\" stroke-width=\"" + n(LINE_WIDTH) + "\"/>\n";
    s += "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"" + n(ROBOT_DRAWN) + "\" fill=\"" + colour + "\"" +
         (r.fallen ? " fill-opacity=\"0.4\"" : "") + " stroke=\"white\" stroke-width=\"" + n(LINE_WIDTH / 2) + "\"/>\n";
    if (r.fallen) {
      const double d = 1.6 * ROBOT_DRAWN;
      s += "<path d=\"M" + n(x - d) + " " + n(y - d) + "L" + n(x + d) + " " + n(y + d) + "M" + n(x - d) + " " +
           n(y + d) + "L" + n(x + d) + " " + n(y - d) + "\" stroke=\"#ffd400\" stroke-width=\"" + n(LINE_WIDTH) +
           "\"/>\n";
    }
    s += "<text x=\"" + n(x + ROBOT_DRAWN + 0.1) + "\" y=\"" + n(y - ROBOT_DRAWN - 0.05) +
         "\" font-family=\"sans-serif\" font-size=\"" + n(NUMBER_SIZE) + "\" font-weight=\"bold\" fill=\"white\">" +
         std::to_string(r.number) + "</text>\n</g>\n";
  }
  // the ball last, above the robots and their numbers
  s += "<circle cx=\"" + n(view.ball.x()) + "\" cy=\"" + n(-view.ball.y()) + "\" r=\"" + n(BALL_DRAWN) +
       "\" fill=\"white\" stroke=\"black\" stroke-width=\"" + n(LINE_WIDTH / 2) + "\"/>\n";

  // title: time, play mode, the teams there are and the score; the end of the game when it is over
  char clock[64];
  std::snprintf(clock, sizeof clock, "t %.2f", view.time);
  std::string title = std::string(clock) + "  |  " + view.playmode + "  |  ";
  const std::string score = std::to_string(view.goals_left) + " : " + std::to_string(view.goals_right);
  if (view.team_left.empty() && view.team_right.empty())
    title += "no team yet";
  else if (view.team_right.empty())
    title += view.team_left + " " + score;
  else
    title += view.team_left + " " + score + " " + view.team_right;
  if (view.finished) title += "  |  GAME OVER";
  s += "<text x=\"" + n(-half_x + 1) + "\" y=\"" + n(top + 1.5) +
       "\" font-family=\"sans-serif\" font-size=\"1.2\" fill=\"white\" xml:space=\"preserve\">" + xml_text(title) +
       "</text>\n";
  if (view.finished)
    s += "<rect class=\"game-over\" x=\"" + n(-half_x) + "\" y=\"" + n(top) + "\" width=\"" + n(width) +
         "\" height=\"" + n(TITLE_HEIGHT) + "\" fill=\"none\" stroke=\"#ffd400\" stroke-width=\"" + n(2 * LINE_WIDTH) +
         "\"/>\n";

  // legend below the field: the teams' colours, the fallen mark, the ball
  const double legend_y = half_y + LEGEND_HEIGHT / 2;
  double at = -half_x + 1;
  const auto legend_text = [&](const std::string& text) {
    s += "<text x=\"" + n(at) + "\" y=\"" + n(legend_y + 0.35) +
         "\" font-family=\"sans-serif\" font-size=\"0.9\" fill=\"white\">" + xml_text(text) + "</text>\n";
    at += 0.55 * static_cast<double>(text.size()) + 2.0;
  };
  for (int side = 0; side < 2; ++side) {
    const std::string& team = side == 0 ? view.team_left : view.team_right;
    if (team.empty()) continue;
    s += "<circle cx=\"" + n(at) + "\" cy=\"" + n(legend_y) + "\" r=\"0.4\" fill=\"" + TEAM_COLOUR[side] + "\"/>\n";
    at += 0.8;
    legend_text(team + (side == 0 ? " (left)" : " (right)"));
  }
  s += "<path d=\"M" + n(at - 0.4) + " " + n(legend_y - 0.4) + "L" + n(at + 0.4) + " " + n(legend_y + 0.4) + "M" +
       n(at - 0.4) + " " + n(legend_y + 0.4) + "L" + n(at + 0.4) + " " + n(legend_y - 0.4) +
       "\" stroke=\"#ffd400\" stroke-width=\"" + n(LINE_WIDTH) + "\"/>\n";
  at += 0.8;
  legend_text("fallen");
  s += "<circle cx=\"" + n(at) + "\" cy=\"" + n(legend_y) + "\" r=\"" + n(BALL_DRAWN) + "\" fill=\"white\"/>\n";
  at += 0.8;
  legend_text("ball");
  legend_text("line: heading");
  s += "</svg>\n";
  return s;
}

std::string field_page_html(const std::string& svg_file_name) {
  const std::string name = xml_text(svg_file_name);
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>sim_server: top view of the field</title>"
         "</head>\n<body style=\"margin:0;background:#1b1b1b\">\n<img id=\"field\" src=\"" +
         name +
         "\" style=\"width:100%;max-width:1320px\" alt=\"top view of the field\">\n<script>\n"
         "// reload the picture every second; the query keeps the browser from showing a cached copy\n"
         "setInterval(function () { document.getElementById(\"field\").src = \"" +
         name + "?\" + Date.now(); }, 1000);\n</script>\n</body>\n</html>\n";
}

FieldPicture::FieldPicture(const std::string& path) : svg_path(path) {
  std::filesystem::path page(path);
  if (page.extension() != ".svg") throw std::runtime_error("the field picture " + path + " should end in .svg");
  page.replace_extension(".html");
  page_path = page.string();
  write_file(page_path, field_page_html(std::filesystem::path(path).filename().string()));
}

void FieldPicture::write(const GameView& view) {
  const std::string temporary = svg_path + ".part";
  write_file(temporary, field_svg(view));
  std::error_code error;
  std::filesystem::rename(temporary, svg_path, error);
  if (error) throw std::runtime_error("cannot write " + svg_path + ": " + error.message());
}

}  // namespace sim
