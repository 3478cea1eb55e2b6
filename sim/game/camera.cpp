#include "sim/game/camera.hpp"

#include <cmath>

#include "utils/units.hpp"

namespace sim {

Polar polar_from_point(const CameraPose& camera, const Eigen::Vector3d& p_WO) {
  // p_CO = R_WC^T * (p_WO - p_WC); el = asin(z / r), written as atan2(z, hypot(x, y)) to stay exact near +-90
  // degrees and defined at r = 0
  const Eigen::Vector3d p_CO = camera.R_WC.transpose() * (p_WO - camera.p_WC);
  return {p_CO.norm(), std::atan2(p_CO.y(), p_CO.x()), std::atan2(p_CO.z(), std::hypot(p_CO.x(), p_CO.y()))};
}

Eigen::Vector3d point_from_polar(const CameraPose& camera, const Polar& reading) {
  // p_CO = r * (cos el cos az, cos el sin az, sin el); p_WO = p_WC + R_WC * p_CO
  const double c = std::cos(reading.el);
  const Eigen::Vector3d p_CO =
      reading.r * Eigen::Vector3d(c * std::cos(reading.az), c * std::sin(reading.az), std::sin(reading.el));
  return camera.p_WC + camera.R_WC * p_CO;
}

bool FieldOfView::contains(const Polar& reading) const {
  return std::abs(rad_to_deg(reading.az)) <= max_azimuth && std::abs(rad_to_deg(reading.el)) <= max_elevation;
}

FieldOfView default_field_of_view() { return {60.0, 60.0}; }

}  // namespace sim
