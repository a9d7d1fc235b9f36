# A Debian package of the install (cpack -G DEB in the build folder): the program, its mixing
# library, resources and desktop files under /usr, with what they need declared.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelolite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The TaveloLite developers")
set(CPACK_PACKAGE_CONTACT "The TaveloLite developers <tavelolite@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multitrack digital sound recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "Records 16-bit sound into one or two of up to four tracks of a recording, plays any choice
of tracks back mixed to mono or stereo with a pan, a fader and a peak meter for each track,
records new tracks while the others play, and mixes the tracks down to a WAV, FLAC or raw file,
from one window drawn like a cassette deck or from its command-line mode.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# What the program links is found by dpkg-shlibdeps; what it loads when first needed is named
# here: PortAudio and ALSA (the sound devices), libsndfile (WAV and FLAC mixdowns), Qt's
# platform plugins (a window on X11 or Wayland) and the font the windows are drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libportaudio2, libasound2, libsndfile1, qt6-qpa-plugins, libqt6svg6, fonts-dejavu-core")
# ALSA's bridges to PulseAudio and JACK.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
include(CPack)
