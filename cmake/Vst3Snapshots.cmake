# The editor's pictures that VST3 hosts show in their plug-in browsers: drawn by ceilora-screenshot
# at build time, at 1x and 2x, and put into Ceilora.vst3/Contents/Resources/Snapshots under the
# names the format gives them, the audio module class ID in 32 uppercase hex digits.

# JUCE's VST3 layer makes that class ID from a fixed prefix and the two four-character codes.
get_target_property (ceiloraManufacturerCode Ceilora JUCE_PLUGIN_MANUFACTURER_CODE)
get_target_property (ceiloraPluginCode Ceilora JUCE_PLUGIN_CODE)
string (HEX "${ceiloraManufacturerCode}${ceiloraPluginCode}" ceiloraCodesInHex)
string (TOUPPER "ABCDEF019182FAEB${ceiloraCodesInHex}" ceiloraAudioModuleClassId)

set (ceiloraSnapshotFolder "${CMAKE_BINARY_DIR}/vst3-snapshots")
set (ceiloraSnapshot "${ceiloraSnapshotFolder}/${ceiloraAudioModuleClassId}_snapshot.png")
set (ceiloraSnapshot2x "${ceiloraSnapshotFolder}/${ceiloraAudioModuleClassId}_snapshot_2.0x.png")

add_custom_command (OUTPUT "${ceiloraSnapshot}" "${ceiloraSnapshot2x}"
    COMMAND ceilora_screenshot --scale 1 "${ceiloraSnapshot}"
    COMMAND ceilora_screenshot --scale 2 "${ceiloraSnapshot2x}"
    DEPENDS ceilora_screenshot
    COMMENT "Drawing the editor's snapshots for VST3 hosts"
    VERBATIM)

# Copied into the bundle on every build (the copy costs nothing when they are unchanged), so a
# bundle never keeps pictures of an older editor.
set (ceiloraVst3SnapshotFolder "$<GENEX_EVAL:$<TARGET_PROPERTY:Ceilora_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/Contents/Resources/Snapshots")
add_custom_target (ceilora_vst3_snapshots
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ceiloraVst3SnapshotFolder}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${ceiloraSnapshot}" "${ceiloraSnapshot2x}" "${ceiloraVst3SnapshotFolder}"
    DEPENDS "${ceiloraSnapshot}" "${ceiloraSnapshot2x}"
    VERBATIM)
add_dependencies (Ceilora_VST3 ceilora_vst3_snapshots)
