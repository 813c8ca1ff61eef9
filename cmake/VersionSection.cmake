# Gives a program the ".vqtts_version" section (see Common/version_resource.h) built from the
# project version, so ReadWinVersion and the update client can read what version it is.

set(VQTTS_VERSION_SECTION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_section.cpp.in)

function(vqtts_add_version_section target description)
  set(VQTTS_VERSION_MS "(${PROJECT_VERSION_MAJOR}u << 16 | ${PROJECT_VERSION_MINOR}u)")
  set(VQTTS_VERSION_LS "(${PROJECT_VERSION_PATCH}u << 16 | ${PROJECT_VERSION_TWEAK}u)")
  set(VQTTS_VERSION_TEXT "${PROJECT_VERSION}")
  set(VQTTS_TARGET_NAME "${target}")
  if(description STREQUAL "")
    set(description "${target}")
  endif()
  set(VQTTS_TARGET_DESCRIPTION "${description}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_section.cpp)
  configure_file(${VQTTS_VERSION_SECTION_TEMPLATE} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
