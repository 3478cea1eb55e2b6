// The texts the replay page is made of, built into the program: the page, its script and three.js.
#pragma once

#include <string_view>

namespace sim {

struct PageAssets {
  std::string_view page;            // the page's HTML with its style, holding the @NAME@ places to fill
  std::string_view script;          // the page's own script (a module)
  std::string_view three_core;      // three.js: three.core.js
  std::string_view three_module;    // three.js: three.module.js, which imports ./three.core.js
  std::string_view orbit_controls;  // three.js: examples/jsm/controls/OrbitControls.js, which imports three
  std::string_view three_version;
};

const PageAssets& page_assets();

}  // namespace sim
