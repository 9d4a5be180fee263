# Adds every immediate sub-folder of the current source folder that has a
# CMakeLists.txt, in name order, so a new component needs no edit here.
file(GLOB _vx_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
list(SORT _vx_children)
foreach(_vx_child ${_vx_children})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_vx_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_vx_child}/CMakeLists.txt)
    add_subdirectory(${_vx_child})
  endif()
endforeach()
