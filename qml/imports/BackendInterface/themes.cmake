# Themes: the colours, fonts and sizes of the panel, and the built-in theme file.
target_sources(BackendInterface PRIVATE
    ButtonColors.h ButtonColors.cpp
    Theme.h Theme.cpp
    ThemeManager.h ThemeManager.cpp
)
qt_add_resources(BackendInterface "themes"
    PREFIX "/themes"
    BASE ${PROJECT_SOURCE_DIR}/themes
    FILES ${PROJECT_SOURCE_DIR}/themes/default.theme
)
