# Locate MuJoCo 3.4 and define the IMPORTED target mujoco::mujoco.
#
# Search order:
#   1. -DMUJOCO_ROOT=DIR  (an unpacked release or install: DIR/include/mujoco/mujoco.h, DIR/lib/libmujoco.so)
#   2. third_party/mujoco/, assembled by scripts/fetch_mujoco.sh
#
# Sets: MUJOCO_LIB_DIR (directory of the library, for rpath), MUJOCO_LIBRARY, MUJOCO_INCLUDE_DIR.
include_guard(GLOBAL)

set(MUJOCO_ROOT "" CACHE PATH "MuJoCo 3.4 release or install (with include/mujoco/ and lib/)")
set(_mj_third_party "${CMAKE_CURRENT_LIST_DIR}/../third_party/mujoco")
cmake_path(NORMAL_PATH _mj_third_party)

if(MUJOCO_ROOT)
  set(_mj_prefix "${MUJOCO_ROOT}")
  set(_mj_how "MUJOCO_ROOT=${MUJOCO_ROOT}")
else()
  set(_mj_prefix "${_mj_third_party}")
  set(_mj_how "third_party (scripts/fetch_mujoco.sh)")
endif()

# a build folder configured before may still cache a system MuJoCo under these names
unset(MUJOCO_INCLUDE_DIR CACHE)
unset(MUJOCO_LIBRARY CACHE)
find_path(MUJOCO_INCLUDE_DIR mujoco/mujoco.h PATHS "${_mj_prefix}/include" NO_DEFAULT_PATH NO_CACHE)
find_library(MUJOCO_LIBRARY NAMES mujoco PATHS "${_mj_prefix}/lib" "${_mj_prefix}/lib64" NO_DEFAULT_PATH NO_CACHE)
if(NOT MUJOCO_INCLUDE_DIR OR NOT MUJOCO_LIBRARY)
  message(FATAL_ERROR "MuJoCo not found in ${_mj_prefix} (${_mj_how}): it needs include/mujoco/mujoco.h and "
    "lib/libmujoco.so. Run scripts/fetch_mujoco.sh (make deps does), or pass -DMUJOCO_ROOT=<MuJoCo 3.4 release>.")
endif()

# the version the headers declare must be the one the physics world is made for
file(STRINGS "${MUJOCO_INCLUDE_DIR}/mujoco/mujoco.h" _mj_version_line REGEX "^#define mjVERSION_HEADER [0-9]+")
string(REGEX REPLACE "^#define mjVERSION_HEADER ([0-9]+).*" "\\1" _mj_version "${_mj_version_line}")
if(NOT _mj_version MATCHES "^34[0-9]$")
  message(FATAL_ERROR "MuJoCo in ${_mj_prefix} has header version ${_mj_version}; the physics world needs 3.4.x")
endif()

get_filename_component(_mj_real "${MUJOCO_LIBRARY}" REALPATH)
get_filename_component(_mj_soname "${_mj_real}" NAME)
add_library(mujoco::mujoco SHARED IMPORTED GLOBAL)
set_target_properties(mujoco::mujoco PROPERTIES
  IMPORTED_LOCATION "${MUJOCO_LIBRARY}"
  IMPORTED_SONAME "${_mj_soname}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${MUJOCO_INCLUDE_DIR}"
  INTERFACE_INCLUDE_DIRECTORIES "${MUJOCO_INCLUDE_DIR}"
  # the header version in every user's flags: the build's dependency scan skips system headers, so another
  # MuJoCo in the same place would otherwise leave objects compiled against the old structs
  INTERFACE_COMPILE_DEFINITIONS "PLAYER_MUJOCO_HEADER=${_mj_version}")
get_filename_component(MUJOCO_LIB_DIR "${MUJOCO_LIBRARY}" DIRECTORY)
message(STATUS "MuJoCo: ${MUJOCO_LIBRARY} (via ${_mj_how})")
