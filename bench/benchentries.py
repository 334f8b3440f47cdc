"""The entries the speed scripts measure: the same for Strova and its peers.

Deterministic (a fixed seed): GROUPS groups of ITEMS/GROUPS items, each with
a title, a user name, a password, an address and notes of varying length.
"""

import json
import random
import xml.sax.saxutils

FIELDS = ["Title", "User name", "Password", "URL", "Notes"]
ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
# A title only one entry holds, and a text none holds.
HIT_TITLE = "needle-in-the-haystack"
NO_HIT = "no-such-text-anywhere"
# The password of the databases the scripts make: strova-bench reads a
# database under this password (STROVA_BENCH_DATABASE).
PASSWORD = "a database password"


def entries(items, groups, seed=49):
    """Yields (group name, [(title, user, password, url, notes)])."""
    rng = random.Random(seed)

    def word(low, high):
        return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(low, high)))

    per_group = items // groups
    for g in range(groups):
        rows = []
        for i in range(per_group):
            title = HIT_TITLE if (g, i) == (groups // 2, per_group // 2) else word(8, 30)
            notes = " ".join(word(3, 9) for _ in range(rng.randint(4, 24)))
            rows.append((title, word(6, 18), word(16, 32),
                         "https://" + word(6, 20) + ".example/" + word(0, 20), notes))
        yield "Group %d" % g, rows


def strova_json(items, groups):
    """The database in strova-cli's JSON form, for `strova-cli import`."""
    out = []
    for index, (name, rows) in enumerate(entries(items, groups)):
        out.append({
            "id": index + 1, "name": name, "icon": 0, "created": 46000.5,
            "readOnly": False, "autoPasteEnabled": True, "template": "",
            "fields": [{"name": f, "type": 1 if f == "Notes" else 0} for f in FIELDS],
            "items": [{"key": "%08X" % (index * 1000000 + i), "created": 46000.5,
                       "modified": 46000.5, "reserved": 0, "values": list(row)}
                      for i, row in enumerate(rows)],
        })
    return json.dumps({"title": "Speed", "created": 46000.5, "protected": True,
                       "groups": out})


def keepass_xml(items, groups):
    """The same entries as a KeePass 2 XML file, for `keepassxc-cli import`."""
    esc = xml.sax.saxutils.escape
    parts = ['<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile>'
             '<Meta><Generator>bench</Generator><DatabaseName>Speed</DatabaseName></Meta>'
             '<Root><Group><UUID>%s</UUID><Name>Root</Name>' % uuid(0)]
    serial = 1
    for name, rows in entries(items, groups):
        parts.append("<Group><UUID>%s</UUID><Name>%s</Name>" % (uuid(serial), esc(name)))
        serial += 1
        for title, user, password, url, notes in rows:
            parts.append("<Entry><UUID>%s</UUID>" % uuid(serial))
            serial += 1
            for key, value in (("Title", title), ("UserName", user), ("URL", url),
                               ("Notes", notes)):
                parts.append("<String><Key>%s</Key><Value>%s</Value></String>"
                             % (key, esc(value)))
            parts.append('<String><Key>Password</Key><Value ProtectInMemory="True">%s</Value>'
                         "</String></Entry>" % esc(password))
        parts.append("</Group>")
    parts.append("</Group></Root></KeePassFile>\n")
    return "".join(parts)


def uuid(serial):
    import base64
    return base64.b64encode(serial.to_bytes(16, "big")).decode()
