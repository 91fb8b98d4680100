# The installed program and its Debian package, each made from this build folder.
add_library(dz_test_command STATIC CommandRun.h CommandRun.cpp)
target_link_libraries(dz_test_command PUBLIC Qt6::Core)
dz_warnings(dz_test_command)

foreach(test tst_install tst_package)
    dz_add_test(${test} SOURCES ${test}.cpp LIBS dz_test_command Qt6::Gui Qt6::Network)
    target_compile_definitions(${test} PRIVATE
        DZ_CMAKE_COMMAND="${CMAKE_COMMAND}" DZ_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
        DZ_VERSION="${PROJECT_VERSION}" DZ_APP_ID="${DZ_APP_ID}")
    add_dependencies(${test} dezavuzavazizirer remote-box-sim desktop_icons)
endforeach()
