# Installs the live app where a desktop finds it:
#
#   <prefix>/bin/ceilora                                     the app
#   <prefix>/share/applications/ceilora.desktop              its desktop entry
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/ceilora.png    its icon, drawn by ceilora-icon
#   <prefix>/share/man/man1/ceilora.1.gz                     its manual page
#   <prefix>/share/doc/ceilora/examples/ceilora-limiter.conf the PipeWire limiter sink

set (ceiloraIconSizes 48 128 256)
set (ceiloraIconFolder "${CMAKE_BINARY_DIR}/app-icons")

set (ceiloraIcons "")
foreach (size IN LISTS ceiloraIconSizes)
    list (APPEND ceiloraIcons "${ceiloraIconFolder}/${size}x${size}/apps/ceilora.png")
endforeach()

add_custom_command (OUTPUT ${ceiloraIcons}
    COMMAND ceilora_icon "${ceiloraIconFolder}" ${ceiloraIconSizes}
    DEPENDS ceilora_icon
    COMMENT "Drawing the app's icon"
    VERBATIM)

add_custom_target (ceilora_app_files ALL DEPENDS ${ceiloraIcons})

ceilora_install_program (Ceilora_Standalone "${PROJECT_SOURCE_DIR}/packaging/ceilora.1"
                         "${PROJECT_SOURCE_DIR}/packaging/ceilora.desktop" applications
                         "${ceiloraIconFolder}/" icons/hicolor
                         # A PipeWire sink that puts the plug-in on the desktop's sound (README)
                         "${PROJECT_SOURCE_DIR}/packaging/pipewire/ceilora-limiter.conf" doc/ceilora/examples)
