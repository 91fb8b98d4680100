dz_add_test(tst_themes SOURCES tst_themes.cpp LIBS BackendInterface BackendInterfaceplugin Qt6::Quick)
dz_add_test(tst_listmodels SOURCES tst_listmodels.cpp LIBS BackendInterface BackendInterfaceplugin Qt6::Quick)

# Every binding of the panel to a theme must be one the QML compiler can type and compile
# ahead of time: qmllint fails on any binding it would leave to the interpreter.
add_test(NAME qmllint_theme_bindings
    COMMAND $<TARGET_FILE:Qt6::qmllint> -I ${PROJECT_BINARY_DIR}/qml/imports --compiler warning
            ${CMAKE_CURRENT_SOURCE_DIR}/themes/ThemeBindings.qml)
