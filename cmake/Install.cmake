# Installs Ceilora.vst3 and Ceilora.lv2 where Linux hosts look for each format's plug-ins.
#
#   cmake --install build                    /usr/local/lib/vst3/Ceilora.vst3 and /usr/local/lib/lv2/Ceilora.lv2
#   cmake --install build --prefix /usr      /usr/lib/vst3/Ceilora.vst3 and /usr/lib/lv2/Ceilora.lv2
#   cmake --install build --prefix ~/.vst3   ~/.vst3/Ceilora.vst3 and ~/.lv2/Ceilora.lv2 (for you alone)
#   cmake --install build --prefix ~/.lv2    the same
#
# A prefix that is itself a plug-in folder (its name ends in .vst3 or .lv2) stands for that folder
# and its sibling of the other format: each bundle goes straight into the one named for its
# format. Any other prefix gets <prefix>/lib/vst3 and <prefix>/lib/lv2, the folders hosts search
# under /usr and /usr/local. The choice is made when installing, so one build serves all of them.
# With --strip (as the Debian package is made), the plug-in binaries lose their symbol tables.

install (CODE "set (ceiloraStrip \"${CMAKE_STRIP}\")")
install (CODE [[
    string (REGEX REPLACE "/+$" "" ceiloraPrefix "${CMAKE_INSTALL_PREFIX}")

    if (ceiloraPrefix MATCHES "^(.*)\\.(vst3|lv2)$")
        set (ceiloraFolders "${CMAKE_MATCH_1}.vst3" "${CMAKE_MATCH_1}.lv2")
    else()
        set (ceiloraFolders "${ceiloraPrefix}/lib/vst3" "${ceiloraPrefix}/lib/lv2")
    endif()

    set (ceiloraBundles "$<GENEX_EVAL:$<TARGET_PROPERTY:Ceilora_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
                        "$<GENEX_EVAL:$<TARGET_PROPERTY:Ceilora_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")

    foreach (ceiloraBundle ceiloraFolder IN ZIP_LISTS ceiloraBundles ceiloraFolders)
        file (INSTALL "${ceiloraBundle}" DESTINATION "${ceiloraFolder}" USE_SOURCE_PERMISSIONS)

        if (CMAKE_INSTALL_DO_STRIP)
            get_filename_component (ceiloraBundleName "${ceiloraBundle}" NAME)
            file (GLOB_RECURSE ceiloraBinaries "$ENV{DESTDIR}${ceiloraFolder}/${ceiloraBundleName}/*.so")
            execute_process (COMMAND "${ceiloraStrip}" --strip-unneeded --remove-section=.comment --remove-section=.note
                                     ${ceiloraBinaries}
                             COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
]])
