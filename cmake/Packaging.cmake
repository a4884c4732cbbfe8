# Packages both bundles for Debian, as Debian's own checker (lintian) expects a package to be:
#
#   cpack --config build/CPackConfig.cmake   ceilora_0.1.0_<arch>.deb, installing /usr/lib/vst3/Ceilora.vst3
#                                            and /usr/lib/lv2/Ceilora.lv2
#
# The package installs stripped plug-in binaries and carries its copyright file and changelog in
# /usr/share/doc/ceilora; `cmake --install` installs neither of those.

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME ceilora)
set (CPACK_PACKAGE_VENDOR Pelmar)
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# Pelmar publishes no e-mail address (the plug-ins report none either), and a package's maintainer
# must have one: the reserved .invalid domain says plainly that this one reaches nobody.
set (CPACK_PACKAGE_CONTACT "Pelmar <packages@pelmar.invalid>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "look-ahead peak limiter plug-in for VST3 and LV2 hosts, and a live app")
set (CPACK_PACKAGE_DESCRIPTION
"Ceilora holds each channel's peaks at a threshold with a look-ahead delay of
up to 10 ms, an instant attack and an exponential release, then shapes the
result with tanh soft clipping and an output trim. Its editor shows the input
and output levels on peak, RMS and clip meters.

The plug-in comes as a VST3 bundle in /usr/lib/vst3 and as an LV2 bundle in
/usr/lib/lv2, where Linux hosts look for plug-ins of each format. The ceilora
app runs the same limiter live, outside a host, through a JACK server (or
PipeWire's JACK layer) or an ALSA device.

The ceilora-render command renders audio files through the plug-in, aligned
with their input, and reports their loudness and true peak (EBU R128, ITU-R
BS.1770); it can bring files to a loudness target under a true-peak ceiling,
many at once.")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the bundles link (FreeType, FLAC, ...) become the package's dependencies.
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The app plays through a JACK server where one runs, and through ALSA without: one is welcome, not required.
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
set (CPACK_STRIP_FILES ON)

set (CPACK_CEILORA_DOCUMENTS "${PROJECT_SOURCE_DIR}/packaging")
set (CPACK_INSTALL_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/InstallPackageDocuments.cmake")

include (CPack)
