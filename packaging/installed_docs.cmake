# SPDX-License-Identifier: MIT
# Writes README.md and docs/*.md into OUTPUT_DIR as they are installed in the documentation folder. The
# licence files the source tree links to (LICENSE, packaging/debian/copyright) are installed as one file,
# copyright (the MIT licence and the licences of the linked libraries), so links to either are made links to
# it; every other byte stays. Every other file a document links to or shows is installed at the same place
# relative to the document as in the source tree (packaging/CMakeLists.txt).
# Run as: cmake -DSOURCE_DIR=path -DOUTPUT_DIR=path -P installed_docs.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB documents RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/README.md ${SOURCE_DIR}/docs/*.md)
foreach(document IN LISTS documents)
  file(READ ${SOURCE_DIR}/${document} text)
  if(document MATCHES "/")
    set(up "../")
  else()
    set(up "")
  endif()
  foreach(licence LICENSE packaging/debian/copyright)
    string(REPLACE "](${up}${licence})" "](${up}copyright)" text "${text}")
  endforeach()
  file(WRITE ${OUTPUT_DIR}/${document} "${text}")
endforeach()
