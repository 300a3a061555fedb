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

# reclarus_add_test(<name> <sources>... [LIBS <libs>...] [OWN_MAIN]): a GoogleTest program
# registered with ctest. OWN_MAIN: the sources bring their own main() (the JUCE-based suites, whose
# main holds JUCE's initialiser for the whole run).
function(reclarus_add_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock reclarus_warnings)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# reclarus_own_source_warnings(<sources>...): the project's warnings for our own sources inside a
# target that also compiles JUCE's module sources (JUCE's own code is not warning-free).
function(reclarus_own_source_warnings)
  set(flags -Wall -Wextra -Wpedantic -Wshadow)
  if(RECLARUS_WERROR)
    list(APPEND flags -Werror)
  endif()
  set_source_files_properties(${ARGN} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# reclarus_juce_usage(<target> <PUBLIC|PRIVATE|INTERFACE> <modules>...): JUCE's module headers and
# module settings for code that compiles against a JUCE build made elsewhere (a library that holds
# the compiled modules), without compiling the modules' sources again. The headers are system
# headers so that the project's warnings stay on our own code.
function(reclarus_juce_usage target scope)
  foreach(module IN LISTS ARGN)
    target_include_directories(${target} SYSTEM ${scope} $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} ${scope} $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
endfunction()
