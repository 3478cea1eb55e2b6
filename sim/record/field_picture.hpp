// A top view of the field as an SVG file, and a small page beside it that shows it and reloads it.
#pragma once

#include <string>

#include "sim/record/game_view.hpp"

namespace sim {

// the lines, areas and goals drawn on the field, field frame [m]
struct FieldMarks {
  double length;           // between the goal lines
  double width;            // between the touch lines
  double border;           // beyond the lines, drawn around the field
  double goal_half_width;  // posts at y = -goal_half_width and +goal_half_width
  double goal_depth;       // behind the goal line
  double goal_height;      // crossbar
  double centre_circle_radius;
  double goal_area_depth;  // from the goal line
  double goal_area_half_width;
  double penalty_area_depth;  // from the goal line
  double penalty_area_half_width;
  double penalty_mark_distance;  // from the goal line
  double ball_radius;
};

// the marks of the stand-in's field
FieldMarks field_marks();

// the whole picture: field lines, goals, the ball, every robot with its number and heading, and a title
// line with time, play mode and score. Drawn in field metres (1 m = 20 px), +y up; the ball and the
// robots are drawn larger than life so that they show.
std::string field_svg(const GameView& view);

// text with the special characters of XML and HTML (< > & ") written as entities
std::string xml_text(const std::string& text);

// the page beside the picture: shows the SVG file of that name and reloads it every second
std::string field_page_html(const std::string& svg_file_name);

class FieldPicture {
 public:
  // redraw the picture this often [s of game time]
  static constexpr double INTERVAL = 1.0;

  // svg_path must end in ".svg"; writes the page at the same path ending in ".html";
  // std::runtime_error naming the file when one cannot be written
  explicit FieldPicture(const std::string& svg_path);
  // replace the picture by the view's, whole: written beside it, then renamed over it
  void write(const GameView& view);

  std::string svg_path;
  std::string page_path;
};

}  // namespace sim
