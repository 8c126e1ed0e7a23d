# SPDX-License-Identifier: MIT
# Checks that every source, build and script file of the source tree starts with its licence line
# "SPDX-License-Identifier: MIT" in the comment form of its language: on the first line, or on the second
# after a "#!" line or an XML declaration. Run as: cmake -DSOURCE_DIR=path -P check_spdx.cmake
#
# The files are those git tracks when the tree is a git checkout, otherwise every file below SOURCE_DIR
# outside build folders. Source, build and script files are: C and C++ sources and headers, Python, shell
# and CMake scripts, CMakeLists.txt, the desktop entry, the metainfo template, the manual pages, and any
# other file that starts with "#!". The fuzz corpora (inputs, not code) are left out.

cmake_minimum_required(VERSION 3.25)
find_program(GIT git)
set(files)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} -c core.quotePath=false ls-files
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" files "${listed}")
else()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
endif()
list(FILTER files EXCLUDE REGEX "^fuzz/(corpus|found)/")

set(checked 0)
set(missing)
foreach(name ${files})
  set(path ${SOURCE_DIR}/${name})
  if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
    continue()
  endif()
  file(READ ${path} head LIMIT 300)
  if(name MATCHES "\\.(cpp|cc|c|h|hpp)$")
    set(line "// SPDX-License-Identifier: MIT")
  elseif(name MATCHES "(\\.(py|sh|cmake|desktop)|(^|/)CMakeLists\\.txt)$" OR head MATCHES "^#!")
    set(line "# SPDX-License-Identifier: MIT")
  elseif(name MATCHES "\\.metainfo\\.xml\\.in$")
    set(line "<!-- SPDX-License-Identifier: MIT -->")
  elseif(name MATCHES "(^|/)man/[^/]+\\.[1-8]$")
    set(line ".\\\" SPDX-License-Identifier: MIT")
  else()
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  # The first line, or the second when the first is a "#!" line or an XML declaration.
  string(FIND "${head}" "\n" end)
  string(SUBSTRING "${head}" 0 ${end} first)
  if(first MATCHES "^(#!|<\\?xml )")
    math(EXPR start "${end} + 1")
    string(SUBSTRING "${head}" ${start} -1 head)
    string(FIND "${head}" "\n" end)
    string(SUBSTRING "${head}" 0 ${end} first)
  endif()
  if(NOT first STREQUAL line)
    list(APPEND missing "${name}")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source, build or script file found below ${SOURCE_DIR}")
endif()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "these files do not start with their SPDX-License-Identifier: MIT line:\n  ${listed}")
endif()
message(STATUS "${checked} source, build and script files start with SPDX-License-Identifier: MIT")
