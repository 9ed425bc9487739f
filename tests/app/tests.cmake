# Calendar tests read local times: run them in a zone with daylight saving time.
foreach(name CalendarMeetingsTest RemindersBridgeTest)
    if(TEST ${name})
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TZ=America/New_York")
    endif()
endforeach()

# Markdown export formats dates in the local zone.
foreach(name MarkdownExporterTest AppModelExportTest)
    if(TEST ${name})
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TZ=UTC")
    endif()
endforeach()

# The spoken demo call: one voice and rate per process, so that the four run side by side.
if(TEST SpokenDemoCallTest)
    set_property(TEST SpokenDemoCallTest APPEND PROPERTY ENVIRONMENT
        "GTEST_FILTER=Voices/SpokenDemoCall.*/en_us")
    foreach(voice en_us_130 en_us_f2 en_us_f2_130)
        add_test(NAME SpokenDemoCallTest_${voice} COMMAND SpokenDemoCallTest
            --gtest_filter=Voices/SpokenDemoCall.*/${voice})
        set_tests_properties(SpokenDemoCallTest_${voice} PROPERTIES TIMEOUT 300
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endforeach()
endif()
