# The sound card's tests reset ALSA's configuration through ALSA's own
# library, which the platform loads only at the first open of a device.
find_package(ALSA REQUIRED)
if(TARGET platform_tests)
  target_link_libraries(platform_tests PRIVATE ALSA::ALSA)
endif()
