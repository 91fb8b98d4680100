# The meters: readings paced to the rate the panel redraws them.
target_sources(BackendInterface PRIVATE
    ReadingPacer.h ReadingPacer.cpp
)
