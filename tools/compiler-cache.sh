# shellcheck shell=bash
# Sourced by the run and test commands: with ccache installed, sets launcher
# to the CMake options that compile through it (an empty array without it).
# Paths relative to the root let the cache serve any clone (CI clones into
# a folder of its own), and objects with debug information are shared
# between clones as well (their debug information may then name the folder
# of the clone that compiled them first). Needs root set to the clone.
# shellcheck disable=SC2034  # read by the script that sources this one
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=1
  # The test programs use precompiled headers; the cache takes them only
  # with these allowances (the headers' times and __DATE__ are not hashed).
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # shellcheck disable=SC2034
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
