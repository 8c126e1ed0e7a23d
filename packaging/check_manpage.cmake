# SPDX-License-Identifier: MIT
# Compares the options a manual page lists with those the program's --help lists; both must name the same
# set. Run as: cmake -DPROGRAM=path/to/program -DMANUAL=path/to/page.1 -P check_manpage.cmake
#
# An option entry of --help is a line indented by spaces whose text starts with "-": its options are the
# "-..." words before the first gap of two spaces ("  --grid FILE       Select grid: ..."). An option entry
# of the manual page is the line after ".TP" ("\-\-grid" written with escaped hyphens, font macros allowed).

# The text as a list of lines; brackets and semicolons would confuse CMake's lists, so they are replaced.
function(text_lines text out)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The options named in an entry's term ("--positions FILE|-", "-h, --help").
function(term_options term out)
  string(REGEX MATCHALL "(^|[ ,|(])-[-A-Za-z0-9]+" found "${term}")
  set(options)
  foreach(option ${found})
    string(REGEX REPLACE "^[ ,|(]" "" option "${option}")
    list(APPEND options ${option})
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with status ${status}")
endif()
text_lines("${help}" help_lines)
set(help_options)
foreach(line ${help_lines})
  if(line MATCHES "^  +(-[^ ].*)$")
    string(REGEX REPLACE "  .*$" "" term "${CMAKE_MATCH_1}")
    term_options("${term}" options)
    list(APPEND help_options ${options})
  endif()
endforeach()

file(READ ${MANUAL} manual)
text_lines("${manual}" manual_lines)
set(manual_options)
set(after_tp FALSE)
foreach(line ${manual_lines})
  if(after_tp)
    string(REPLACE "\\-" "-" term "${line}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" term "${term}")
    string(REGEX REPLACE "^\\.[A-Z]+ " "" term "${term}")
    string(REPLACE "\"" " " term "${term}")
    term_options("${term}" options)
    list(APPEND manual_options ${options})
  endif()
  if(line MATCHES "^\\.TP")
    set(after_tp TRUE)
  else()
    set(after_tp FALSE)
  endif()
endforeach()

list(REMOVE_DUPLICATES help_options)
list(REMOVE_DUPLICATES manual_options)
list(SORT help_options)
list(SORT manual_options)
if(NOT help_options)
  message(FATAL_ERROR "no options found in the --help text of ${PROGRAM}")
endif()
if(NOT help_options STREQUAL manual_options)
  set(only_help ${help_options})
  list(REMOVE_ITEM only_help ${manual_options})
  set(only_manual ${manual_options})
  list(REMOVE_ITEM only_manual ${help_options})
  message(FATAL_ERROR "options differ between --help and ${MANUAL}\n"
    "  only in --help: ${only_help}\n  only in the manual page: ${only_manual}")
endif()
list(JOIN help_options " " listed)
message(STATUS "same options in --help and the manual page: ${listed}")
