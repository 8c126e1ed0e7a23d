# The console companion gridinterp-cli: the engine's commands behind a console window. No Qt.
add_library(cli_console STATIC cli/options.cpp cli/console_window.cpp cli/session.cpp cli/help.cpp
  cli/explain.cpp)
target_link_libraries(cli_console PUBLIC engine)
target_compile_definitions(cli_console PRIVATE GRIDINTERP_VERSION="${PROJECT_VERSION}")

add_executable(gridinterp-cli cli/main.cpp)
target_link_libraries(gridinterp-cli PRIVATE cli_console)

# Unit tests of the console layer and end-to-end runs of the built program on small fixtures.
file(GLOB CLI_TESTS CONFIGURE_DEPENDS tests/cli/*_test.cpp)
add_executable(cli_tests ${CLI_TESTS})
target_include_directories(cli_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(cli_tests PRIVATE cli_console GTest::gtest_main)
target_compile_definitions(cli_tests PRIVATE CLI_PROGRAM="$<TARGET_FILE:gridinterp-cli>"
  SAMPLES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/samples" SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  GRIDINTERP_VERSION="${PROJECT_VERSION}")
add_dependencies(cli_tests gridinterp-cli)
add_test(NAME cli_tests COMMAND cli_tests)

# The benchmark that compares the console layer and the program with the engine run straight.
if(TARGET cli_run)
  target_compile_definitions(cli_run PRIVATE CLI_PROGRAM="$<TARGET_FILE:gridinterp-cli>")
  target_link_libraries(cli_run PRIVATE cli_console)
  add_dependencies(cli_run gridinterp-cli)
endif()
