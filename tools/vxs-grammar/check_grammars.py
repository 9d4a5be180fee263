#!/usr/bin/env python3
"""Checks the committed editor grammars against the generator and the language.

    check_grammars.py GENERATOR EDITORS_DIR OUT_DIR
        regenerates both files into OUT_DIR and compares them byte for byte with
        EDITORS_DIR; checks the VS Code manifest against the grammar; loads the
        TextMate grammar, compiles its patterns (with Python's re and, when it
        is installed, Oniguruma) and runs it with a small tokenizer over every
        vocabulary word and the lexical cases below; in
        the cases, the words and numbers it marks must be those the front
        end's own lexer reads.
    check_grammars.py --vim VIM GENERATOR EDITORS_DIR OUT_DIR
        installs the Vim files into a runtime folder in OUT_DIR, opens the
        cases as a Shift-JIS file in Vim and checks Vim's syntax groups.
"""
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import subprocess
import sys

REGENERATE = "cmake --build build/native --target vxs-grammar-update"

# The code words of each kind of word (mask, value).
KIND_CODES = {
    "type": (0xFFFFFFF0, 0x10000000),
    "statement": (0xFFFFFFF0, 0x40000000),
    "builtin": (0xFFFFFFE0, 0x80000000),
    "boolean": (0xFFFFFFFE, 0x20000000),
    "constant": (0xFFFFF000, 0x20000000),
    "virtual-key": (0xFFFFFF00, 0x20001000),
}
# How many words of each kind the language has.
KIND_COUNTS = {"type": 4, "statement": 7, "builtin": 25, "boolean": 2, "constant": 88, "virtual-key": 170}

failures = []


def fail(message):
    failures.append(message)


def run(args, stdin=b""):
    return subprocess.run(args, check=True, input=stdin, stdout=subprocess.PIPE).stdout


# --- the word list ----------------------------------------------------------


def read_words(generator):
    words, trail = [], []
    for line in run([generator, "words"]).decode("ascii").splitlines():
        fields = line.split("\t")
        if fields[0] == "trail-backslash":
            trail.append(chr(int(fields[1], 16)))
        else:
            words.append((fields[0], fields[1], int(fields[2], 16)))
    return words, trail


def check_words(words, trail):
    counts = {}
    for kind, word, code in words:
        counts[kind] = counts.get(kind, 0) + 1
        mask, value = KIND_CODES[kind]
        if code & mask != value:
            fail(f"{word} ({kind}) has the code word {code:#x}")
    if counts != KIND_COUNTS:
        fail(f"words per kind {counts}, expected {KIND_COUNTS}")
    names = [w for _, w, _ in words]
    if len(set(names)) != len(names):
        fail("a vocabulary word is listed twice")
    # Every Shift-JIS character whose second byte is a backslash, except the
    # user-defined area, which has no glyphs.
    expected = []
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)) + list(range(0xFA, 0xFD)):
        try:
            expected.append(bytes([lead, 0x5C]).decode("cp932"))
        except UnicodeDecodeError:
            pass
    if trail != expected:
        fail(f"characters ending in byte 0x5C: {''.join(trail)!r}, expected {''.join(expected)!r}")


# --- generated files --------------------------------------------------------


def check_committed(generator, editors, out):
    os.makedirs(out, exist_ok=True)
    for mode, name in (("textmate", "vxs.tmLanguage.json"), ("vim", "vxs.vim")):
        generated = run([generator, mode])
        with open(os.path.join(out, name), "wb") as f:
            f.write(generated)
        committed_path = os.path.join(editors, name)
        committed = open(committed_path, "rb").read() if os.path.exists(committed_path) else b""
        if generated != committed:
            a, b = generated.splitlines(), committed.splitlines()
            line = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            fail(f"editors/{name} differs from what the generator prints (first at line {line + 1}); "
                 f"regenerate it with: {REGENERATE}")


# --- a small TextMate tokenizer -----------------------------------------------


class PythonEngine:
    """Python's re, close to Oniguruma for patterns this simple."""

    name = "textmate/re"

    def compile(self, pattern):
        regex = re.compile(pattern)
        return lambda line, pos: (lambda m: m and (m.start(), m.end()))(regex.search(line, pos))


