include(GoogleTest)

# vantorel_add_gtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# Builds one GoogleTest executable and registers each of its test cases with CTest.
function(vantorel_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  vantorel_target_defaults(${ARG_NAME})
  # Whatever reaches GDAL, or downloads through the process's HTTP client, loads
  # its module from the build tree (GdalModule.h, HttpModule.h).
  add_dependencies(${ARG_NAME} vantorel_gdal_module vantorel_http_module)
  # NO_PRETTY_VALUES: named parameters would otherwise carry the printed bytes of
  # their parameter (addresses included) into the test names.
  gtest_discover_tests(${ARG_NAME}
    NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# vantorel_add_qttest(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# One Qt Test executable, registered as one CTest test that draws on Qt's offscreen
# platform (no display needed) and runs in its build folder, where tests that render
# leave their PNG files for a person to look at. Its settings (QSettings) go to a
# folder of the build, never to the user's own.
function(vantorel_add_qttest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} Qt6::Test)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  vantorel_target_defaults(${ARG_NAME})
  add_dependencies(${ARG_NAME} vantorel_gdal_module vantorel_http_module)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-config"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TIMEOUT 300)
endfunction()
