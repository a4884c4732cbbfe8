# Ceilora.lv2: the URI hosts know it by, the vendor lines of the dsp.ttl JUCE generates for it, and
# its presets declared as factory presets.

# Debian's JUCE defines JucePlugin_LV2URI as the plug-in's name, which is no URI, before it reads
# the one juce_add_plugin generates; so the LV2URI given there goes to the compiler directly.
target_compile_definitions (Ceilora PUBLIC JucePlugin_LV2URI="$<TARGET_PROPERTY:Ceilora,JUCE_LV2URI>")

# JUCE's generator writes the vendor's website and e-mail as URIs even when there are none, and an
# empty URI means the TTL file itself; those lines are taken out once it has run.
add_custom_command (TARGET Ceilora_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DTTL_FILE=$<GENEX_EVAL:$<TARGET_PROPERTY:Ceilora_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>/dsp.ttl"
            -P "${CMAKE_CURRENT_LIST_DIR}/DropEmptyVendorUris.cmake"
    VERBATIM)

# The presets' states go into presets.ttl, named by each preset in the manifest, so that hosts list
# them as the plug-in's factory presets.
add_custom_command (TARGET Ceilora_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DBUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:Ceilora_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
            -P "${CMAKE_CURRENT_LIST_DIR}/SeparateLv2Presets.cmake"
    VERBATIM)
