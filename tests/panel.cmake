# The panel's logic, exercised through Qt Quick Test on the statically linked QML modules.
add_library(dz_test_language STATIC PanelLanguage.h PanelLanguage.cpp)
target_link_libraries(dz_test_language PUBLIC Qt6::Qml)
target_include_directories(dz_test_language PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_language)
dz_add_test(tst_panel SOURCES tst_panel.cpp
    LIBS Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 BackendInterface BackendInterfaceplugin contentplugin
         dz_test_language
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display)
target_compile_definitions(tst_panel PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml"
    DZ_VERSION="${PROJECT_VERSION}")
