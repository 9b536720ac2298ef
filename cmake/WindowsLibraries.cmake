# The builder's header-only libraries for the Windows build: CLI11,
# nlohmann_json and toml++ as Debian installs them for the host, where they
# stand among the host C library's headers, which the Windows compiler must
# not see; so a folder of links in the build tree holds these three alone.
set(VEYRAND_HOST_INCLUDE /usr/include CACHE PATH "Where the host's header-only libraries are")
set(VEYRAND_HEADER_ONLY ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${VEYRAND_HEADER_ONLY})
foreach(folder CLI nlohmann toml++)
  if(NOT EXISTS ${VEYRAND_HOST_INCLUDE}/${folder})
    message(FATAL_ERROR "${VEYRAND_HOST_INCLUDE}/${folder} is missing: install the Debian "
                        "packages libcli11-dev, nlohmann-json3-dev and libtomlplusplus-dev")
  endif()
  file(CREATE_LINK ${VEYRAND_HOST_INCLUDE}/${folder} ${VEYRAND_HEADER_ONLY}/${folder} SYMBOLIC)
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json tomlplusplus::tomlplusplus)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VEYRAND_HEADER_ONLY})
endforeach()
