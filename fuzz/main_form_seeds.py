#!/usr/bin/python3
"""Writes the seeds of fuzz_main_form: one input per screen of the main form,
each reaching its screen the way a user does and pressing one key there (so
that the keys compared in that screen show up in the fuzzer's comparisons),
and one per event of the server. The byte codes follow fuzz_main_form.cpp.

    main_form_seeds.py FOLDER      (fuzz/corpus/fuzz_main_form)

ZEL_FUZZ_TRACE=1 build/fuzz/fuzz/fuzz_main_form -runs=0 FOLDER/<seed> shows
the screen after each step of a seed.
"""

import os
import sys

UP, LEFT, RIGHT, DOWN, FIRE, BACK = 0x01, 0x02, 0x05, 0x06, 0x08, 0x1B
MENU, ACTIONS, TALK, END = 0x60, 0x61, 0x62, 0x63
POCKET_PC, SMART_PHONE = 0x00, 0x01


def key(c):
    return ord(c)


def typed(text):
    return [key(c) for c in text]


def seconds(power):
    """Time passing: 2^power seconds."""
    return 0xA0 + power


def event(kind, *args):
    """A server's event: the first byte past the keys and pointer codes that
    is kind modulo the number of events."""
    kinds = ["message", "presence", "subscribe", "file offer", "incoming call", "call ends",
             "room message", "answer", "error reply", "message error", "disconnect"]
    index = kinds.index(kind)
    code = next(b for b in range(0xC8, 0x100) if b % len(kinds) == index)
    return [code, *args]


ADA, BOB, EVE, ROOM = 0, 1, 2, 3
ANSWER = event("answer")[0]

# (name, platform, steps): each ends on its screen with one key pressed in it.
SEEDS = [
    ("main-list", POCKET_PC, [DOWN]),
    ("chat", POCKET_PC, [DOWN, FIRE, *typed("12"), DOWN]),
    ("chat-menu", POCKET_PC, [DOWN, FIRE, MENU, DOWN]),
    ("chat-actions", POCKET_PC, [DOWN, FIRE, ACTIONS, DOWN]),
    ("menu", POCKET_PC, [MENU, DOWN]),
    ("call-number", POCKET_PC, [MENU, key("2"), key("4"), *typed("5551234"), MENU, DOWN]),
    ("callback-number", POCKET_PC, [MENU, key("2"), key("8"), DOWN]),
    ("chat-with-number", POCKET_PC, [MENU, key("2"), key("0"), *typed("5551234"), MENU, DOWN]),
    ("service-browser", POCKET_PC, [MENU, key("3"), ANSWER, DOWN]),
    ("service-join", POCKET_PC, [MENU, key("3"), ANSWER, DOWN, FIRE, DOWN]),
    ("service-register", POCKET_PC, [MENU, key("3"), ANSWER, FIRE, ANSWER, DOWN]),
    ("service-search", POCKET_PC, [MENU, key("3"), ANSWER, DOWN, DOWN, FIRE, ANSWER, DOWN]),
    ("service-rooms", POCKET_PC, [MENU, key("3"), ANSWER, DOWN, DOWN, DOWN, FIRE, ANSWER, DOWN]),
    ("service-error", POCKET_PC, [MENU, key("3"), *event("error reply", 0), DOWN]),
    ("service-wait", POCKET_PC, [MENU, key("3"), seconds(5), DOWN]),
    ("status", POCKET_PC, [MENU, key("4"), DOWN]),
    ("add-contact", POCKET_PC, [MENU, key("5"), DOWN]),
    ("join-room", POCKET_PC, [MENU, key("6"), DOWN]),
    ("open-chats", POCKET_PC, [DOWN, FIRE, BACK, MENU, key("7"), DOWN]),
    *[("gateway-" + k, POCKET_PC, [MENU, key("8"), key(k), DOWN]) for k in "1234"],
    *[("extras-" + k, POCKET_PC, [MENU, key("9"), key(k), DOWN]) for k in "12"],
    *[("options-" + k, POCKET_PC, [MENU, key("0"), key(k), DOWN]) for k in "123456789"],
    *[("system-" + k, POCKET_PC, [MENU, key("#"), key(k), DOWN]) for k in "12345"],
    *[("settings-page-%d" % i, POCKET_PC, [MENU, key("#"), key("6"), *[DOWN] * i, FIRE, DOWN])
      for i in range(10)],
    ("contact-info", POCKET_PC, [DOWN, ACTIONS, key("1"), DOWN]),
    ("file-browser", POCKET_PC, [DOWN, ACTIONS, key("3"), DOWN]),
    ("send-file-form", POCKET_PC, [DOWN, ACTIONS, key("3"), DOWN, FIRE, DOWN]),
    ("send-file-form-browser", POCKET_PC, [DOWN, ACTIONS, key("3"), DOWN, FIRE, UP, UP, FIRE,
                                           DOWN]),
    ("rename", POCKET_PC, [DOWN, ACTIONS, key("4"), DOWN]),
    ("group", POCKET_PC, [DOWN, ACTIONS, key("5"), DOWN]),
    ("remove", POCKET_PC, [DOWN, ACTIONS, key("9"), DOWN]),
    ("message", POCKET_PC, [*event("message", ADA, 1), seconds(2), DOWN, FIRE, DOWN]),
    ("presence", POCKET_PC, [*event("presence", BOB, 2), DOWN]),
    ("subscription", POCKET_PC, [*event("subscribe", EVE), DOWN]),
    ("file-offer", POCKET_PC, [*event("file offer", ADA, 12), DOWN]),
    ("incoming-call", POCKET_PC, [*event("incoming call", ADA), DOWN]),
    ("answered-call", POCKET_PC, [*event("incoming call", ADA), TALK, DOWN]),
    ("ended-call", POCKET_PC, [*event("incoming call", ADA), *event("call ends", 1), DOWN]),
    ("room-message", POCKET_PC, [*event("room message", 0), DOWN]),
    ("message-error", POCKET_PC, [*event("message error", ADA, 1), DOWN]),
    ("disconnect", POCKET_PC, [*event("disconnect"), seconds(3), DOWN]),
    ("tap-row", POCKET_PC, [0xB0, 120, 60, DOWN]),
    ("drag-list", POCKET_PC, [0xC0, 120, 200, 120, 60, DOWN]),
    ("smartphone-chat", SMART_PHONE, [DOWN, FIRE, *typed("12"), DOWN]),
    ("smartphone-menu", SMART_PHONE, [MENU, DOWN]),
    ("smartphone-actions", SMART_PHONE, [DOWN, ACTIONS, DOWN]),
    ("smartphone-settings", SMART_PHONE, [MENU, key("#"), key("6"), FIRE, DOWN]),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, platform, steps in SEEDS:
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(bytes([platform, *steps]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
