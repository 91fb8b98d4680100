target_sources(BackendInterface PRIVATE
    LanguageItem.h LanguageItem.cpp
    LanguageModel.h LanguageModel.cpp
)
