# SPDX-License-Identifier: MIT
# The window program's start without a screen: --help and --version need no display, a missing or
# unopenable display is one line on standard error and status 1 (not Qt's abort), an argument that neither
# Qt nor the program knows is a usage error (status 2).
# Run as: cmake -DPROGRAM=path/to/gridinterp -P check_window_start.cmake

# Runs the program with the environment changes given before "--" and checks status, stdout and stderr.
function(expect status stdout_regex stderr_regex)
  cmake_parse_arguments(PARSE_ARGV 3 run "" "" "ENV;ARGS")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
      --unset=QT_QPA_PLATFORM ${run_ENV} ${PROGRAM} ${run_ARGS}
    RESULT_VARIABLE actual OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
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
