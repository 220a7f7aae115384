# The layers and their folders, and the order they stand in: the one table
# of the layers' order (vttel_unit below). A layer is a folder of the source
# root with its static library; a large layer keeps its files in folders by
# concern, each a unit of the table. A layer's sources are the *.cc files of
# its folder and of its folders; its tests are in folders of the same names
# (tests/CMakeLists.txt). The configure fails on a folder that holds .cc
# files and that no layer claims (vttel_check_source_folders), and on a
# layer that links one that is not below it (vttel_layer,
# vttel_check_layer_links). The include-direction checks read the same
# table (VTTEL_UNIT_TABLE): tests/platform/include_direction_test.cc reads
# the sources' include lines, tools/include_direction.py the headers the
# compiler included into every object of the build.
#
# vttel_unit(FOLDER BELOW...): the folder FOLDER ("engine", "engine/value")
# and the folders just below it, whose headers its files include; a folder
# also includes what those include, in turn. A folder names only folders
# listed before it (and include/, the public C headers), so the order has
# no circle. A layer stands below another when a folder of the one stands
# below a folder of the other.
#
# Notes on the table: board is the board's entry points (header-only),
# which telephony calls and simboard implements; the window (gui) sees the
# lines through frame's interfaces and the debugged script through the
# engine's debugger view; the program vttel links every layer and hands the
# simulated board to telephony. Voice and fax stand side by side (neither
# includes the other); the folders of services include none of each other,
# and their root includes them all. Only platform includes the OS's headers
# (tests/platform/os_headers_test.cc).
set(VTTEL_LAYERS "")
set(VTTEL_UNITS "")
set(VTTEL_UNIT_TABLE "")
# The folders outside the layers, built by rules of their own: the tests,
# the fuzz targets, the benchmarks, the demo and its library, the programs,
# the tools and the public C headers of libraries loaded at run time (the
# only one of them that a unit may name below it).
set(VTTEL_OWN_RULE_FOLDERS tests fuzz bench demo tools vttel include)
set(VTTEL_UNIT_REACH_include "")

macro(vttel_unit folder)
  set(_vttel_folder "${folder}")
  if(_vttel_folder IN_LIST VTTEL_UNITS)
    message(FATAL_ERROR "vttel_unit(${folder}): named twice")
  endif()
  set(VTTEL_UNIT_REACH_${folder} "")
  foreach(_vttel_below ${ARGN})
    if(NOT _vttel_below IN_LIST VTTEL_UNITS AND NOT _vttel_below STREQUAL "include")
      message(FATAL_ERROR "vttel_unit(${folder}): ${_vttel_below} is not a folder above it in the "
              "table of cmake/VttelLayer.cmake; a folder stands only on folders below it")
    endif()
    list(APPEND VTTEL_UNIT_REACH_${folder} ${_vttel_below} ${VTTEL_UNIT_REACH_${_vttel_below}})
  endforeach()
  list(REMOVE_DUPLICATES VTTEL_UNIT_REACH_${folder})
  list(APPEND VTTEL_UNITS ${folder})
  string(REPLACE ";" " " _vttel_below "${ARGN}")
  list(APPEND VTTEL_UNIT_TABLE "${folder}:${_vttel_below}")
  string(REGEX REPLACE "/.*" "" _vttel_layer "${folder}")
  if(NOT _vttel_layer IN_LIST VTTEL_LAYERS)
    list(APPEND VTTEL_LAYERS ${_vttel_layer})
    set(VTTEL_LAYER_FOLDERS_${_vttel_layer} "")
    set(VTTEL_LAYER_BELOW_${_vttel_layer} "")
  endif()
  if(NOT _vttel_folder STREQUAL _vttel_layer)
    string(REGEX REPLACE "^[^/]*/" "" _vttel_sub "${folder}")
    list(APPEND VTTEL_LAYER_FOLDERS_${_vttel_layer} ${_vttel_sub})
  endif()
  foreach(_vttel_reached ${VTTEL_UNIT_REACH_${folder}})
    string(REGEX REPLACE "/.*" "" _vttel_reached "${_vttel_reached}")
    if(NOT _vttel_reached STREQUAL _vttel_layer AND NOT _vttel_reached STREQUAL "include")
      list(APPEND VTTEL_LAYER_BELOW_${_vttel_layer} ${_vttel_reached})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES VTTEL_LAYER_BELOW_${_vttel_layer})
endmacro()

