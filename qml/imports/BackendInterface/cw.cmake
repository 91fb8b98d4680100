# The text buffer of the CW window, sent to the box's keyer and coloured as the box keys it.
target_sources(BackendInterface PRIVATE
    CWModel.h CWModel.cpp
)
