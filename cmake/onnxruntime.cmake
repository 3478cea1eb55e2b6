# Locate ONNX Runtime and define the IMPORTED target onnxruntime::onnxruntime.
#
# Search order:
#   1. -DONNXRUNTIME_ROOT=DIR  (an unpacked release: DIR/include[/onnxruntime], DIR/lib)
#   2. an installed system package (CMake config package "onnxruntime", or pkg-config "libonnxruntime")
#   3. third_party/onnxruntime/, assembled by scripts/fetch_onnxruntime.sh
#
# Sets: ONNXRUNTIME_LIB_DIR (directory of the library, for rpath and install),
#       ONNXRUNTIME_LIBRARY, ONNXRUNTIME_INCLUDE_DIR (when known), ONNXRUNTIME_FOUND_BY.
include_guard(GLOBAL)

set(ONNXRUNTIME_ROOT "" CACHE PATH "Unpacked ONNX Runtime release (with include/ and lib/)")
set(_ort_third_party "${CMAKE_CURRENT_LIST_DIR}/../third_party/onnxruntime")
cmake_path(NORMAL_PATH _ort_third_party)

# Define the target from a header directory and a library file (macro: sets the caller's variables).
macro(_ort_define inc lib how)
  add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${inc}")
  get_filename_component(_ort_real "${lib}" REALPATH)
  if(_ort_real MATCHES "/libonnxruntime\\.so\\.1$") # as assembled by scripts/fetch_onnxruntime.sh
    set_target_properties(onnxruntime::onnxruntime PROPERTIES IMPORTED_SONAME "libonnxruntime.so.1")
  endif()
  get_filename_component(ONNXRUNTIME_LIB_DIR "${lib}" DIRECTORY)
  set(ONNXRUNTIME_LIBRARY "${lib}")
  set(ONNXRUNTIME_INCLUDE_DIR "${inc}")
  set(ONNXRUNTIME_FOUND_BY "${how}")
endmacro()

# Look for the header directory and library below PREFIX only; define the target on success.
macro(_ort_from_prefix prefix how)
  unset(_ort_inc)
  unset(_ort_lib)
  find_path(_ort_inc onnxruntime_cxx_api.h
    PATHS "${prefix}/include/onnxruntime" "${prefix}/include" NO_DEFAULT_PATH NO_CACHE)
  find_library(_ort_lib NAMES onnxruntime libonnxruntime.so.1
    PATHS "${prefix}/lib" "${prefix}/lib64" NO_DEFAULT_PATH NO_CACHE)
  if(_ort_inc AND _ort_lib)
    get_filename_component(_ort_inc "${_ort_inc}" ABSOLUTE) # drop a trailing slash
    _ort_define("${_ort_inc}" "${_ort_lib}" "${how}")
  endif()
endmacro()

# 1. Explicit root: must work, no silent fallback.
if(ONNXRUNTIME_ROOT)
  _ort_from_prefix("${ONNXRUNTIME_ROOT}" "ONNXRUNTIME_ROOT=${ONNXRUNTIME_ROOT}")
  if(NOT TARGET onnxruntime::onnxruntime)
    message(FATAL_ERROR "ONNXRUNTIME_ROOT=${ONNXRUNTIME_ROOT} has no include/onnxruntime_cxx_api.h "
      "(or include/onnxruntime/onnxruntime_cxx_api.h) and lib/libonnxruntime.so")
  endif()
endif()

# 2a. System CMake config package.
if(NOT TARGET onnxruntime::onnxruntime)
  find_package(onnxruntime CONFIG QUIET)
  if(TARGET onnxruntime::onnxruntime)
    get_target_property(ONNXRUNTIME_LIBRARY onnxruntime::onnxruntime LOCATION)
    get_filename_component(ONNXRUNTIME_LIB_DIR "${ONNXRUNTIME_LIBRARY}" DIRECTORY)
    set(ONNXRUNTIME_FOUND_BY "CMake package (${onnxruntime_DIR})")
  endif()
endif()

# 2b. System pkg-config module.
if(NOT TARGET onnxruntime::onnxruntime)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(_ORT_PC QUIET libonnxruntime)
    if(_ORT_PC_FOUND)
      find_path(_ort_pc_inc onnxruntime_cxx_api.h
        HINTS ${_ORT_PC_INCLUDE_DIRS} PATH_SUFFIXES onnxruntime NO_CACHE)
      find_library(_ort_pc_lib NAMES onnxruntime HINTS ${_ORT_PC_LIBRARY_DIRS} NO_CACHE)
      if(_ort_pc_inc AND _ort_pc_lib)
        _ort_define("${_ort_pc_inc}" "${_ort_pc_lib}" "pkg-config libonnxruntime ${_ORT_PC_VERSION}")
      endif()
    endif()
  endif()
endif()

# 3. Copy assembled by scripts/fetch_onnxruntime.sh.
if(NOT TARGET onnxruntime::onnxruntime)
  _ort_from_prefix("${_ort_third_party}" "third_party (scripts/fetch_onnxruntime.sh)")
endif()

if(NOT TARGET onnxruntime::onnxruntime)
  message(FATAL_ERROR "ONNX Runtime not found. Run scripts/fetch_onnxruntime.sh (assembles "
    "third_party/onnxruntime/), install a system package providing it, or pass "
    "-DONNXRUNTIME_ROOT=<unpacked ONNX Runtime release>.")
endif()
message(STATUS "ONNX Runtime: ${ONNXRUNTIME_LIBRARY} (via ${ONNXRUNTIME_FOUND_BY})")
