#!/usr/bin/env python3
"""Reads a settings file with Python's own INI reader and prints it as section/key=value
lines, in file order, so a test can compare what an independent reader sees."""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str  # keep the keys as written
with open(sys.argv[1], encoding="ascii") as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser.items(section):
        print(f"{section}/{key}={value}")
