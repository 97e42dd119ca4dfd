# The url library's sources, shared by the library and its instrumented fuzzing copy.
set(DRELK_URL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idna.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern_create.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/percent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/punycode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serialize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unicode_data.cpp
)
