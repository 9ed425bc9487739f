/*
 * Turns iCalendar text into a lookup list of items and a set of event series that can be expanded
 * for a time window. Parsing walks the libical tree once: to-dos become plain items, while events
 * with the same UID are gathered into one series. Later lookups read the item list, and window
 * queries go to the series. The file object owns the tree, because the series are built from its
 * components.
 */
#include "platform/calendar/ICalendarFile.h"

#include "platform/calendar/EventSeries.h"
#include "platform/calendar/VTodo.h"

#include <QHash>

#include <libical/ical.h>

namespace quillmere {

namespace {

// Items of a VCALENDAR, or of each VCALENDAR when a file holds several.
QList<icalcomponent*> itemsOf(icalcomponent* root)
{
    // The pointers belong to the tree under root and are valid only as long as it is.
    QList<icalcomponent*> items;
    const auto collect = [&items](icalcomponent* calendar) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT)
                items.append(c);
        }
    };
    switch (icalcomponent_isa(root)) {
    case ICAL_VCALENDAR_COMPONENT:
        collect(root);
        break;
    case ICAL_XROOT_COMPONENT:
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            collect(c);
        break;
    // A root of another kind, such as a lone VEVENT, yields no items, so parse returns an empty
    // file rather than null.
    default:
        break;
    }
    return items;
}

} // namespace

ICalendarFile::~ICalendarFile() = default;

std::shared_ptr<const ICalendarFile> ICalendarFile::parse(const QByteArray& bytes,
                                                          const QString& calendarName)
{
    VTodo::initializeLibrary();
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    if (!root)
        return nullptr;
    std::shared_ptr<ICalendarFile> file(new ICalendarFile);
    // Ownership passes to the file before the items are read, so the continue and return paths
    // below need no cleanup. root_ is declared before series_, so on destruction the series go
    // first and the tree last.
    file->root_ = std::shared_ptr<void>(
        root, [](void* c) { icalcomponent_free(static_cast<icalcomponent*>(c)); });

    QHash<QString, std::shared_ptr<EventSeries>> seriesByUid;
    for (icalcomponent* component : itemsOf(root)) {
        const char* rawUid = icalcomponent_get_uid(component);
        const QString uid = QString::fromUtf8(rawUid ? rawUid : "");
        if (icalcomponent_isa(component) == ICAL_VTODO_COMPONENT) {
            // Without a UID a reminder could not be looked up, and one with a RECURRENCE-ID would
            // list the same UID a second time.
            if (uid.isEmpty() ||
                icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY))
                continue;
            file->items_.append({uid, true, VTodo::isCompleted(component)});
            file->identifiers_.append(uid);
            continue;
        }
        // Events without a UID cannot be overridden; each is a series of its own.
        std::shared_ptr<EventSeries> series = uid.isEmpty() ? nullptr : seriesByUid.value(uid);
        const bool isNew = !series;
        if (isNew)
            series = std::make_shared<EventSeries>();
        // A new series is registered only once an event was read into it, so a UID whose first
        // event is unreadable starts afresh with the next one. A master and two overrides with one
        // UID give one series and one identifier.
        if (!series->add(component, calendarName) || !isNew)
            continue;
        file->series_.append(series);
        if (!uid.isEmpty()) {
            seriesByUid.insert(uid, series);
            file->items_.append({uid, false, false});
            file->identifiers_.append(uid);
        }
    }
    return file;
}

std::optional<CalendarItem> ICalendarFile::item(const QString& identifier) const
{
    // When a UID occurs more than once, the first entry in file order wins.
    for (const Item& item : items_) {
        if (item.identifier == identifier)
            return CalendarItem{item.identifier, item.isReminder, item.isCompleted};
    }
    return std::nullopt;
}

void ICalendarFile::appendOccurrences(qint64 windowStart, qint64 windowEnd,
                                      QList<CalendarEvent>& out) const
{
    // Results are added series by series, not merged by start time.
    for (const std::shared_ptr<EventSeries>& series : series_)
        series->appendOccurrences(windowStart, windowEnd, out);
}

} // namespace quillmere
