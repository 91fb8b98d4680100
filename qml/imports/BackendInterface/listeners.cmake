# What the servers that local programs connect to report, for the settings window.
target_sources(BackendInterface PRIVATE
    ListenerState.h ListenerState.cpp
)