class OnigurumaEngine:
    """The regex library TextMate editors use, through ctypes, when it is installed."""

    name = "textmate/oniguruma"
    OPTION_CAPTURE_GROUP = 256

    def __init__(self, path):
        lib = self.lib = ctypes.CDLL(path)
        self.utf8 = ctypes.addressof(ctypes.c_char.in_dll(lib, "OnigEncodingUTF8"))
        self.syntax = ctypes.c_void_p.in_dll(lib, "OnigDefaultSyntax").value
        lib.onig_initialize((ctypes.c_void_p * 1)(self.utf8), 1)
        lib.onig_new.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p, ctypes.c_char_p,
                                 ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        lib.onig_search.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                    ctypes.c_char_p, ctypes.c_void_p, ctypes.c_uint]
        lib.onig_search.restype = ctypes.c_int
        lib.onig_region_new.restype = ctypes.POINTER(Region)
        lib.onig_error_code_to_str.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
        self.region = lib.onig_region_new()

    def compile(self, pattern):
        source = ctypes.create_string_buffer(pattern.encode("utf-8"))
        regex = ctypes.c_void_p()
        einfo = (ctypes.c_void_p * 3)()
        end = ctypes.cast(ctypes.addressof(source) + len(source.value), ctypes.c_char_p)
        status = self.lib.onig_new(ctypes.byref(regex), source, end, self.OPTION_CAPTURE_GROUP, self.utf8,
                                   self.syntax, einfo)
        if status != 0:
            message = ctypes.create_string_buffer(128)
            self.lib.onig_error_code_to_str(message, status, einfo)
            raise re.error(message.value.decode())
        return lambda line, pos: self.search(regex, line, pos)

    def search(self, regex, line, pos):
        data = ctypes.create_string_buffer(line.encode("utf-8"))
        base = ctypes.addressof(data)
        start_byte = len(line[:pos].encode("utf-8"))
        at = lambda n: ctypes.cast(base + n, ctypes.c_char_p)
        size = len(data.value)
        found = self.lib.onig_search(regex, data, at(size), at(start_byte), at(size), self.region, 0)
        if found < 0:
            return None
        chars = lambda n: len(data.raw[:n].decode("utf-8"))
        return chars(self.region.contents.beg[0]), chars(self.region.contents.end[0])


class Region(ctypes.Structure):
    _fields_ = [("allocated", ctypes.c_int), ("num_regs", ctypes.c_int),
                ("beg", ctypes.POINTER(ctypes.c_int)), ("end", ctypes.POINTER(ctypes.c_int))]


def engines():
    out = [PythonEngine()]
    path = ctypes.util.find_library("onig")
    if path:
        out.append(OnigurumaEngine(path))
    else:
        print("note: no Oniguruma library; the TextMate grammar is run with Python's re only")
    return out


def compile_grammar(grammar, engine):
    """A copy of the grammar with every pattern compiled by the engine (a
    pattern that does not compile fails and never matches)."""
    grammar = json.loads(json.dumps(grammar))

    def walk(rule, where):
        for key in ("match", "begin", "end"):
            if key in rule:
                try:
                    rule["_" + key] = engine.compile(rule[key])
                except re.error as e:
                    fail(f"{engine.name}: {where}.{key} does not compile: {e}")
                    rule["_" + key] = lambda line, pos: None
        for i, sub in enumerate(rule.get("patterns", [])):
            walk(sub, f"{where}.patterns[{i}]")

    walk(grammar, "grammar")
    for name, rule in grammar["repository"].items():
        walk(rule, name)
    return grammar


def expand(grammar, patterns):
    out = []
    for p in patterns:
        if "include" in p:
            out += expand(grammar, grammar["repository"][p["include"][1:]]["patterns"])
        else:
            out.append(p)
    return out


