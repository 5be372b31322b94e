#!/usr/bin/env python3
"""Fails when a language id that the program's code can show has no English
text in assets/lang/en.txt (a line that is empty or says UNDEFINED_STRING).

The ids are collected from the sources of the folders that show texts: every
integer literal, and every named int constant, in the language-id arguments of
GetLangString and of each function that hands one of its int parameters on to
such an argument (found in the sources, to any depth), every int constant
of a .cpp file whose name ends in "Text", and the ids of the tables whose rows name their
text ("langId", "labelId", "titleId" fields).

Usage: language_ids.py [root]    prints each missing id with where it is used
"""
import pathlib
import re
import sys

FOLDERS = ["gui", "screens", "settings_ui", "app", "data", "calls", "tools"]
LANG_FILE = "assets/lang/en.txt"
UNDEFINED = "UNDEFINED_STRING"
# Where the chain starts: GetLangString's first argument is a language id.
SEED = {"GetLangString": {0}}
# Fields of table rows that hold a language id.
TABLE_FIELDS = ("langId", "labelId", "titleId", "textId", "captionId")

CONSTANT = re.compile(
    r"\b(?:constexpr|const)\s+(?:static\s+)?(?:std::)?(?:int|int32_t)\s+(\w+)\s*(?:=\s*|\{\s*)(\d+)\s*[;}]")
IDENTIFIER = re.compile(r"\b([A-Za-z_]\w*)\b")
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
LAMBDA = re.compile(r"\bauto\s+(\w+)\s*=\s*\[")
DEFINITION = re.compile(r"\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:override\s*)?(?::[^{;]*)?\{")


def strip(text):
    """The code without comments and string or character literals, with its
    line breaks kept so that offsets still give line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(code, start):
    """The top-level arguments of the call whose '(' is at start, and where each begins."""
    depth, i, begin, args = 0, start, start + 1, []
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((code[begin:i], begin))
                return args
        elif c == "," and depth == 1:
            args.append((code[begin:i], begin))
            begin = i + 1
        i += 1
    return args


def calls(code, name):
    for match in re.finditer(r"(?<![\w])" + re.escape(name) + r"\s*\(", code):
        yield arguments(code, match.end() - 1)


class Sources:
    def __init__(self, root):
        self.files = {}
        for folder in FOLDERS:
            for path in sorted((root / folder).rglob("*")):
                if path.suffix in (".h", ".cpp"):
                    self.files[path.relative_to(root)] = strip(path.read_text(errors="replace"))
        # Named constants: each file's own, and any name defined once in the tree.
        self.local = {}
        seen = {}
        for path, code in self.files.items():
            own = {name: int(value) for name, value in CONSTANT.findall(code)}
            self.local[path] = own
            for name, value in own.items():
                seen.setdefault(name, set()).add(value)
        self.shared = {name: values.pop() for name, values in seen.items() if len(values) == 1}
        # Row types: a struct's field names in order.
        self.rows = {}
        self.row_params = []
        for code in self.files.values():
            for match in re.finditer(r"\bstruct\s+(\w+)\s*\{([^{}]*)\}", code):
                fields = re.findall(r"\b\w+\s+(\w+)\s*(?:=[^;]*)?;", match.group(2))
                if fields:
                    self.rows[match.group(1)] = fields

    def values(self, path, expression):
        """Every id an argument expression can give: its literals and constants."""
        found = [int(n) for n in NUMBER.findall(expression)]
        for name in IDENTIFIER.findall(expression):
            value = self.local[path].get(name, self.shared.get(name))
            if value is not None:
                found.append(value)
        return found

    def language_functions(self):
        """Function name to its language-id parameters: position to the stems
        of the files whose definition hands that parameter on (None: every
        definition of that name with an int there does)."""
        definitions = []
        self.definers = {}
        for path, code in self.files.items():
            for match in DEFINITION.finditer(code):
                name, params = match.group(1), match.group(2)
                if name in ("if", "for", "while", "switch", "return", "catch"):
                    continue
                body = block(code, match.end() - 1)
                for index, param in enumerate(params.split(",")):
                    words = param.split("=")[0].split()
                    if len(words) >= 2 and words[-2] in ("int", "int32_t", "std::int32_t"):
                        self.definers.setdefault((name, index), set()).add(stem(path))
                        definitions.append((name, index, words[-1], body, path))
            # A row type handed whole: "const Item& item" with item.text passed on.
            for match in DEFINITION.finditer(code):
                name, params = match.group(1), match.group(2)
                for index, param in enumerate(params.split(",")):
                    words = param.replace("&", " ").split()
                    if len(words) >= 2 and words[-2] in self.rows:
                        self.row_params.append((name, index, words[-2], words[-1],
                                                block(code, match.end() - 1), path))
            # A lambda of that name takes the calls of its own file.
            for name in LAMBDA.findall(code):
                self.definers.setdefault((name, 0), set()).add(stem(path))
        known = {name: {index: None for index in positions} for name, positions in SEED.items()}
        self.row_calls = {}
        changed = True
        while changed:
            changed = False
            for name, index, param, body, path in definitions:
                stems = known.get(name, {}).get(index, set())
                if stems is None or stem(path) in stems:
                    continue
                if self.passes_on(body, param, known, path):
                    known.setdefault(name, {})[index] = stems | {stem(path)}
                    changed = True
        for name, index, row, param, body, path in self.row_params:
            for field_index, field in enumerate(self.rows[row]):
                if self.passes_on(body, param + r"\." + field, known, path):
                    self.row_calls[(name, stem(path))] = (index, field_index)
        return known

    def applies(self, known, name, index, path):
        stems = known[name][index]
        return (stems is None or stem(path) in stems or
                self.definers.get((name, index), set()) <= stems)

    def passes_on(self, body, param, known, path):
        for name, positions in known.items():
            for args in calls(body, name):
                for index in positions:
                    if index < len(args) and self.applies(known, name, index, path) and \
                            re.search(r"\b" + param + r"\b", branches(args[index][0])):
                        return True
        return False


def stem(path):
    """The class a file belongs to: its name up to the first '_' or '.'."""
    return re.split(r"[_.]", path.name)[0]


def block(code, brace):
    depth = 0
    for i in range(brace, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return code[brace:i + 1]
    return code[brace:]


def branches(expression):
    """What an argument can give: a choice's branches without its condition."""
    depth, pieces, begin = 0, [], 0
    for i, c in enumerate(expression):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c in "?:" and not expression.startswith("::", i) and \
                not expression.startswith("::", i - 1):
            pieces.append((expression[begin:i], c))
            begin = i + 1
    pieces.append((expression[begin:], ""))
    return " ".join(text for text, after in pieces if after != "?")


