# The layers and their folders, in one place. A layer's sources are the
# *.cc files of its folder and of the subfolders listed here (a large layer
# keeps its files in folders by concern); its tests are in folders of the
# same names (tests/CMakeLists.txt). The configure fails on a folder that
# holds .cc files and that no layer claims (vttel_check_source_folders), and
# the include-direction test (tests/platform/include_direction_test.cc)
# holds a table of exactly these folders (it is given this list).
#
# The order (a layer links only layers below it):
#   platform <- regex; platform <- frame <- engine <- telephony, services;
#   board <- telephony, simboard (board: the board's entry points, header-only);
#   frame, engine <- gui (the window sees the lines through frame's interfaces
#   and the debugged script through the engine's debugger view);
#   the program vttel links them all and hands the simulated board to telephony.
# Only platform includes the OS's headers (tests/platform/os_headers_test.cc);
# includes follow the order, whatever their form. The engine's folders stand
# in a row under their root (value, script, compile, run, debug); so do
# telephony's: voice and fax (neither includes the other), then the call
# object (call), the board drive and its line kinds (board), the statements
# (statements), and the line drive with the lines and their threads at the
# root. The folders of services include none of each other, and their root
# includes them all.
set(VTTEL_LAYERS platform regex board frame engine telephony services simboard gui)
set(VTTEL_LAYER_FOLDERS_engine value script compile run debug)
set(VTTEL_LAYER_FOLDERS_telephony voice fax call board statements)
set(VTTEL_LAYER_FOLDERS_services text files net db interline extcall)
# The folders outside the layers, built by rules of their own: the tests,
# the fuzz targets, the benchmarks, the demo and its library, the programs,
# the tools and the public C headers of libraries loaded at run time.
set(VTTEL_OWN_RULE_FOLDERS tests fuzz bench demo tools vttel include)

# vttel_layer_folders(OUT): every folder the layers claim, relative to the
# source root ("engine", "engine/value", ...).
function(vttel_layer_folders out)
  set(folders "")
  foreach(layer ${VTTEL_LAYERS})
    list(APPEND folders ${layer})
    foreach(folder ${VTTEL_LAYER_FOLDERS_${layer}})
      list(APPEND folders ${layer}/${folder})
    endforeach()
  endforeach()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# vttel_check_source_folders(): fails the configure, naming the folder, on a
# folder of the source tree that holds .cc files and that no layer claims
# (its files would never be compiled). The folders with rules of their own,
# hidden folders and build trees inside the source tree are left out. The
# search is made again at every build, so a new folder is caught then too.
function(vttel_check_source_folders)
  vttel_layer_folders(claimed)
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
                "its layer's folders in cmake/VttelLayer.cmake (VTTEL_LAYERS, "
                "VTTEL_LAYER_FOLDERS_<layer>) and to the include-direction table")
      endif()
    endforeach()
  endforeach()
endfunction()

# vttel_layer(NAME DEPENDENCY...): the static library of the layer NAME (one
# of VTTEL_LAYERS), made of the *.cc files of its folder and of its folders,
# and linked to the layers below it. A layer of headers only (board) is an
# interface target that carries its place in the dependency order. The
# target keeps its folders (property VTTEL_FOLDERS) for its tests.
function(vttel_layer name)
  if(NOT name IN_LIST VTTEL_LAYERS)
    message(FATAL_ERROR "${name} is not a layer of cmake/VttelLayer.cmake (VTTEL_LAYERS)")
  endif()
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