def tokenize(grammar, text):
    """The innermost scope name of every character of text (None for none)."""
    scopes = [None] * (len(text) + 1)  # and the line feed the last line is given
    stack = []  # open begin/end rules
    offset = 0
    for line in text.split("\n"):
        line += "\n"
        pos = 0
        while pos < len(line):
            rule = stack[-1] if stack else None
            candidates = []
            if rule:
                m = rule["_end"](line, pos)
                if m:
                    candidates.append((m[0], 0, None, m))
            patterns = expand(grammar, rule.get("patterns", []) if rule else grammar["patterns"])
            for order, p in enumerate(patterns, 1):
                m = p["_match" if "match" in p else "_begin"](line, pos)
                if m:
                    candidates.append((m[0], order, p, m))
            if not candidates:
                break
            start, _, p, (m_start, m_end) = min(candidates, key=lambda c: (c[0], c[1]))
            if p is None:  # the open rule ends
                for i in range(m_start, m_end):
                    scopes[offset + i] = rule.get("name")
                stack.pop()
            else:
                for i in range(m_start, m_end):
                    scopes[offset + i] = p.get("name", rule.get("name") if rule else None)
                if "begin" in p:
                    stack.append(p)
            if rule:  # the text between matches belongs to the open rule
                for i in range(pos, start):
                    scopes[offset + i] = rule.get("name")
            pos = m_end if m_end > m_start else m_end + 1
        if stack:  # a rule still open covers the rest of the line
            for i in range(pos, len(line) - 1):
                if scopes[offset + i] is None:
                    scopes[offset + i] = stack[-1].get("name")
        offset += len(line)
    return scopes[: len(text)]


TEXTMATE_KINDS = [
    ("storage.type.vxs", "type"),
    ("keyword.control.vxs", "statement"),
    ("support.function.builtin.vxs", "builtin"),
    ("constant.language.boolean.vxs", "boolean"),
    ("support.constant.virtual-key.vxs", "virtual-key"),
    ("support.constant.vxs", "constant"),
    ("constant.numeric.", "number"),
    ("invalid.illegal.", "invalid"),
    ("constant.character.escape.vxs", "escape"),
    ("string.quoted.double.vxs", "string"),
    ("comment.", "comment"),
    ("keyword.operator.", "operator"),
]


def textmate_kind(scope):
    if scope is None:
        return None
    for prefix, kind in TEXTMATE_KINDS:
        if scope.startswith(prefix):
            return kind
    return None


# --- lexical cases ----------------------------------------------------------

