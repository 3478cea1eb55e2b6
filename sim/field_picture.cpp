#include "sim/field_picture.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sim {

namespace {

// drawn sizes [m]
constexpr double MARGIN = 3.0;            // around the touch and goal lines
constexpr double TITLE_HEIGHT = 2.0;      // above the field
constexpr double LINE_WIDTH = 0.12;
constexpr double CENTRE_CIRCLE = 2.0;     // radius; drawn only, not part of the rules
constexpr double BALL_DRAWN = 0.3;        // radius of the drawn ball
constexpr double ROBOT_DRAWN = 0.6;       // radius of a drawn robot
constexpr double HEADING_LINE = 1.25;     // length of its heading line from the centre
// Affects only the nominal size of the image; the viewBox stays in metres, so the drawn sizes
// above do not depend on it.
constexpr double PIXELS_PER_METRE = 20.0;

// Indexed 0 for the left team and 1 for the right one, by the robots and by the legend alike.
const char* TEAM_COLOUR[2] = {"#2357d9", "#d9362a"};

// a number for an SVG attribute, to the millimetre
std::string n(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// text with XML's special characters escaped
std::string xml_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Replaces the file's content. The stream is closed before it is tested, because buffered text may
// reach the disk only then and a failure would otherwise go unnoticed.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::trunc);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string field_svg(const GameView& view) {
  const double half_x = GOAL_LINE_X + MARGIN;
  const double half_y = FIELD_WIDTH / 2 + MARGIN;
  // the SVG's y grows downwards: a field point (x, y) is drawn at (x, -y)
  const double top = -half_y - TITLE_HEIGHT;
  const double width = 2 * half_x;
  const double height = 2 * half_y + TITLE_HEIGHT;
  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + n(-half_x) + " " + n(top) + " " + n(width) + " " +
       n(height) + "\" width=\"" + n(width * PIXELS_PER_METRE) + "\" height=\"" + n(height * PIXELS_PER_METRE) +
       "\">\n";
  s += "<rect x=\"" + n(-half_x) + "\" y=\"" + n(top) + "\" width=\"" + n(width) + "\" height=\"" + n(height) +
       "\" fill=\"#2f7d32\"/>\n";
  // lines: touch and goal lines, halfway line, centre circle and spot
  const double hx = GOAL_LINE_X;
  const double hy = FIELD_WIDTH / 2;
  s += "<g fill=\"none\" stroke=\"white\" stroke-width=\"" + n(LINE_WIDTH) + "\">\n";
  s += "<rect x=\"" + n(-hx) + "\" y=\"" + n(-hy) + "\" width=\"" + n(2 * hx) + "\" height=\"" + n(2 * hy) + "\"/>\n";
  s += "<line x1=\"0\" y1=\"" + n(-hy) + "\" x2=\"0\" y2=\"" + n(hy) + "\"/>\n";
  s += "<circle cx=\"0\" cy=\"0\" r=\"" + n(CENTRE_CIRCLE) + "\"/>\n";
  // goals behind the lines, posts at y = -GOAL_HALF_WIDTH and +GOAL_HALF_WIDTH
  for (const double side : {-1.0, 1.0}) {
    const double x = side < 0 ? -hx - GOAL_DEPTH : hx;
    s += "<rect x=\"" + n(x) + "\" y=\"" + n(-GOAL_HALF_WIDTH) + "\" width=\"" + n(GOAL_DEPTH) + "\" height=\"" +
         n(2 * GOAL_HALF_WIDTH) + "\" fill=\"#d0d0d0\" fill-opacity=\"0.5\"/>\n";
  }
  s += "</g>\n<circle cx=\"0\" cy=\"0\" r=\"" + n(2 * LINE_WIDTH) + "\" fill=\"white\"/>\n";

  // robots: a disc in the team's colour, faded and dashed when fallen, a line towards the heading
  for (const RobotView& r : view.robots) {
    const double x = r.pos.x();
    const double y = -r.pos.y();
    const double heading = torso_heading(r.quat);
    const char* colour = TEAM_COLOUR[r.side == Side::LEFT ? 0 : 1];
    s += "<g>\n<line x1=\"" + n(x) + "\" y1=\"" + n(y) + "\" x2=\"" + n(x + HEADING_LINE * std::cos(heading)) +
         "\" y2=\"" + n(y - HEADING_LINE * std::sin(heading)) + "\" stroke=\"" + colour + "\" stroke-width=\"" +
         n(2 * LINE_WIDTH) + "\"/>\n";
    s += "<circle cx=\"" + n(x) + "\" cy=\"" + n(y) + "\" r=\"" + n(ROBOT_DRAWN) + "\" fill=\"" + colour + "\"" +
         (r.fallen ? " fill-opacity=\"0.4\" stroke-dasharray=\"0.15 0.1\"" : "") + " stroke=\"white\" stroke-width=\"" +
         n(LINE_WIDTH / 2) + "\"/>\n";
    s += "<text x=\"" + n(x) + "\" y=\"" + n(y + 0.25) +
         "\" font-family=\"sans-serif\" font-size=\"0.7\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"white\">" +
         std::to_string(r.number) + "</text>\n</g>\n";
  }
  s += "<circle cx=\"" + n(view.ball.x()) + "\" cy=\"" + n(-view.ball.y()) + "\" r=\"" + n(BALL_DRAWN) +
       "\" fill=\"white\" stroke=\"black\" stroke-width=\"" + n(LINE_WIDTH / 2) + "\"/>\n";

  char title[160];
  std::snprintf(title, sizeof title, "t %.2f  |  %s  |  %s %d : %d %s", view.time, view.playmode.c_str(),
                view.team_left.empty() ? "left" : view.team_left.c_str(), view.goals_left, view.goals_right,
                view.team_right.empty() ? "right" : view.team_right.c_str());
  s += "<text x=\"" + n(-half_x + 1) + "\" y=\"" + n(top + 1.5) +
       "\" font-family=\"sans-serif\" font-size=\"1.2\" fill=\"white\" xml:space=\"preserve\">" + xml_text(title) + "</text>\n";
  s += "</svg>\n";
  return s;
}

// The page is fixed text apart from the picture's name, which serves for the first load and for
// each reload. The name is used as a relative address, so the page and the picture must lie in the
// same directory.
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

// Derives the page's path from the picture's, "out/field.svg" giving "out/field.html", and writes
// the page at once, so a bad directory shows up here. The picture itself first appears with write.
FieldPicture::FieldPicture(const std::string& path) : svg_path(path) {
  std::filesystem::path page(path);
  // Another ending is refused before anything is written; with ".html" the page and the picture
  // would be the same file.
  if (page.extension() != ".svg") throw std::runtime_error("the field picture " + path + " should end in .svg");
  page.replace_extension(".html");
  page_path = page.string();
  // Only the file name goes into the page, because the browser resolves it against the page's own
  // place.
  write_file(page_path, field_page_html(std::filesystem::path(path).filename().string()));
}

// Writes the picture under a temporary name and then renames it, so a browser that reloads in
// between gets the previous picture, not half of the new one. The temporary file lies in the same
// directory, as a rename does not work across file systems.
void FieldPicture::write(const GameView& view) {
  const std::string temporary = svg_path + ".part";
  // If this throws, the rename is not reached and the last complete picture stays.
  write_file(temporary, field_svg(view));
  std::error_code error;
  std::filesystem::rename(temporary, svg_path, error);
  // The error code form of rename does not throw by itself, so the failure is raised here with the
  // same kind of message as in write_file.
  if (error) throw std::runtime_error("cannot write " + svg_path + ": " + error.message());
}

}  // namespace sim
