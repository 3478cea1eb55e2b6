// Angle conversions shared by the whole program: multiply first, divide by pi last.
#pragma once

#include <numbers>

// degrees -> radians as (value * pi) / 180
constexpr double deg_to_rad(double degrees) { return (degrees * std::numbers::pi) / 180.0; }
// radians -> degrees as (value * 180) / pi
constexpr double rad_to_deg(double radians) { return (radians * 180.0) / std::numbers::pi; }
