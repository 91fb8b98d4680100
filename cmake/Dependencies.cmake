# Every library the program is built on, found once for all targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Network Qml Quick QuickControls2 SerialPort WebSockets DBus Test QuickTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(PORTAUDIOCPP REQUIRED IMPORTED_TARGET portaudiocpp)
pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
# ALSA to release its plugins after the devices are probed; JACK's header for the client gate.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED jack)
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
find_package(log4cplus REQUIRED)
find_package(msgpack REQUIRED)  # gives msgpackc-cxx
find_package(Qt6Keychain REQUIRED)

qt_standard_project_setup()

# MessagePack without Boost in every translation unit.
add_compile_definitions(MSGPACK_NO_BOOST)

find_program(DZ_LRELEASE lrelease HINTS /usr/lib/qt6/bin REQUIRED)
find_program(DZ_RSVG rsvg-convert REQUIRED)
find_program(DZ_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