vttel_unit(platform)
vttel_unit(regex platform)
vttel_unit(board platform)
vttel_unit(frame platform)
vttel_unit(engine/value platform)
vttel_unit(engine/script frame engine/value)
vttel_unit(engine/compile engine/script)
vttel_unit(engine/run engine/compile)
vttel_unit(engine/debug engine/run)
vttel_unit(engine engine/debug)
vttel_unit(telephony/voice engine board)
vttel_unit(telephony/fax engine board)
vttel_unit(telephony/call telephony/voice telephony/fax)
vttel_unit(telephony/board telephony/call)
vttel_unit(telephony/statements telephony/board)
vttel_unit(telephony telephony/statements)
vttel_unit(services/text engine regex)
vttel_unit(services/files engine regex)
vttel_unit(services/net engine regex)
vttel_unit(services/db engine regex include)
vttel_unit(services/interline engine regex)
vttel_unit(services/extcall engine regex include)
vttel_unit(services services/text services/files services/net services/db services/interline
           services/extcall)
vttel_unit(simboard board)
vttel_unit(gui engine)

# vttel_check_source_folders(): fails the configure, naming the folder, on a
# folder of the source tree that holds .cc files and that no layer claims
# (its files would never be compiled). The folders with rules of their own,
# hidden folders and build trees inside the source tree are left out. The
# search is made again at every build, so a new folder is caught then too.
function(vttel_check_source_folders)
  set(claimed ${VTTEL_UNITS})
  file(RELATIVE_PATH binary ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  string(REGEX REPLACE "/.*" "" binary_top "${binary}")
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  foreach(top ${tops})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} OR top MATCHES "^\\." OR top STREQUAL "build"
       OR top STREQUAL binary_top OR EXISTS ${CMAKE_SOURCE_DIR}/${top}/CMakeCache.txt
       OR top IN_LIST VTTEL_OWN_RULE_FOLDERS)
      continue()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${top}/*.cc)
    foreach(source ${sources})
      get_filename_component(folder ${source} DIRECTORY)
      if(NOT folder IN_LIST claimed)
        message(FATAL_ERROR "${folder}/ holds .cc files that no layer claims: add it to "
                "the table of cmake/VttelLayer.cmake (vttel_unit) with the folders below it")
      endif()
    endforeach()
  endforeach()
endfunction()

# vttel_layer(NAME DEPENDENCY...): the static library of the layer NAME (one
# of VTTEL_LAYERS), made of the *.cc files of its folder and of its folders,
# and linked to the layers below it (a layer that is not below it fails the
# configure) and to other libraries. A layer of headers only (board) is an
# interface target that carries its place in the dependency order. The
# target keeps its folders (property VTTEL_FOLDERS) for its tests.
function(vttel_layer name)
  if(NOT name IN_LIST VTTEL_LAYERS)
    message(FATAL_ERROR "${name} is not a layer of the table of cmake/VttelLayer.cmake")
  endif()
  vttel_check_below(${name} "vttel_layer(${name} ...)" ${ARGN})
  set(folders ${VTTEL_LAYER_FOLDERS_${name}})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(folder ${folders})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
  set_property(TARGET ${name} PROPERTY VTTEL_FOLDERS "${folders}")
endfunction()

# vttel_check_below(LAYER WHERE TARGET...): fails the configure, naming
# WHERE, when one of the targets is a layer that does not stand below LAYER
# in the table (itself included). Other targets and libraries pass.
function(vttel_check_below layer where)
  foreach(dependency ${ARGN})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dependency "${dependency}")
    if(dependency IN_LIST VTTEL_LAYERS AND NOT dependency IN_LIST VTTEL_LAYER_BELOW_${layer})
      string(REPLACE ";" ", " below "${VTTEL_LAYER_BELOW_${layer}}")
      message(FATAL_ERROR "${where}: ${layer} may not link ${dependency}, which is not below it "
              "in cmake/VttelLayer.cmake (below ${layer}: ${below})")
    endif()
  endforeach()
endfunction()

# vttel_check_layer_links(): fails the configure on a link between layers
# against the order, however it was made (vttel_layer or a later
# target_link_libraries). Runs at the end of the top folder's
# CMakeLists.txt, once every layer is defined.
function(vttel_check_layer_links)
  foreach(layer ${VTTEL_LAYERS})
    if(NOT TARGET ${layer})
      continue()
    endif()
    get_target_property(type ${layer} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${layer} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${layer} INTERFACE_LINK_LIBRARIES)
    foreach(list links interface_links)
      if(${list})
        vttel_check_below(${layer} "the links of ${layer}" ${${list}})
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vttel_check_layer_links)
