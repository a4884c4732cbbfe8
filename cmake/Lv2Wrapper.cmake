# Ceilora.lv2 takes Ceilora's copy of JUCE's LV2 wrapper (source/juce-overrides), which runs in hosts
# that connect only audio and control ports, reads integer options of any width and makes each
# continuous parameter a control port. The copy refuses to compile against any JUCE but the one it
# was made from.
get_target_property (lv2WrapperSources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list (FILTER lv2WrapperSources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp>?$")
list (APPEND lv2WrapperSources "${PROJECT_SOURCE_DIR}/source/juce-overrides/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set_property (TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${lv2WrapperSources})
