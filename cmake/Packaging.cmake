# A Debian package of what "cmake --install" puts in place:
#   cpack -G DEB --config build/CPackConfig.cmake   (or: cmake --build build --target package)
# Its dependencies are worked out by dpkg-shlibdeps from the program's
# libraries and those of the listening module (lib/virsalon/libvirsalon_listen.so,
# which the program opens when it first reads a recording: FFmpeg's libraries
# and aubio), plus a font; mpv, which plays the music of the sequences, is
# recommended.
set(CPACK_PACKAGE_NAME virsalon)
set(CPACK_PACKAGE_VENDOR "Вирсалон")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "guitar chord dictionary and chord-sequence player")
set(CPACK_PACKAGE_DESCRIPTION
    "Вирсалон shows the fingerings of guitar chords on a fretboard (with a capo and\n\
mirrored boards) and plays chord sequences in time, optionally together with\n\
the song's recording played by mpv. Its interface is in Russian.")
set(CPACK_PACKAGE_CONTACT "Вирсалон <virsalon@virsalon.ru>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's layout is drawn for the widths of these fonts (the program's
# font falls back from the first to the second). FluidSynth is loaded when the
# first chord sounds (dlopen), so dpkg-shlibdeps cannot see it; the sound comes
# from the system's General MIDI soundfont, the default-GM alternative that
# any of these packages provides. The tuner opens PulseAudio's client library
# (libpulse0) when it is first turned on, likewise unseen.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2 | fonts-dejavu-core, libfluidsynth3, libpulse0, timgm6mb-soundfont | fluid-soundfont-gm | musescore-general-soundfont-small | sf3-soundfont-gm | sf2-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mpv)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://virsalon.ru/")
include(CPack)
