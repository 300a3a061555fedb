# Common settings for the project's own targets (never applied to JUCE's sources).

add_library(reclarus_warnings INTERFACE)
target_compile_options(reclarus_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
if(RECLARUS_WERROR)
  target_compile_options(reclarus_warnings INTERFACE -Werror)
endif()

add_library(reclarus_sanitizers INTERFACE)
if(RECLARUS_SANITIZE)
  target_compile_options(reclarus_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(reclarus_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(RECLARUS_TSAN)
  target_compile_options(reclarus_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(reclarus_sanitizers INTERFACE -fsanitize=thread)
endif()

# reclarus_add_library(<name> <sources>...): one static library per subsystem folder. Symbols stay
# hidden so that the plug-in module exports only its entry points.
function(reclarus_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE reclarus_warnings PUBLIC reclarus_sanitizers)
endfunction()

# reclarus_add_test(<name> <sources>... [LIBS <libs>...]): a GoogleTest program registered with ctest.
function(reclarus_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main reclarus_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
