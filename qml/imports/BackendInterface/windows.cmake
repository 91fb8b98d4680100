# Where the panel's windows go on the desktop, kept across runs.
target_sources(BackendInterface PRIVATE
    WindowPlaces.h WindowPlaces.cpp
)
# Where a name typed into a save dialog leads.
target_sources(BackendInterface PRIVATE
    SavePath.h SavePath.cpp
)
# Which window takes the keyboard.
target_sources(BackendInterface PRIVATE
    KeyboardFocus.h KeyboardFocus.cpp
)
