# The process log: its rolling file and the limit on repeated lines.
add_library(dz_log STATIC
    LogSetup.h LogSetup.cpp
    RepeatLimiter.h RepeatLimiter.cpp
    RepeatLimitingAppender.h RepeatLimitingAppender.cpp
)
target_include_directories(dz_log PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dz_log PUBLIC Qt6::Core log4cplus::log4cplus Threads::Threads)
dz_warnings(dz_log)
