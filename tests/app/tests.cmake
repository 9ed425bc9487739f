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