# Each case: a script text and, in order of appearance, pieces of it with the
# kind every character of that piece must have (None: no highlighting).
CASES = [
    ("if (a) exit; else while (b) break; for (;;) continue;",
     [("if", "statement"), ("exit", "statement"), ("else", "statement"), ("while", "statement"),
      ("break", "statement"), ("for", "statement"), ("continue", "statement")]),
    ("long a; ulong b[2]; string s; boolean f;",
     [("long", "type"), ("ulong", "type"), ("2", "number"), ("string", "type"), ("boolean", "type")]),
    # Only the exact word is vocabulary.
    ("IF If iff _if if_x Long TRUEx getWid VK_INSERT VK_ WIN_ CHAR",
     [("IF", None), ("If", None), ("iff", None), ("_if", None), ("if_x", None), ("Long", None),
      ("TRUEx", None), ("getWid", None), ("VK_INSERT", None), ("VK_", None), ("WIN_", None), ("CHAR", None)]),
    ("x = if.y + \\else + a.VK_A + VK_A.b + 表exit + (if)", [("if.y", None), ("\\else", None),
      ("a.VK_A", None), ("VK_A.b", None), ("表exit", None), ("if", "statement")]),
    # Operators end words without blanks.
    ("f=TRUE&&!FALSE;k=VK_A^VK_B%VK_C,ltos(1)-2;m=~IDOK|BTN_OK<<WIN_95>=SB_BUTTON*INF_TOP/VK_0",
     [("TRUE", "boolean"), ("FALSE", "boolean"), ("VK_A", "virtual-key"), ("VK_B", "virtual-key"),
      ("VK_C", "virtual-key"), ("ltos", "builtin"), ("1", "number"), ("2", "number"), ("IDOK", "constant"),
      ("BTN_OK", "constant"), ("WIN_95", "constant"), ("SB_BUTTON", "constant"), ("INF_TOP", "constant"),
      ("VK_0", "virtual-key")]),
    ("f = TRUE || FALSE; k = VK_A + VK_F24; r = msgbox(\"a\", BTN_OK|ICON_ERROR, DEF_BTN2);",
     [("TRUE", "boolean"), ("||", "operator"), ("FALSE", "boolean"), ("VK_A", "virtual-key"),
      ("VK_F24", "virtual-key"), ("msgbox", "builtin"), ('"a"', "string"), ("BTN_OK", "constant"),
      ("|", "operator"), ("ICON_ERROR", "constant"), ("DEF_BTN2", "constant")]),
    # strtoul with base 0: whole tokens only.
    ("x = 0x1F + 010 + 0 + 12 + 99999999999; y = 08 + 1.5 + 0x + 0x1g + 12ab;",
     [("0x1F", "number"), ("010", "number"), ("0", "number"), ("12", "number"), ("99999999999", "number"),
      ("08", "invalid"), ("1.5", "invalid"), ("0x", "invalid"), ("0x1g", "invalid"), ("12ab", "invalid")]),
    ("x = a-1; y = b[2]-3; z = x++ + -1; w = (a << 2) >= 1 && !f;",
     [("-", "operator"), ("1", "number"), ("2", "number"), ("-", "operator"), ("3", "number"),
      ("++", "operator"), ("+", "operator"), ("-", "operator"), ("<<", "operator"), (">=", "operator"),
      ("&&", "operator"), ("!", "operator")]),
    # Escapes; an escaped quote does not end the string, and a comment after it is one.
    ('s = "a\\"b" + "c"; // note',
     [('"a', "string"), ('\\"', "escape"), ('b"', "string"), ('"c"', "string"), ("// note", "comment")]),
    ('s = "\\t\\n\\r\\b\\f\\\\" + x; t = "\\q";',
     [("\\t", "escape"), ("\\n", "escape"), ("\\r", "escape"), ("\\b", "escape"), ("\\f", "escape"),
      ("\\\\", "escape"), ('"', "string"), ("x", None), ("\\q", "string")]),
    # Quotes and comment marks hide each other.
    ('s = "it\'s"; // gone', [("it's", "string"), ("// gone", "comment")]),
    ('s = "/* not a comment */"; if', [("/* not a comment */", "string"), ("if", "statement")]),
    ('/* "not a string" if */ else', [('/* "not a string" if */', "comment"), ("else", "statement")]),
    ("// if /* else\nwhile", [("// if /* else", "comment"), ("while", "statement")]),
    ("/* one\nif two */ exit", [("/* one", "comment"), ("if two */", "comment"), ("exit", "statement")]),
    ("x = 1; */ y", [("*/", "invalid"), ("y", None)]),
    ("c = 'a'; // c", [("'a'", "invalid"), ("// c", "comment")]),
    # A string runs over lines.
    ('s = "first\nsecond" if', [('"first', "string"), ('second"', "string"), ("if", "statement")]),
    # A character whose second byte is 0x5C escapes what follows it, as the lexer does.
    ('s = "表"; if"; x', [('"表"; if"', "string"), ("x", None)]),
    ('s = "表\\"; if', [('"表\\"', "string"), ("if", "statement")]),
    ('s = "ソ\\\\"; if"; x', [('"ソ\\', "string"), ('\\"', "escape"), ('; if"', "string"), ("x", None)]),
    ('s = "漢字"; if', [('"漢字"', "string"), ("if", "statement")]),
]


def locate(text, pieces):
    """(start, end, kind) of each piece, searched in order."""
    out, pos = [], 0
    for piece, kind in pieces:
        at = text.find(piece, pos)
        if at < 0:
            raise SystemExit(f"case {text!r} has no {piece!r} after offset {pos}")
        out.append((at, at + len(piece), kind))
        pos = at + len(piece)
    return out


def vocabulary_cases(words, trail):
    """Every word as a statement of its own, and every escaping character at a string's end.
    A case leaves no string open: in Vim the cases are the lines of one file."""
    cases = [(f"x = {word};", [(word, kind)]) for kind, word, _ in words]
    for c in trail:
        cases.append((f's = "{c}" if";', [(f'"{c}" if"', "string")]))
        cases.append((f's = "{c}\\" if', [(f'"{c}\\"', "string"), ("if", "statement")]))
    return cases


