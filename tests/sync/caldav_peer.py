#!/usr/bin/python3
"""Another CalDAV client (python3-caldav) on the same calendar as Chronvale.

Reads one JSON request on standard input:
  {"url": ..., "user": ..., "password": ..., "calendar": "/alice/work/",
   "steps": [{"op": "add", "uid": ..., "summary": ..., "start": "2003-01-14T09:00",
              "location": ..., "alarms": [1, 7]},
             {"op": "edit", "uid": ..., (any of summary, start, location)},
             {"op": "delete", "uid": ...},
             {"op": "list"}]}
and prints {"events": [...]} as the last "list" step found them: each event's
uid, summary, start (wall time where the running system's TZ has it),
location and alarms (days before the start), sorted by uid.
Times are floating; alarms are DISPLAY alarms relative to the start.
"""
import datetime
import json
import sys

import caldav
import icalendar


def parse_start(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M")


def new_event(step):
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//Another client//caldav peer//EN")
    calendar.add("version", "2.0")
    event = icalendar.Event()
    event.add("uid", step["uid"])
    event.add("dtstamp", datetime.datetime(2003, 1, 1, tzinfo=datetime.timezone.utc))
    event.add("dtstart", parse_start(step["start"]))
    event.add("summary", step["summary"])
    if step.get("location"):
        event.add("location", step["location"])
    # A property only this client knows: an edit elsewhere must keep it.
    event.add("x-peer-note", "kept by others")
    for days in step.get("alarms", []):
        alarm = icalendar.Alarm()
        alarm.add("action", "DISPLAY")
        alarm.add("description", step["summary"])
        alarm.add("trigger", datetime.timedelta(days=-days))
        event.add_component(alarm)
    calendar.add_component(event)
    return calendar.to_ical().decode()


def edit_event(calendar, step):
    found = calendar.event_by_uid(step["uid"])
    ical = found.icalendar_instance
    event = next(c for c in ical.walk("VEVENT"))
    for name in ("summary", "location"):
        if name in step:
            event.pop(name, None)
            event.add(name, step[name])
    if "start" in step:
        event.pop("dtstart", None)
        event.add("dtstart", parse_start(step["start"]))
    event.pop("dtstamp", None)
    event.add("dtstamp", datetime.datetime(2003, 1, 2, tzinfo=datetime.timezone.utc))
    found.data = ical.to_ical().decode()
    found.save()


def wall_time(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            value = value.astimezone().replace(tzinfo=None)
        return value.strftime("%Y-%m-%dT%H:%M")
    return value.strftime("%Y-%m-%d")


def describe(item):
    events = list(item.icalendar_instance.walk("VEVENT"))
    if len(events) != 1:
        return {"href": str(item.url), "error": "%d events in one object" % len(events)}
    event = events[0]
    alarms = []
    for alarm in event.walk("VALARM"):
        trigger = alarm.decoded("trigger")
        alarms.append(round(-trigger.total_seconds() / 86400) if isinstance(trigger, datetime.timedelta) else str(trigger))
    return {
        "uid": str(event.get("uid")),
        "summary": str(event.get("summary", "")),
        "start": wall_time(event.decoded("dtstart")),
        "location": str(event.get("location", "")),
        "alarms": sorted(alarms),
    }


def main():
    request = json.load(sys.stdin)
    client = caldav.DAVClient(url=request["url"], username=request["user"], password=request["password"])
    calendar = caldav.Calendar(client=client, url=client.url.join(request["calendar"]))
    listed = None
    for step in request["steps"]:
        op = step["op"]
        if op == "add":
            calendar.save_event(new_event(step))
        elif op == "edit":
            edit_event(calendar, step)
        elif op == "delete":
            calendar.event_by_uid(step["uid"]).delete()
        elif op == "list":
            listed = sorted((describe(item) for item in calendar.events()), key=lambda e: e.get("uid", ""))
        else:
            raise SystemExit("unknown step %r" % op)
    json.dump({"events": listed if listed is not None else []}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
