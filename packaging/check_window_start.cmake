# SPDX-License-Identifier: MIT
# The window program's start without a screen: --help and --version need no display, and a failed write of
# them is a message and status 1; a missing or unopenable display is one line on standard error and status 1
# (not Qt's abort); an argument that neither Qt nor the program knows is a usage error (status 2), found
# before any display is looked for.
# Run as: cmake -DPROGRAM=path/to/gridinterp -P check_window_start.cmake

# Runs the program with the environment changes given after ENV and the arguments after ARGS, and checks
# status, stdout and stderr. STDOUT_TO names a file that standard output is written to instead (stdout is
# then empty).
function(expect status stdout_regex stderr_regex)
  cmake_parse_arguments(PARSE_ARGV 3 run "" "STDOUT_TO" "ENV;ARGS")
  if(run_STDOUT_TO)
    set(output OUTPUT_FILE ${run_STDOUT_TO})
  else()
    set(output OUTPUT_VARIABLE out)
  endif()
  set(out "")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
      --unset=QT_QPA_PLATFORM ${run_ENV} ${PROGRAM} ${run_ARGS}
    RESULT_VARIABLE actual ${output} ERROR_VARIABLE err TIMEOUT 30)
  if(NOT actual STREQUAL status OR NOT out MATCHES "${stdout_regex}" OR NOT err MATCHES "${stderr_regex}")
    message(FATAL_ERROR "gridinterp ${run_ARGS} with ${run_ENV}: status ${actual} (expected ${status})\n"
      "stdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

set(one_line_no_display "^gridinterp: needs a display, but [^\n]*; run it under a virtual one: xvfb-run -a [^\n]*\n$")
expect(0 "^Usage: gridinterp .*\n  --help .*  --version .*  -platform NAME" "^$" ARGS --help)
expect(0 "^gridinterp [0-9]+\\.[0-9]+\\.[0-9]+\nQt [0-9.]+ \\(built with [0-9.]+\\)\nlibjpeg [^\n]+\n$" "^$"
  ARGS --version)
# --help wins over the display check and over Qt's options.
expect(0 "^Usage: gridinterp" "^$" ARGS -platform xcb --help)
expect(1 "^$" "${one_line_no_display}")
expect(1 "^$" "neither DISPLAY nor WAYLAND_DISPLAY is set" ENV QT_QPA_PLATFORM=xcb)
# A display that is named but cannot be opened: Qt's fatal plug-in error becomes the same one line.
expect(1 "^$" "${one_line_no_display}" ENV DISPLAY=:9999)
expect(1 "^$" "could not start its \"xcb\" platform \\(DISPLAY=:9999\\)" ENV DISPLAY=:9999)
expect(2 "^$" "^gridinterp: unknown argument 'extra'; try 'gridinterp --help'\n$"
  ENV QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${RUNTIME_DIR} ARGS extra)

# Usage errors come before the display: status 2 without one, as on the offscreen platform, naming the
# argument. Qt's options with their values are understood (the run then stops only for the display).
set(offscreen QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${RUNTIME_DIR})
set(usage "; try 'gridinterp --help'\n$")
expect(2 "^$" "^gridinterp: unknown argument '--bogus'${usage}" ARGS --bogus)
expect(2 "^$" "^gridinterp: unknown argument '--bogus'${usage}" ENV ${offscreen} ARGS --bogus)
expect(2 "^$" "^gridinterp: unknown argument '--bogus'${usage}" ENV QT_QPA_PLATFORM=xcb ARGS --bogus)
expect(2 "^$" "^gridinterp: unknown argument 'extra'${usage}" ARGS -style=fusion --reverse -style fusion extra)
expect(2 "^$" "^gridinterp: option '-platform' needs a value${usage}" ARGS -platform)
expect(2 "^$" "^gridinterp: option '--style' needs a value${usage}" ENV ${offscreen} ARGS -reverse --style)
expect(1 "^$" "${one_line_no_display}" ARGS -style fusion -reverse -qwindowtitle "a title" -display :9)
# An option of the X11 plug-in passes the first check but is not taken by another plug-in.
expect(2 "^$" "^gridinterp: unknown argument '-display'${usage}" ENV ${offscreen} ARGS -display :9)

# --help and --version on a full disk: a message and status 1.
foreach(option --help --version)
  expect(1 "^$" "^gridinterp: cannot write standard output: No space left on device\n$"
    STDOUT_TO /dev/full ARGS ${option})
endforeach()
