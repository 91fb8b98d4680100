# The panel's logic, exercised through Qt Quick Test on the statically linked QML modules.
add_library(dz_test_language STATIC PanelLanguage.h PanelLanguage.cpp)
target_link_libraries(dz_test_language PUBLIC Qt6::Qml)
target_include_directories(dz_test_language PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_language)
# The main window and its controls (tests/qml), and apart, so that both run side by side, the
# settings, remote box settings and About windows (tests/screens): the same runner on other files.
# Each test makes the whole panel anew, which takes a few times longer on a loaded machine.
foreach(suite IN ITEMS panel screens)
    set(folder ${suite})
    if(suite STREQUAL "panel")
        set(folder qml)
    endif()
    dz_add_test(tst_${suite} SOURCES tst_panel.cpp TIMEOUT 300
        LIBS Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 BackendInterface BackendInterfaceplugin contentplugin
             dz_test_language
        RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display)
    target_compile_definitions(tst_${suite} PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}"
        DZ_VERSION="${PROJECT_VERSION}")
endforeach()

# Where the windows go on the desktop; the panel on a 1600 x 1000 screen at twice the scale.
dz_add_test(tst_windowplaces SOURCES tst_windowplaces.cpp
    LIBS Qt6::Quick Qt6::QuickControls2 BackendInterface BackendInterfaceplugin contentplugin
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display --screen 1600x1000)
