# The accounts screens' tests read dates word for word: one zone for all of them.
foreach(name AccountsLogicTest RecordPagesLogicTest AccountsViewTest AccountDetailViewTest
        PersonDetailViewTest)
    if(TEST ${name})
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TZ=UTC")
    endif()
endforeach()
