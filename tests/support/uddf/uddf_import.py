#!/usr/bin/env python3
"""Reads UDDF files as a logbook importing them would and prints what it found as JSON.

    uddf_import.py FILE...   one JSON object per file, one a line

Independent of the program: it follows the references of the document (links, mix and
equipment refs) rather than element positions, and reports for each dive of the profile data:

    dives: [{
        "number", "datetime", "duration" (diveduration, s), "site", "location",
        "buddy" (the linked buddy's first and last name joined),
        "surfaceinterval" (seconds, or "infinity"),
        "notes" (the paragraphs of the notes joined by line feeds, or null),
        "waypoints": [[divetime, depth], ...],
        "switches": [[divetime, mix id, O2 fraction], ...],
        "modes": [[divetime, divemode], ...],
        "setpoints": [[divetime, setpo2 in Pa], ...],
        "alarms": [[divetime, keyword], ...],
        "events": [[divetime, unit element, unit name, level, type], ...] from the info
            elements, each unit found by its ref,
        "temperatures": number of waypoints with a temperature,
        "coldest" (the lowest waypoint temperature, K, or null),
        "lowesttemperature" (K or null),
        "gradientfactors": number of waypoints with setgflow or setgfhigh,
    }]
    mixes: [[id, O2 fraction], ...]
    unresolved: references that name no id of the document
    duplicated: ids declared more than once
"""

import json
import sys
import xml.etree.ElementTree as ET


def local(tag):
    return tag.rsplit("}", 1)[-1]


def child(element, name):
    for c in element:
        if local(c.tag) == name:
            return c
    return None


def children(element, name):
    return [c for c in element if local(c.tag) == name]


def text(element, name, default=None):
    c = child(element, name) if element is not None else None
    return c.text.strip() if c is not None and c.text is not None else default


def read(path):
    root = ET.parse(path).getroot()
    ids = {}
    duplicated = []
    for element in root.iter():
        ident = element.get("id")
        if ident is None:
            continue
        if ident in ids:
            duplicated.append(ident)
        ids[ident] = element

    # A reference names one id, as a logbook follows it.
    unresolved = []
    for element in root.iter():
        ref = element.get("ref")
        if ref is not None and ref not in ids:
            unresolved.append(ref)

    mixes = {}
    for mix in root.iter():
        if local(mix.tag) == "mix":
            mixes[mix.get("id")] = float(text(mix, "o2", "0"))

    dives = []
    for dive in root.iter():
        if local(dive.tag) != "dive":
            continue
        before = child(dive, "informationbeforedive")
        after = child(dive, "informationafterdive")
        samples = child(dive, "samples")
        result = {
            "number": text(before, "divenumber"),
            "datetime": text(before, "datetime"),
            "duration": float(text(after, "diveduration", "nan")) if after is not None else None,
            "site": None,
            "location": None,
            "buddy": None,
            "surfaceinterval": None,
            "notes": None,
            "waypoints": [],
            "switches": [],
            "modes": [],
            "setpoints": [],
            "alarms": [],
            "events": [],
            "temperatures": 0,
            "coldest": None,
            "lowesttemperature": None,
            "gradientfactors": 0,
        }
        if before is not None:
            for link in children(before, "link"):
                target = ids.get(link.get("ref"))
                if target is None:
                    continue
                if local(target.tag) == "site":
                    result["site"] = text(target, "name")
                    result["location"] = text(child(target, "geography"), "location")
                elif local(target.tag) == "buddy":
                    personal = child(target, "personal")
                    names = [text(personal, "firstname", ""), text(personal, "lastname", "")]
                    result["buddy"] = " ".join(n for n in names if n)
            interval = child(before, "surfaceintervalbeforedive")
            if interval is not None:
                if child(interval, "infinity") is not None:
                    result["surfaceinterval"] = "infinity"
                elif child(interval, "passedtime") is not None:
                    result["surfaceinterval"] = float(text(interval, "passedtime"))
        if after is not None and text(after, "lowesttemperature") is not None:
            result["lowesttemperature"] = float(text(after, "lowesttemperature"))
        notes = child(after, "notes") if after is not None else None
        if notes is not None:
            result["notes"] = "\n".join(p.text or "" for p in children(notes, "para"))
        for waypoint in children(samples, "waypoint") if samples is not None else []:
            time = float(text(waypoint, "divetime"))
            result["waypoints"].append([time, float(text(waypoint, "depth"))])
            switch = child(waypoint, "switchmix")
            if switch is not None:
                ref = switch.get("ref")
                result["switches"].append([time, ref, mixes.get(ref)])
            mode = child(waypoint, "divemode")
            if mode is not None:
                result["modes"].append([time, mode.get("type")])
            setpoint = child(waypoint, "setpo2")
            if setpoint is not None:
                result["setpoints"].append([time, float(setpoint.text)])
            for alarm in children(waypoint, "alarm"):
                result["alarms"].append([time, (alarm.text or "").strip()])
            for info in children(waypoint, "info"):
                unit = ids.get(info.get("ref"))
                result["events"].append([
                    time,
                    local(unit.tag) if unit is not None else None,
                    text(unit, "name") if unit is not None else None,
                    info.get("level"),
                    info.get("type"),
                ])
            temperature = text(waypoint, "temperature")
            if temperature is not None:
                result["temperatures"] += 1
                kelvin = float(temperature)
                if result["coldest"] is None or kelvin < result["coldest"]:
                    result["coldest"] = kelvin
            if child(waypoint, "setgflow") is not None or child(waypoint, "setgfhigh") is not None:
                result["gradientfactors"] += 1
        dives.append(result)

    return {
        "dives": dives,
        "mixes": sorted([k, v] for k, v in mixes.items()),
        "unresolved": sorted(set(unresolved)),
        "duplicated": sorted(set(duplicated)),
    }


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 1
    for path in sys.argv[1:]:
        print(json.dumps(read(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
