# The remote box's own configuration, mirrored for its settings screen.
target_sources(BackendInterface PRIVATE
    RemoteItemModel.h RemoteItemModel.cpp
    RemoteConfigModel.h RemoteConfigModel.cpp
)
