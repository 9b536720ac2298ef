# One library per room of the installer and the builder, each linking only
# the libraries of the rooms below it (the platform room has one library per
# set of DOS services). The map of them, build/room_libraries.txt, is what
# scripts/check_rooms.py checks the links by: every room library's links,
# as CMake holds them, run down the order, and every symbol a room library
# leaves undefined is defined at or below its room (nm over the built
# libraries), so that a call up the order fails even where the final link
# would resolve it.

# The DOS services a program runs the installer's core over are its own
# choice: its property VEYRAND_DOS_SERVICES, or its folder's, or else the
# global one (the host layer's, installer/CMakeLists.txt). The core's rooms
# that call them carry that property in their link interface, so that the
# linker meets the services after every room that calls them.
define_property(TARGET PROPERTY VEYRAND_DOS_SERVICES INHERITED
  BRIEF_DOCS "The library of DOS services the program runs the installer's core over")

# veyrand_room_library(<target> <part> <room> [SOURCES <files>...])
# part is installer or builder; a room of headers alone is an interface
# library. The include roots are the part's folder and, for the builder, the
# installer's too.
function(veyrand_room_library target part room)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SOURCES")
  set(roots ${PROJECT_SOURCE_DIR}/${part})
  if(part STREQUAL "builder")
    list(APPEND roots ${PROJECT_SOURCE_DIR}/installer)
  endif()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${roots})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${roots})
  endif()
  set_target_properties(${target} PROPERTIES VEYRAND_PART ${part} VEYRAND_ROOM ${room})
  set_property(GLOBAL APPEND PROPERTY VEYRAND_ROOM_LIBRARIES ${target})
endfunction()

# Writes build/room_libraries.txt at generation, once every link is known:
# for each room library a line "library TARGET PART ROOM FILE" (FILE is "-"
# for an interface library), then "links" and "sources" lines of
# space-separated items, as CMake holds them, and the "folder" the sources
# are relative to.
function(veyrand_write_room_map)
  get_property(libraries GLOBAL PROPERTY VEYRAND_ROOM_LIBRARIES)
  set(content "")
  foreach(target ${libraries})
    get_target_property(part ${target} VEYRAND_PART)
    get_target_property(room ${target} VEYRAND_ROOM)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(file "-")
      set(links "$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>")
    else()
      set(file "$<TARGET_FILE:${target}>")
      set(links "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>;$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>")
    endif()
    string(APPEND content "library ${target} ${part} ${room} ${file}\n"
                          "links $<JOIN:${links}, >\n"
                          "folder $<TARGET_PROPERTY:${target},SOURCE_DIR>\n"
                          "sources $<JOIN:$<TARGET_PROPERTY:${target},SOURCES>, >\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/room_libraries.txt CONTENT "${content}")
endfunction()
