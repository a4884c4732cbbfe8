# Installs the live app where a desktop finds it:
#
#   <prefix>/bin/ceilora                                     the app
#   <prefix>/share/applications/ceilora.desktop              its desktop entry
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/ceilora.png    its icon, drawn by ceilora-icon
#   <prefix>/share/man/man1/ceilora.1.gz                     its manual page
#
# A prefix that is a plug-in folder (~/.vst3, ~/.lv2) gets the plug-ins alone: use ~/.local for
# the app when installing for yourself.

set (ceiloraIconSizes 48 128 256)
set (ceiloraIconFolder "${CMAKE_BINARY_DIR}/app-icons")
set (ceiloraManPage "${CMAKE_BINARY_DIR}/ceilora.1.gz")

set (ceiloraIcons "")
foreach (size IN LISTS ceiloraIconSizes)
    list (APPEND ceiloraIcons "${ceiloraIconFolder}/${size}x${size}/apps/ceilora.png")
endforeach()

add_custom_command (OUTPUT ${ceiloraIcons}
    COMMAND ceilora_icon "${ceiloraIconFolder}" ${ceiloraIconSizes}
    DEPENDS ceilora_icon
    COMMENT "Drawing the app's icon"
    VERBATIM)

# Debian's manual pages are compressed with gzip -9n: no name or time stamp, the same bytes each build.
add_custom_command (OUTPUT "${ceiloraManPage}"
    COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/ceilora.1" > "${ceiloraManPage}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/ceilora.1"
    VERBATIM)

add_custom_target (ceilora_app_files ALL DEPENDS ${ceiloraIcons} "${ceiloraManPage}")

install (CODE "set (ceiloraAppFiles \"$<TARGET_FILE:Ceilora_Standalone>\" \"${PROJECT_SOURCE_DIR}/packaging/ceilora.desktop\" \"${ceiloraIconFolder}\" \"${ceiloraManPage}\" \"${CMAKE_STRIP}\")")
install (CODE [[
    string (REGEX REPLACE "/+$" "" ceiloraPrefix "${CMAKE_INSTALL_PREFIX}")
    list (GET ceiloraAppFiles 0 ceiloraApp)
    list (GET ceiloraAppFiles 1 ceiloraDesktopEntry)
    list (GET ceiloraAppFiles 2 ceiloraIcons)
    list (GET ceiloraAppFiles 3 ceiloraManPage)
    list (GET ceiloraAppFiles 4 ceiloraAppStrip)

    if (ceiloraPrefix MATCHES "\\.(vst3|lv2)$")
        message (STATUS "Not installing the ceilora app into a plug-in folder (use --prefix ~/.local for it)")
    else()
        file (INSTALL "${ceiloraApp}" DESTINATION "${ceiloraPrefix}/bin" USE_SOURCE_PERMISSIONS)
        file (INSTALL "${ceiloraDesktopEntry}" DESTINATION "${ceiloraPrefix}/share/applications")
        file (INSTALL "${ceiloraIcons}/" DESTINATION "${ceiloraPrefix}/share/icons/hicolor")
        file (INSTALL "${ceiloraManPage}" DESTINATION "${ceiloraPrefix}/share/man/man1")

        if (CMAKE_INSTALL_DO_STRIP)
            execute_process (COMMAND "${ceiloraAppStrip}" --strip-unneeded --remove-section=.comment --remove-section=.note
                                     "$ENV{DESTDIR}${ceiloraPrefix}/bin/ceilora"
                             COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endif()
]])
