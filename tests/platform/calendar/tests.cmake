# Calendar tests read local times: run them in a zone with daylight saving time.
set_property(TEST VdirEventStoreTest APPEND PROPERTY ENVIRONMENT "TZ=America/New_York")
