# The application icon: one SVG drawing, rendered to PNG at build time for menus that need
# pixels and for the window icon (embedded as assets "icons/pulsoria-<size>.png").
find_program(PULSORIA_RSVG_CONVERT rsvg-convert REQUIRED)
set(PULSORIA_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/pulsoria.svg)
set(PULSORIA_ICON_SIZES 48 128 256)
set(PULSORIA_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(PULSORIA_ICON_PNGS "")
foreach(size IN LISTS PULSORIA_ICON_SIZES)
  set(png ${PULSORIA_ICON_DIR}/pulsoria-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PULSORIA_ICON_DIR}
    COMMAND ${PULSORIA_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${PULSORIA_ICON_SVG}
    DEPENDS ${PULSORIA_ICON_SVG}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND PULSORIA_ICON_PNGS ${png})
endforeach()
add_custom_target(pulsoria_icons DEPENDS ${PULSORIA_ICON_PNGS})