def collect(root):
    sources = Sources(root)
    functions = sources.language_functions()
    used = {}

    def note(path, code, offset, value):
        line = code.count("\n", 0, offset) + 1
        used.setdefault(value, []).append(f"{path}:{line}")

    for path, code in sources.files.items():
        for name, positions in functions.items():
            for args in calls(code, name):
                for index in positions:
                    if index < len(args) and sources.applies(functions, name, index, path):
                        expression, offset = args[index]
                        for value in sources.values(path, branches(expression)):
                            note(path, code, offset, value)
        # A file's own constants named for a text are language ids wherever
        # they go (a header's may name a widget type).
        for match in CONSTANT.finditer(code) if path.suffix == ".cpp" else ():
            if match.group(1).endswith("Text"):
                note(path, code, match.start(), int(match.group(2)))
        # Rows written in braces where a function takes one whole.
        for (name, where), (index, field_index) in sources.row_calls.items():
            if stem(path) != where:
                continue
            for args in calls(code, name):
                if index < len(args) and args[index][0].strip().startswith("{"):
                    text, offset = args[index]
                    inner = text.strip()[1:-1].split(",")
                    if field_index < len(inner):
                        for value in sources.values(path, inner[field_index]):
                            note(path, code, offset, value)
        for field in TABLE_FIELDS:
            for match in re.finditer(r"\." + field + r"\s*=\s*(\w+)", code):
                for value in sources.values(path, match.group(1)):
                    note(path, code, match.start(), value)
    return used, functions


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    texts = (root / LANG_FILE).read_bytes().decode("utf-8").split("\r\n")
    used, functions = collect(root)
    missing = []
    # Id 0 stands for no text.
    for value in sorted(set(used) - {0}):
        text = texts[value] if 0 <= value < len(texts) else ""
        if text.strip() in ("", UNDEFINED):
            missing.append(value)
            print(f"language id {value} has no text; used at {', '.join(sorted(set(used[value]))[:4])}")
    print(f"{len(used)} language ids used through {len(functions)} functions; {len(missing)} without text")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
