# The installed application: program, desktop entry and icon where the desktop looks for them.
if(TARGET quillmere)
    add_test(NAME ShellInstallTest
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install-check.sh ${CMAKE_BINARY_DIR})
endif()
