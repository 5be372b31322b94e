#!/usr/bin/python3
"""Writes the seeds of fuzz_main_form: one input per screen of the main form,
each reaching its screen the way a user does and pressing one key there (the
target then presses every key in it), and one per event of the server; each
on the touch platform and on the keys-only one, whose digits reach a screen
as keys rather than as typed text. The byte codes follow fuzz_main_form.cpp.

    main_form_seeds.py FOLDER      (fuzz/corpus/fuzz_main_form)

ZEL_FUZZ_TRACE=1 build/fuzz-form/fuzz/fuzz_main_form -runs=0 FOLDER/<seed> shows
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


def letters(text):
    """Typed text of letters and " .@-_/", a step each."""
    return [0x80 + (ord(c) - ord("a") if c.isalpha() else 26 + " .@-_/".index(c)) for c in text]


def seconds(power):
    """Time passing: 2^power seconds."""
    return 0xA0 + power


def event(kind, *args):
    """A server's event: the first byte past the keys and pointer codes that
    is kind modulo the number of events."""
    kinds = ["message", "presence", "subscribe", "file offer", "incoming call", "call ends",
             "room message", "answer", "error reply", "message error", "disconnect",
             "service reply"]
    index = kinds.index(kind)
    code = next(b for b in range(0xC8, 0x100) if b % len(kinds) == index)
    return [code, *args]


ADA, BOB, EVE, ROOM = 0, 1, 2, 3
VIDEO = 4  # with a peer of an incoming call: a video call
CAPS = 5  # the presence that announces voice and video
ANSWER = event("answer")[0]
# The calling service's replies, by their index in fuzz_main_form.cpp.
BALANCE, ROUTES, WRONG_NUMBER, REFUSAL, SIP_ACCOUNTS, DIAL_PLANS = 0, 1, 2, 3, 4, 5
PROVIDERS, NO_SIP_ACCOUNTS, NO_DIAL_PLANS = 6, 15, 16


def service(reply):
    return event("service reply", reply)


# A number typed into the number dialog, once its edit shows (a moment after
# the dialog).
NUMBER = [seconds(0), *typed("5551234")]
VOICE_ADA = [*event("presence", ADA, CAPS), DOWN]
# Bob online with voice, chosen: a party a call back can reach.
VOICE_BOB = [*event("presence", BOB, CAPS), DOWN]

# A room joined: the join form filled in and sent, the room's presence, and
# its chat opened from the list.
ROOM_OPEN = [MENU, key("6"), *letters("lounge"), DOWN, *letters("conference.example.org"), DOWN,
             *letters("al"), MENU, *event("presence", ROOM, 0), DOWN, FIRE]

# The rows of the settings pages (by their row in the list of pages) that
# are drop-downs, whose choices Fire opens.
SETTINGS_CHOICES = {1: (0, 5, 6), 2: (0, 1, 2, 3), 5: (1,), 6: (5, 10, 11), 7: (0,), 8: (1, 2),
                    9: (1,), 10: (1,)}

# (name, steps): each ends on its screen with one key pressed in it. Every
# screen that a command of the main form, or Fire on a row of the screen it
# opens, can open has one (tests/CMakeLists.txt: main_form_screens).
SEEDS = [
    ("main-list", [DOWN]),
    ("chat", [DOWN, FIRE, *typed("12"), DOWN]),
    ("chat-menu", [DOWN, FIRE, MENU, DOWN]),
    ("chat-actions", [DOWN, FIRE, ACTIONS, DOWN]),
    ("menu", [MENU, DOWN]),
    ("call-number", [MENU, key("2"), key("4"), *NUMBER, MENU, DOWN]),
    ("callback-number", [MENU, key("2"), key("8"), DOWN]),
    ("callback", [*VOICE_ADA, MENU, key("2"), key("5"), DOWN]),
    ("chat-with-number", [MENU, key("2"), key("0"), *NUMBER, MENU, DOWN]),
    ("service-browser", [MENU, key("3"), ANSWER, DOWN]),
    ("service-join", [MENU, key("3"), ANSWER, DOWN, FIRE, DOWN]),
    ("service-register", [MENU, key("3"), ANSWER, FIRE, ANSWER, DOWN]),
    ("service-search", [MENU, key("3"), ANSWER, DOWN, DOWN, FIRE, ANSWER, DOWN]),
    ("service-rooms", [MENU, key("3"), ANSWER, DOWN, DOWN, DOWN, FIRE, ANSWER, DOWN]),
    # Back to the browser by the device's Back key from the form a row opened.
    ("service-register-back", [MENU, key("3"), ANSWER, FIRE, ANSWER, BACK, FIRE]),
    ("service-error", [MENU, key("3"), *event("error reply", 0), DOWN]),
    ("service-wait", [MENU, key("3"), seconds(5), DOWN]),
    ("status", [MENU, key("4"), DOWN]),
    ("status-presence", [MENU, key("4"), FIRE, DOWN]),
    ("add-contact", [MENU, key("5"), DOWN]),
    ("add-contact-type", [MENU, key("5"), FIRE, DOWN]),
    ("add-contact-group", [MENU, key("5"), DOWN, DOWN, DOWN, FIRE, DOWN]),
    ("join-room", [MENU, key("6"), DOWN]),
    ("open-chats", [DOWN, FIRE, BACK, MENU, key("7"), DOWN]),
    *[("gateway-" + k, [MENU, key("8"), key(k), DOWN]) for k in "1234"],
    ("sip-accounts", [MENU, key("9"), key("7"), *service(SIP_ACCOUNTS), DOWN]),
    ("sip-account", [MENU, key("9"), key("7"), *service(NO_SIP_ACCOUNTS), DOWN]),
    ("sip-account-form", [MENU, key("9"), key("7"), *service(NO_SIP_ACCOUNTS), FIRE, DOWN]),
    ("sip-account-menu", [MENU, key("9"), key("7"), *service(SIP_ACCOUNTS), MENU, DOWN]),
    ("dial-plans", [MENU, key("9"), key("8"), *service(DIAL_PLANS), DOWN]),
    ("dial-plan", [MENU, key("9"), key("8"), *service(NO_DIAL_PLANS), DOWN]),
    ("dial-plan-providers", [MENU, key("9"), key("8"), *service(NO_DIAL_PLANS), DOWN, DOWN, FIRE,
                             *service(PROVIDERS), DOWN]),
    ("rates", [*VOICE_ADA, MENU, key("2"), key("3"), DOWN]),
    ("routes", [*VOICE_ADA, MENU, key("2"), key("7"), *service(ROUTES), DOWN]),
    ("callback-routes", [*VOICE_BOB, MENU, key("2"), key("6"), *service(ROUTES), DOWN]),
    ("callback-route-form", [*VOICE_BOB, MENU, key("2"), key("6"), *service(ROUTES), FIRE, DOWN]),
    ("refusal", [MENU, key("2"), key("4"), *NUMBER, MENU, *service(REFUSAL), DOWN]),
    ("balance", [MENU, key("2"), key("4"), *NUMBER, MENU, *service(REFUSAL), MENU,
                 *service(BALANCE), DOWN]),
    ("video-call", [*event("incoming call", ADA | VIDEO), DOWN]),
    ("answered-video-call", [*event("incoming call", ADA | VIDEO), TALK, DOWN]),
    *[("options-" + k, [MENU, key("0"), key(k), DOWN]) for k in "234567890"],
    ("update", [MENU, key("0"), key("2"), seconds(0), DOWN]),
    ("own-card", [MENU, key("0"), key("3"), ANSWER, DOWN]),
    *[("system-" + k, [MENU, key("#"), key(k), DOWN]) for k in "456789"],
    # After the log-out, the account page with a user name typed.
    ("account-page", [MENU, key("#"), key("8"), DOWN, *letters("bob"), DOWN]),
    ("account-type", [MENU, key("#"), key("8"), FIRE, DOWN]),
    *[("settings-page-%d" % i, [MENU, key("#"), key("6"), *[DOWN] * i, FIRE, DOWN])
      for i in range(13)],
    *[("settings-page-%d-choice-%d" % (page, row),
       [MENU, key("#"), key("6"), *[DOWN] * page, FIRE, *[DOWN] * row, FIRE, DOWN])
      for page, rows in SETTINGS_CHOICES.items() for row in rows],
    ("contact-menu", [DOWN, ACTIONS, DOWN]),
    ("contact-info", [DOWN, ACTIONS, key("1"), DOWN]),
    ("contact-card", [DOWN, ACTIONS, key("1"), MENU, MENU, ANSWER, DOWN]),
    ("smiley-picker", [DOWN, FIRE, ACTIONS, key("2"), DOWN]),
    ("room-members", [*ROOM_OPEN, ACTIONS, key("6"), DOWN]),
    ("room-subject", [*ROOM_OPEN, ACTIONS, key("*"), key("1"), DOWN]),
    ("room-nickname", [*ROOM_OPEN, ACTIONS, key("*"), key("3"), DOWN]),
    ("file-browser", [DOWN, ACTIONS, key("3"), DOWN]),
    ("file-browser-folder", [DOWN, ACTIONS, key("3"), DOWN, FIRE, DOWN]),
    ("send-file-form", [DOWN, ACTIONS, key("3"), DOWN, DOWN, FIRE, DOWN]),
    ("send-file-form-browser", [DOWN, ACTIONS, key("3"), DOWN, DOWN, FIRE, UP, UP, FIRE,
                                DOWN]),
    ("rename", [DOWN, ACTIONS, key("4"), DOWN]),
    ("group", [DOWN, ACTIONS, key("5"), DOWN]),
    ("new-group", [DOWN, ACTIONS, key("5"), DOWN, FIRE, DOWN]),
    ("remove", [DOWN, ACTIONS, key("9"), DOWN]),
    ("message", [*event("message", ADA, 1), seconds(2), DOWN, FIRE, DOWN]),
    # A line with a link chosen in the chat: the list of its links.
    ("chat-links", [*event("message", ADA, 2), seconds(2), DOWN, FIRE, UP, FIRE, DOWN]),
    ("presence", [*event("presence", BOB, 2), DOWN]),
    ("subscription", [*event("subscribe", EVE), DOWN]),
    ("request-list", [*event("subscribe", EVE), MENU, key("*"), DOWN]),
    ("file-offer", [*event("file offer", ADA, 12), DOWN]),
    ("file-offer-form", [*event("file offer", ADA, 12), DOWN, FIRE, UP, FIRE, DOWN]),
    ("incoming-call", [*event("incoming call", ADA), DOWN]),
    ("answered-call", [*event("incoming call", ADA), TALK, DOWN]),
    ("ended-call", [*event("incoming call", ADA), *event("call ends", 1), DOWN]),
    ("room-message", [*event("room message", 0), DOWN]),
    ("message-error", [*event("message error", ADA, 1), DOWN]),
    ("disconnect", [*event("disconnect"), seconds(3), DOWN]),
    ("tap-row", [0xB0, 120, 60, DOWN]),
    ("drag-list", [0xC0, 120, 200, 120, 60, DOWN]),
]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, steps in SEEDS:
        for platform, suffix in ((POCKET_PC, ""), (SMART_PHONE, "-keys")):
            with open(os.path.join(argv[1], name + suffix), "wb") as f:
                f.write(bytes([platform, *steps]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
