# ceilora_install_program (TARGET MANUAL_PAGE [FILE_OR_FOLDER/ SHARE_FOLDER]...)
#
# Installs a program where a shell and a desktop find it: the binary in <prefix>/bin (stripped with
# --strip), its manual page in <prefix>/share/man/man1, compressed as Debian keeps them (gzip -9n:
# no name or time stamp, the same bytes each build), and each further file, or folder's contents,
# in the folder under <prefix>/share named after it. A prefix that is a plug-in folder (~/.vst3,
# ~/.lv2) gets the plug-ins alone: ~/.local installs the programs for one user.
function (ceilora_install_program target manualPageSource)
    get_filename_component (manualPageName "${manualPageSource}" NAME)
    set (manualPage "${CMAKE_CURRENT_BINARY_DIR}/${manualPageName}.gz")
    add_custom_command (OUTPUT "${manualPage}"
                        COMMAND gzip -9n -c "${manualPageSource}" > "${manualPage}"
                        DEPENDS "${manualPageSource}"
                        VERBATIM)
    add_custom_target (${target}_manual_page ALL DEPENDS "${manualPage}")

    set (shares "\"${manualPage}\" man/man1")

    foreach (item IN LISTS ARGN)
        string (APPEND shares " \"${item}\"")
    endforeach()

    install (CODE "set (ceiloraProgram \"$<TARGET_FILE:${target}>\")
                   set (ceiloraProgramShares ${shares})
                   set (ceiloraStrip \"${CMAKE_STRIP}\")")
    install (CODE [[
        string (REGEX REPLACE "/+$" "" ceiloraPrefix "${CMAKE_INSTALL_PREFIX}")
        get_filename_component (ceiloraProgramName "${ceiloraProgram}" NAME)

        if (ceiloraPrefix MATCHES "\\.(vst3|lv2)$")
            message (STATUS "Not installing ${ceiloraProgramName} into a plug-in folder (use --prefix ~/.local for it)")
        else()
            file (INSTALL "${ceiloraProgram}" DESTINATION "${ceiloraPrefix}/bin" USE_SOURCE_PERMISSIONS)

            while (ceiloraProgramShares)
                list (POP_FRONT ceiloraProgramShares ceiloraSource ceiloraFolder)
                file (INSTALL "${ceiloraSource}" DESTINATION "${ceiloraPrefix}/share/${ceiloraFolder}")
            endwhile()

            if (CMAKE_INSTALL_DO_STRIP)
                execute_process (COMMAND "${ceiloraStrip}" --strip-unneeded --remove-section=.comment --remove-section=.note
                                         "$ENV{DESTDIR}${ceiloraPrefix}/bin/${ceiloraProgramName}"
                                 COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endif()
    ]])
endfunction()