VOCABULARY_KINDS = set(KIND_COUNTS)


def lexer_view(generator, words, text):
    """The tokens the front end's own lexer reads from text that are vocabulary
    words or begin with a digit, as (kind, token); None when the lexer refuses
    the comments."""
    kind_of = {word: kind for kind, word, _ in words}
    out = run([generator, "tokens"], text.encode("cp932")).decode("ascii").splitlines()
    if out == ["comment-error"]:
        return None
    tokens = []
    for line in out:
        what, hex_bytes = line.split("\t")
        token = bytes.fromhex(hex_bytes).decode("cp932")
        if what in ("number", "bad-number"):
            tokens.append(("number" if what == "number" else "invalid", token))
        elif token in kind_of:
            tokens.append((kind_of[token], token))
    return tokens


def grammar_view(text, got):
    """The same from the grammar: the runs of vocabulary kinds and numbers, and
    the invalid runs that begin with a digit."""
    runs, i = [], 0
    while i < len(text):
        j = i
        while j < len(text) and got[j] == got[i]:
            j += 1
        if got[i] in VOCABULARY_KINDS or got[i] == "number" or (got[i] == "invalid" and text[i].isdigit()):
            runs.append((got[i], text[i:j]))
        i = j
    return runs


def check_kinds(engine, text, got, pieces, lexed=None):
    """got: the kind of every character of text."""
    for start, end, kind in locate(text, pieces):
        wrong = [got[i] for i in range(start, end) if got[i] != kind]
        if wrong:
            fail(f"{engine}: {text[start:end]!r} in {text!r} is {wrong[0]}, expected {kind}")
    # The grammar sees the words and numbers the lexer reads, and no others.
    if lexed is not None and grammar_view(text, got) != lexed:
        fail(f"{engine}: in {text!r} the grammar sees {grammar_view(text, got)}, the lexer {lexed}")


def check_extension(editors, grammar):
    """The folder is a VS Code extension whose files are there and agree."""
    manifest = json.load(open(os.path.join(editors, "package.json"), encoding="utf-8"))
    contributes = manifest["contributes"]
    language = contributes["languages"][0]
    if language["id"] != "vxs" or ".vxs" not in language["extensions"]:
        fail(f"package.json: language {language['id']!r} for {language['extensions']}")
    json.load(open(os.path.join(editors, language["configuration"]), encoding="utf-8"))
    for entry in contributes["grammars"]:
        if entry["language"] != language["id"] or entry["scopeName"] != grammar["scopeName"]:
            fail(f"package.json: grammar {entry} does not match the language or the grammar's scope")
        if os.path.normpath(os.path.join(editors, entry["path"])) != os.path.normpath(
                os.path.join(editors, "vxs.tmLanguage.json")):
            fail(f"package.json: grammar path {entry['path']!r}")


def lexed_cases(generator, words):
    return {text: lexer_view(generator, words, text) for text, _ in CASES}


def check_textmate(editors, generator, words, trail):
    grammar = json.load(open(os.path.join(editors, "vxs.tmLanguage.json"), encoding="utf-8"))
    if grammar.get("scopeName") != "source.vxs":
        fail(f"scopeName is {grammar.get('scopeName')!r}")
    check_extension(editors, grammar)
    lexed = lexed_cases(generator, words)
    for engine in engines():
        compiled = compile_grammar(grammar, engine)
        for text, pieces in CASES + vocabulary_cases(words, trail):
            kinds = [textmate_kind(s) for s in tokenize(compiled, text)]
            check_kinds(engine.name, text, kinds, pieces, lexed.get(text))


# --- Vim ----------------------------------------------------------------------

VIM_KINDS = {
    "vxsType": "type", "vxsStatement": "statement", "vxsBuiltin": "builtin", "vxsBoolean": "boolean",
    "vxsConstant": "constant", "vxsVirtualKey": "virtual-key", "vxsNumber": "number",
    "vxsNumberError": "invalid", "vxsApostropheError": "invalid", "vxsCommentError": "invalid",
    "vxsEscape": "escape", "vxsString": "string", "vxsComment": "comment", "vxsLineComment": "comment",
    "vxsOperator": "operator",
}

