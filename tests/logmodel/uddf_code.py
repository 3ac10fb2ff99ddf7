#!/usr/bin/env python3
"""Recomputes the verification code of a UDDF document independently of the program.

    uddf_code.py FILE...  prints one line per file: the code computed from its data and the
                          stored code, separated by a blank ("-" for a file without a
                          verificationcode element, "not-uddf" or "error" when it is not read)
    uddf_code.py --texts  reads a JSON list of texts from standard input and prints the code of
                          each, one a line

The verification text is every attribute (name, then value) in document order, the root's only
through a non-empty "version", and the text of every element without child elements, except
"para" and "verificationcode"; an element's text is all of its character data, left out when it
is XML whitespace only. The code is SHA-256 over the text's Latin-1 bytes (one byte per UTF-16
unit, '?' outside Latin-1) and the salt, then 233 more digests over the salt and the previous
digest's hex digits.
"""

import hashlib
import json
import sys
import xml.sax

SALT = b"KWZ"
CHAINED = 233
XML_WHITESPACE = set(" \t\n\r")


def latin1(text):
    out = []
    for ch in text:
        point = ord(ch)
        if point > 0xFFFF:
            out.append("??")  # two UTF-16 units
        elif point > 0xFF:
            out.append("?")
        else:
            out.append(ch)
    return "".join(out).encode("latin-1")


def code(text):
    digest = hashlib.sha256(latin1(text) + SALT).hexdigest()
    for _ in range(CHAINED):
        digest = hashlib.sha256(SALT + digest.encode("ascii")).hexdigest()
    return digest


class NotUddf(Exception):
    pass


class Gatherer(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.root_seen = False
        self.collecting = False
        self.in_code = False
        self.skip = False
        self.current = []
        self.gathered = []
        self.computed = ""
        self.stored = ""

    def startElement(self, name, attrs):
        if not self.root_seen and name != "uddf":
            raise NotUddf()
        if name == "uddf":
            self.root_seen = True
            self.gathered = []
            self.in_code = False
            self.skip = False
            self.computed = ""
            version = attrs.get("version", "")
            if version:
                self.gathered += ["version", version]
        elif name == "verificationcode":
            self.in_code = True
        elif name == "para":
            self.skip = True
        else:
            for key in attrs.getNames():
                # Namespace declarations are not attributes of the data.
                if key != "xmlns" and not key.startswith("xmlns:"):
                    self.gathered += [key, attrs.getValue(key)]
        self.collecting = True
        self.current = []

    def characters(self, content):
        self.current.append(content)

    def endElement(self, name):
        if self.collecting:
            text = "".join(self.current)
            if all(ch in XML_WHITESPACE for ch in text):
                text = ""
            if not self.in_code and not self.skip and text:
                self.gathered.append(text)
            self.skip = False
            if name == "verificationcode":
                self.stored = text
                self.computed = code("".join(self.gathered))
            self.collecting = False
        self.current = []


def file_codes(path):
    handler = Gatherer()
    parser = xml.sax.make_parser()
    parser.setFeature(xml.sax.handler.feature_external_ges, False)
    parser.setContentHandler(handler)
    try:
        parser.parse(path)
    except NotUddf:
        return "not-uddf not-uddf"
    except xml.sax.SAXException:
        return "error error"
    return "%s %s" % (handler.computed or "-", handler.stored or "-")


def main():
    if sys.argv[1:] == ["--texts"]:
        for text in json.load(sys.stdin):
            print(code(text))
        return 0
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 1
    for path in sys.argv[1:]:
        print(file_codes(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
