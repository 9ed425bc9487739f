# The meetings screens' tests read dates word for word: one zone for all of them.
foreach(name MeetingsListLogicTest MeetingsViewTest UpcomingSectionTest MeetingScreenLogicTest
        ReviewViewTest ActionItemsLogicTest ActionItemsViewTest MeetingSectionsTest
        TranscriptSectionTest)
    if(TEST ${name})
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TZ=UTC")
    endif()
endforeach()
