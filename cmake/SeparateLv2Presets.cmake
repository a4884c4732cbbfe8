# cmake -DBUNDLE=<Ceilora.lv2> -P SeparateLv2Presets.cmake
# Moves the presets' port values and states from the manifest JUCE generates into presets.ttl,
# which each preset in the manifest names with rdfs:seeAlso, as LV2 bundles that ship presets
# declare them: hosts take such presets for the plug-in's own factory presets rather than the user's.

cmake_policy (SET CMP0007 NEW)
file (READ "${BUNDLE}/manifest.ttl" manifest)

# Run once per generated manifest: one already split has no states left.
if (NOT manifest MATCHES "\tstate:state ")
    return()
endif()

# The TTL's semicolons would split CMake's lists; its statements are separated by blank lines.
string (REPLACE ";" "<semicolon>" manifest "${manifest}")
string (REPLACE "\n\n" ";" statements "${manifest}")
list (GET statements 0 prefixes)

set (declared "")
set (presets "${prefixes}")

foreach (statement IN LISTS statements)
    if (statement MATCHES "\ta pset:Preset ")
        string (APPEND presets "\n\n${statement}")
        # The manifest keeps what a host lists; the ports' values and the state go to presets.ttl.
        string (REGEX REPLACE "\t(lv2:port|state:state) .*" "\trdfs:seeAlso <presets.ttl> ." statement "${statement}")
    endif()

    list (APPEND declared "${statement}")
endforeach()

string (REPLACE ";" "\n\n" declared "${declared}")
string (REPLACE "<semicolon>" ";" declared "${declared}")
string (STRIP "${declared}" declared)
string (REPLACE "<semicolon>" ";" presets "${presets}")
string (STRIP "${presets}" presets)

file (WRITE "${BUNDLE}/manifest.ttl" "${declared}\n")
file (WRITE "${BUNDLE}/presets.ttl" "${presets}\n")
