# vx_use_json(TARGET): TARGET includes nlohmann/json (Debian's
# nlohmann-json3-dev, header-only, in the host's /usr/include). The Windows
# build reaches it through a folder of its own that holds only a link to
# nlohmann/, so that MinGW never sees the host's C library headers.
function(vx_use_json target)
  find_path(VX_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VX_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/include-nlohmann)
  if(NOT EXISTS ${dir}/nlohmann)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${VX_NLOHMANN_JSON_DIR}/nlohmann ${dir}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(${target} SYSTEM PRIVATE ${dir})
endfunction()
