# The panel's plain list models and the item-model base they are known to QML by.
target_sources(BackendInterface PRIVATE
    RadioTypesModel.h RadioTypesModel.cpp
)