# Writes the last error message, the file type and the file encoding of the
# script, those of a new .vxs file and, per line of the script, the syntax
# group of every byte ("-" for none).
VIM_DUMP = r"""
let s:out = [v:errmsg, &filetype, &fileencoding]
for s:l in range(1, line('$'))
  let s:names = []
  for s:c in range(1, col([s:l, '$']) - 1)
    let s:name = synIDattr(synID(s:l, s:c, 1), 'name')
    call add(s:names, empty(s:name) ? '-' : s:name)
  endfor
  call add(s:out, join(s:names, ' '))
endfor
execute 'edit' fnameescape($VXS_NEW)
call insert(s:out, &filetype . ' ' . &fileencoding, 3)
call writefile(s:out, $VXS_DUMP)
qall!
"""


def check_vim(vim, editors, generator, words, trail, out):
    # Installed as the documentation says: the syntax file and the detection line
    # in a runtime folder; the script itself is Shift-JIS.
    runtime = os.path.join(out, "vimfiles")
    for sub in ("syntax", "ftdetect"):
        os.makedirs(os.path.join(runtime, sub), exist_ok=True)
    shutil.copy(os.path.join(editors, "vxs.vim"), os.path.join(runtime, "syntax", "vxs.vim"))
    shutil.copy(os.path.join(editors, "ftdetect", "vxs.vim"), os.path.join(runtime, "ftdetect", "vxs.vim"))
    cases = CASES + vocabulary_cases(words, trail)
    text = "\n".join(t for t, _ in cases) + "\n"
    script = os.path.join(out, "cases.vxs")
    with open(script, "wb") as f:
        f.write(text.encode("cp932"))
    dump_script = os.path.join(out, "dump.vim")
    with open(dump_script, "w") as f:
        f.write(VIM_DUMP)
    dump = os.path.join(out, "dump.txt")
    env = dict(os.environ, VXS_DUMP=dump, VXS_NEW=os.path.join(out, "new.vxs"))
    subprocess.run([vim, "-Nu", "NONE", "-i", "NONE", "-n", "-es",
                    "--cmd", "set encoding=utf-8 fileencodings=ucs-bom,utf-8,cp932",
                    "--cmd", "set rtp^=" + runtime, "--cmd", "filetype on", "--cmd", "syntax on",
                    "-S", dump_script, script], env=env, check=False, timeout=120,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    errmsg, *lines = open(dump, encoding="utf-8").read().split("\n")
    if errmsg:
        fail(f"vim: {errmsg}")
    if lines[0] != "vxs" or lines[1] != "cp932":
        fail(f"vim: a .vxs file opened with filetype {lines[0]!r}, encoding {lines[1]!r}")
    if lines[2] != "vxs cp932":
        fail(f"vim: a new .vxs file has the filetype and encoding {lines[2]!r}")
    groups = [row.split(" ") if row else [] for row in lines[3:]]
    # The kind of every character of the text, from the group of its first byte.
    kinds, line, col = [], 0, 0
    for ch in text:
        if ch == "\n":
            kinds.append(None)
            line, col = line + 1, 0
            continue
        row = groups[line] if line < len(groups) else []
        name = row[col] if col < len(row) else "-"
        kinds.append(VIM_KINDS.get(name))
        col += len(ch.encode("utf-8"))
    lexed = lexed_cases(generator, words)
    offset = 0
    for t, pieces in cases:
        check_kinds("vim", t, kinds[offset:offset + len(t)], pieces, lexed.get(t))
        offset += len(t) + 1


def main():
    args = sys.argv[1:]
    vim = None
    if args and args[0] == "--vim":
        vim, args = args[1], args[2:]
    generator, editors, out = args
    words, trail = read_words(generator)
    check_words(words, trail)
    if vim:
        check_vim(vim, editors, generator, words, trail, out)
    else:
        check_committed(generator, editors, out)
        check_textmate(editors, generator, words, trail)
    for message in failures:
        print("FAIL:", message)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
