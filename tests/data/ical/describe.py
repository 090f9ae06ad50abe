#!/usr/bin/env python3
"""Reads an iCalendar file with python3-icalendar and prints what it found as
JSON, so a test can check our files against a parser that is not ours."""
import json
import sys

import icalendar


def text(value):
    return None if value is None else str(value)


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    cal = icalendar.Calendar.from_ical(data)
    errors = []
    for component in cal.walk():
        for prop, message in getattr(component, "errors", []):
            errors.append("%s %s: %s" % (component.name, prop, message))
    events = []
    for event in cal.walk("VEVENT"):
        start = event.decoded("DTSTART")
        tz = getattr(start, "tzinfo", None)
        categories = event.get("CATEGORIES")
        events.append({
            "uid": text(event.get("UID")),
            "summary": text(event.get("SUMMARY")),
            "description": text(event.get("DESCRIPTION")),
            "location": text(event.get("LOCATION")),
            "start": start.isoformat(),
            "tz": text(tz.zone if hasattr(tz, "zone") else tz) if tz else "",
            "utcoffset": int(start.utcoffset().total_seconds()) if tz else None,
            "rrule": event["RRULE"].to_ical().decode() if "RRULE" in event else "",
            "alarms": [a["TRIGGER"].to_ical().decode() for a in event.walk("VALARM")],
            "categories": categories.to_ical().decode() if categories is not None else "",
            "icon": text(event.get("X-CHRONVALE-ICON")),
            "stamp": text(event.get("DTSTAMP").to_ical().decode()) if "DTSTAMP" in event else "",
        })
    zones = [text(z.get("TZID")) for z in cal.walk("VTIMEZONE")]
    print(json.dumps({"errors": errors, "events": events, "zones": zones,
                      "version": text(cal.get("VERSION")), "prodid": text(cal.get("PRODID"))}))


if __name__ == "__main__":
    main(sys.argv[1])
