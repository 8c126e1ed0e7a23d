# The window program: the Qt main window over the engine, its pictures, and the window tests.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(JPEG REQUIRED)

set(CMAKE_AUTOMOC ON)

# The main window as a library, so the program, the window tests and the screenshot driver share it.
add_library(window STATIC app/mainwindow.cpp app/mainwindow.h app/jpegimage.cpp app/jpegimage.h)
target_link_libraries(window PUBLIC engine Qt6::Widgets PRIVATE JPEG::JPEG)
qt_add_resources(window pictures
  PREFIX "/"
  FILES resources/background.jpg resources/icon.png)

qt_add_executable(gridinterp app/main.cpp)
target_link_libraries(gridinterp PRIVATE window engine)

# Window tests: one Qt Test program per tests/window/*_test.cpp, run on the offscreen platform so that a
# plain ctest needs no display.
file(GLOB WINDOW_TESTS CONFIGURE_DEPENDS tests/window/*_test.cpp)
foreach(source ${WINDOW_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(window_${name} ${source})
  target_include_directories(window_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(window_${name} PRIVATE window Qt6::Test)
  target_compile_definitions(window_${name} PRIVATE TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_test(NAME window_${name} COMMAND window_${name})
  set_tests_properties(window_${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

# The screenshot driver: opens Form1, answers the grid dialog, types a position and saves a PNG
# (tools/screenshot.sh runs it under Xvfb).
add_executable(screenshot_driver tools/screenshot_driver.cpp)
target_link_libraries(screenshot_driver PRIVATE window Qt6::Test)

# Start-up of the window program up to its first painted window (bench/window_startup.sh runs it under
# Xvfb).
if(GRIDINTERP_BENCHMARKS)
  add_executable(window_startup bench/window_startup.cpp)
  target_link_libraries(window_startup PRIVATE window)
endif()
