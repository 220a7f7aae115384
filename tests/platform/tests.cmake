# The sound card's tests reset ALSA's configuration through ALSA's own
# library, which the platform loads only at the first open of a device.
find_package(ALSA REQUIRED)
if(TARGET platform_tests)
  target_link_libraries(platform_tests PRIVATE ALSA::ALSA)
endif()
# The include-direction checks read the table of the layers' order and the
# folders with rules of their own (cmake/VttelLayer.cmake): the test of the
# include lines as definitions ("folder:below below|..." and a blank-separated
# list), the check of what the compiler included (tools/include_direction.py)
# as arguments. That check reads the dependencies that Ninja keeps of every
# object, so it runs after the whole build (as `./vttel.sh test` runs the
# suite) in the builds that make every object.
string(REPLACE ";" "|" unit_table "${VTTEL_UNIT_TABLE}")
string(REPLACE ";" " " own_rule_folders "${VTTEL_OWN_RULE_FOLDERS}")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/platform/include_direction_test.cc APPEND
             PROPERTY COMPILE_DEFINITIONS "VTTEL_UNIT_TABLE=\"${unit_table}\""
                                          "VTTEL_OWN_RULE_FOLDERS=\"${own_rule_folders}\"")
if(CMAKE_GENERATOR MATCHES "Ninja" AND NOT VTTEL_SANITIZE STREQUAL "thread")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME IncludeDirection.CompiledIncludes
           COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/include_direction.py
                   --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
                   --ninja ${CMAKE_MAKE_PROGRAM} --table "${unit_table}"
                   --own-rule-folders "${own_rule_folders}")
  set_tests_properties(IncludeDirection.CompiledIncludes PROPERTIES LABELS platform TIMEOUT 300)
endif()
