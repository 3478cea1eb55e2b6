#include "sim/replay/page_assets.hpp"

// Each file named by a REPLAY_*_FILE definition of the build is placed in the program's read-only data
// between a start and an end symbol, with a zero byte after it.
#define REPLAY_EMBED(symbol, file)                                                                       \
  asm(".pushsection .rodata\n.global " #symbol "_start\n.hidden " #symbol "_start\n.balign 16\n" #symbol \
      "_start:\n.incbin \"" file "\"\n.global " #symbol "_end\n.hidden " #symbol "_end\n" #symbol        \
      "_end:\n.byte 0\n.popsection\n")

// The first argument must match the declared names below, because only the linker joins the two.
REPLAY_EMBED(replay_page, REPLAY_PAGE_FILE);
REPLAY_EMBED(replay_script, REPLAY_SCRIPT_FILE);
REPLAY_EMBED(replay_three_core, REPLAY_THREE_CORE_FILE);
REPLAY_EMBED(replay_three_module, REPLAY_THREE_MODULE_FILE);
REPLAY_EMBED(replay_orbit_controls, REPLAY_ORBIT_CONTROLS_FILE);

extern "C" {
// Declared as arrays, not pointers: the symbol's address is itself the start of the text. C
// linkage keeps the names as the assembler wrote them.
extern const char replay_page_start[], replay_page_end[];
extern const char replay_script_start[], replay_script_end[];
extern const char replay_three_core_start[], replay_three_core_end[];
extern const char replay_three_module_start[], replay_three_module_end[];
extern const char replay_orbit_controls_start[], replay_orbit_controls_end[];
}

namespace sim {

namespace {
std::string_view between(const char* start, const char* end) { return {start, static_cast<std::size_t>(end - start)}; }
}  // namespace

const PageAssets& page_assets() {
  // The initialisers go by position and must keep the field order of PageAssets. The views stay
  // valid as long as the program runs.
  static const PageAssets assets{between(replay_page_start, replay_page_end),
                                 between(replay_script_start, replay_script_end),
                                 between(replay_three_core_start, replay_three_core_end),
                                 between(replay_three_module_start, replay_three_module_end),
                                 between(replay_orbit_controls_start, replay_orbit_controls_end),
                                 REPLAY_THREE_VERSION};
  return assets;
}

}  // namespace sim
