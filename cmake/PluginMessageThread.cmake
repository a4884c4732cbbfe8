# The plug-in wrappers take Ceilora's copy of JUCE's Linux plug-in message thread, which sleeps
# until there is work instead of polling every millisecond while no editor is open. The copy
# refuses to compile against any JUCE but the one it was made from.
foreach (pluginTarget IN ITEMS Ceilora_VST3 Ceilora_LV2)
    target_include_directories (${pluginTarget} BEFORE PRIVATE "${PROJECT_SOURCE_DIR}/source/juce-overrides")
    target_sources (${pluginTarget} PRIVATE "${PROJECT_SOURCE_DIR}/source/juce-overrides/EventLoopWait.cpp")
endforeach()
