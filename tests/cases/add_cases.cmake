# SPDX-License-Identifier: MIT
# Run by ctest when it starts (a test include file, see CMakeLists.txt): one test per case of CASES_FOLDER,
# a file NAME.case or a folder NAME holding a file named "case", named cases/ and its path without the
# ".case". Exit status 77 of the driver is a skip.
file(GLOB_RECURSE case_files LIST_DIRECTORIES false RELATIVE "${CASES_FOLDER}" "${CASES_FOLDER}/*.case"
  "${CASES_FOLDER}/*/case")
list(SORT case_files)
foreach(case_file IN LISTS case_files)
  if(case_file MATCHES "(^|/)case$")
    get_filename_component(case_path "${case_file}" DIRECTORY)
    set(case_argument "${CASES_FOLDER}/${case_path}")
  else()
    string(REGEX REPLACE "\\.case$" "" case_path "${case_file}")
    set(case_argument "${CASES_FOLDER}/${case_file}")
  endif()
  add_test("cases/${case_path}" ${CASES_COMMAND} "${case_argument}")
  set_tests_properties("cases/${case_path}" PROPERTIES LABELS "cases;quick" SKIP_RETURN_CODE 77 TIMEOUT 300)
  # On x86 the number scan classifies bytes in vectors; the same case again with the scan forced to words
  # (GRIDINTERP_NUMBER_SCAN=scalar), the way of every other processor, so that both ways give its bytes.
  if(CASES_SCALAR_TOO AND case_path MATCHES "^cli/")
    add_test("cases-scalar/${case_path}" ${CASES_COMMAND} "${case_argument}")
    set_tests_properties("cases-scalar/${case_path}" PROPERTIES LABELS "cases" SKIP_RETURN_CODE 77
      TIMEOUT 300 ENVIRONMENT "GRIDINTERP_NUMBER_SCAN=scalar")
  endif()
endforeach()
