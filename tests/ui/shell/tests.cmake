# The installed application: program, desktop entry and icon where the desktop looks for them.
if(TARGET quillmere)
    add_test(NAME ShellInstallTest
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install-check.sh ${CMAKE_BINARY_DIR})
endif()

# Starts the program itself, twice over one data folder.
if(TARGET quillmere AND TARGET QuillmereAppTest)
    target_compile_definitions(QuillmereAppTest PRIVATE QUILLMERE_APP_PATH="$<TARGET_FILE:quillmere>")
    add_dependencies(QuillmereAppTest quillmere)
endif()
