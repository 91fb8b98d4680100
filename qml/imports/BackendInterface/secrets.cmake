# The login password lives in the desktop's secret store where one answers.
target_sources(BackendInterface PRIVATE
    PasswordStore.h PasswordStore.cpp
)
target_link_libraries(BackendInterface PUBLIC Qt6Keychain::Qt6Keychain)
