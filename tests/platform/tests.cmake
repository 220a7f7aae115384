# The sound card's tests reset ALSA's configuration through ALSA's own
# library, which the platform loads only at the first open of a device.
find_package(ALSA REQUIRED)
if(TARGET platform_tests)
  target_link_libraries(platform_tests PRIVATE ALSA::ALSA)
endif()
# The include-direction test holds a table of exactly the folders the layers
# claim and knows the folders with rules of their own (cmake/VttelLayer.cmake);
# it is given both lists, blank-separated.
vttel_layer_folders(layer_folders)
string(REPLACE ";" " " layer_folders "${layer_folders}")
string(REPLACE ";" " " own_rule_folders "${VTTEL_OWN_RULE_FOLDERS}")
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/platform/include_direction_test.cc APPEND
             PROPERTY COMPILE_DEFINITIONS "VTTEL_LAYER_FOLDERS=\"${layer_folders}\""
                                          "VTTEL_OWN_RULE_FOLDERS=\"${own_rule_folders}\"")
