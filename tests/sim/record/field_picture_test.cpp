// Tests the top view of the field: robots with number and heading, the ball, the title, and the files.
#include "sim/record/field_picture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

sim::GameView scene() {
  sim::GameView view;
  view.time = 7;
  view.playmode = "PlayOn";
  view.team_left = "Tavrelings";
  view.goals_left = 2;
  view.ball = {3, -4, 0.11};
  // heading pi/2: q = (cos pi/4, 0, 0, sin pi/4)
  const double c = std::sqrt(0.5);
  view.robots.push_back({"Tavrelings", 6, sim::Side::LEFT, {-10, 5, 0.66}, {c, 0, 0, c}, false});
  view.robots.push_back({"Others", 4, sim::Side::RIGHT, {12, -1, 0.1}, {1, 0, 0, 0}, true});
  return view;
}

TEST(FieldSvg, DrawsEachRobotWithNumberAndHeadingTheBallAndTheTitle) {
  const std::string svg = sim::field_svg(scene());
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_TRUE(contains(svg, "</svg>"));
  // field y is drawn downwards as -y; robot 6 at (-10, 5) looks along +y: its line ends 0.7 m up the page
  EXPECT_TRUE(contains(svg, "<line x1=\"-10.000\" y1=\"-5.000\" x2=\"-10.000\" y2=\"-5.700\"")) << svg;
  // a disc to scale (0.5 m across), the number beside it
  EXPECT_TRUE(contains(svg, "<circle cx=\"-10.000\" cy=\"-5.000\" r=\"0.250\" fill=\"#2357d9\" stroke"));
  EXPECT_TRUE(contains(svg, ">6</text>"));
  // robot 4 looks along +x, fallen: faded and crossed out, in the right team's colour
  EXPECT_TRUE(contains(svg, "<line x1=\"12.000\" y1=\"1.000\" x2=\"12.700\" y2=\"1.000\" stroke=\"#d9362a\""));
  EXPECT_TRUE(contains(svg, "<g class=\"robot fallen\">"));
  EXPECT_TRUE(contains(svg, "r=\"0.250\" fill=\"#d9362a\" fill-opacity=\"0.4\""));
  EXPECT_TRUE(contains(svg, "<path d=\"M11.600 0.600L12.400 1.400M11.600 1.400L12.400 0.600\" stroke=\"#ffd400\""));
  EXPECT_TRUE(contains(svg, ">4</text>"));
  // the ball after the robots, so that it is drawn above their numbers
  const std::size_t ball = svg.find("<circle cx=\"3.000\" cy=\"4.000\" r=\"0.300\" fill=\"white\"");
  ASSERT_NE(ball, std::string::npos);
  EXPECT_GT(ball, svg.rfind(">4</text>"));
  // goals 3.66 m wide and 1 m deep behind the lines x = -27.5 and +27.5
  EXPECT_TRUE(contains(svg, "<rect x=\"-28.500\" y=\"-1.830\" width=\"1.000\" height=\"3.660\""));
  EXPECT_TRUE(contains(svg, "<rect x=\"27.500\" y=\"-1.830\" width=\"1.000\" height=\"3.660\""));
  // one team only: no name is made up for the other
  EXPECT_TRUE(contains(svg, ">t 7.00  |  PlayOn  |  Tavrelings 2 : 0</text>")) << svg;
  EXPECT_TRUE(contains(svg, ">Tavrelings (left)</text>"));
  EXPECT_FALSE(contains(svg, "(right)"));
  EXPECT_FALSE(contains(svg, "GAME OVER"));
}

TEST(FieldSvg, DrawsTheFieldsMarksFromItsConstants) {
  const sim::FieldMarks m = sim::field_marks();
  const std::string svg = sim::field_svg(sim::GameView{});
  const auto num = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return std::string(text);
  };
  const double hx = m.length / 2;
  // the goal behind each goal line, the goal and penalty areas in front of it, the penalty marks, the circle
  EXPECT_TRUE(contains(svg, "<rect x=\"" + num(-hx - m.goal_depth) + "\" y=\"" + num(-m.goal_half_width) +
                                "\" width=\"" + num(m.goal_depth) + "\""));
  EXPECT_TRUE(contains(svg, "<rect x=\"" + num(hx) + "\" y=\"" + num(-m.goal_half_width) + "\""));
  EXPECT_TRUE(contains(svg, "<rect x=\"" + num(-hx) + "\" y=\"" + num(-m.goal_area_half_width) + "\" width=\"" +
                                num(m.goal_area_depth) + "\""));
  EXPECT_TRUE(contains(svg, "<rect x=\"" + num(hx - m.penalty_area_depth) + "\" y=\"" +
                                num(-m.penalty_area_half_width) + "\" width=\"" + num(m.penalty_area_depth) + "\""));
  EXPECT_TRUE(contains(svg, "<circle cx=\"" + num(hx - m.penalty_mark_distance) + "\" cy=\"0\""));
  EXPECT_TRUE(contains(svg, "<circle cx=\"" + num(-(hx - m.penalty_mark_distance)) + "\" cy=\"0\""));
  EXPECT_TRUE(contains(svg, "<circle cx=\"0\" cy=\"0\" r=\"" + num(m.centre_circle_radius) + "\"/>"));
  EXPECT_TRUE(contains(svg, "no team yet"));
}

TEST(FieldSvg, MarksTheEndOfTheGame) {
  sim::GameView view = scene();
  view.team_right = "Others";
  view.finished = true;
  const std::string svg = sim::field_svg(view);
  EXPECT_TRUE(contains(svg, "Tavrelings 2 : 0 Others  |  GAME OVER</text>")) << svg;
  EXPECT_TRUE(contains(svg, "<rect class=\"game-over\""));
  EXPECT_TRUE(contains(svg, ">Others (right)</text>"));
}

TEST(FieldPicture, WritesThePageBesideAndReplacesThePictureWhole) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("field_picture_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    sim::FieldPicture picture((dir / "field.svg").string());
    EXPECT_EQ(picture.page_path, (dir / "field.html").string());
    const std::string page = read_file(dir / "field.html");
    EXPECT_TRUE(contains(page, "<img id=\"field\" src=\"field.svg\""));
    EXPECT_TRUE(contains(page, "\"field.svg?\" + Date.now()"));
    EXPECT_TRUE(contains(page, "}, 1000);"));
    picture.write(scene());
    picture.write(sim::GameView{});
    EXPECT_EQ(read_file(dir / "field.svg"), sim::field_svg(sim::GameView{}));
    EXPECT_FALSE(std::filesystem::exists(dir / "field.svg.part"));
  }
  std::filesystem::remove_all(dir);
  EXPECT_THROW(sim::FieldPicture("field.png"), std::runtime_error);
}

}  // namespace
