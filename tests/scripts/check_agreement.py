#!/usr/bin/env python3
"""The checker and the runner agree on what is a syntax error.

    check_agreement.py VXS_HOST VXS_CHECK MESSAGES_TXT CASE...

Every case is run by the runner (natively through vxs-host; a case that runs
only under Wine contributes the log its header states, which the wine.scripts
test holds vxs.exe to) and read by vxs-check. Each line the runner logs with
a message the checker claims to find without running (SYNTAX below) must be
among the checker's lines, with the same line number and the same bytes. The
checker may report more, never fewer.
"""
import re
import subprocess
import sys

from run_cases import Case

# The messages whose faults show in the text itself: the front end's, the
# parser's and the statements', and what a call's argument count or a
# variable's declaration decide. Faults that depend on values the run
# computes (types of computed operands, indexes, sizes) are not claimed.
SYNTAX = """
MSG_NAME_POOL_FULL MSG_SYMBOL_TABLE_FULL MSG_VALUE_HEAP_FULL MSG_DECLARE_HEAP_FULL
MSG_BAD_COMMENT MSG_TOKEN_TOO_LONG MSG_TOO_MANY_CODES MSG_CHAR_TYPE
MSG_ALREADY_DEFINED MSG_FORBIDDEN_CHAR MSG_UNDEFINED MSG_BAD_NUMBER
MSG_TOO_MANY_ARGS MSG_TOO_FEW_ARGS
MSG_SYNTAX MSG_RPAREN_MISSING MSG_TOO_MANY_NODES MSG_NESTING_TOO_DEEP
MSG_CALL_IN_DECLARATION MSG_NOT_ASSIGNABLE MSG_NOT_DECLARED
MSG_TOO_MANY_RBRACES MSG_TOO_FEW_RBRACES MSG_DECLARATION_NOT_AT_HEAD
MSG_STATEMENT_END MSG_ELSE_WITHOUT_IF MSG_BREAK_WITHOUT_LOOP
MSG_CONTINUE_WITHOUT_LOOP MSG_DECLARATION_1 MSG_DECLARATION_2
MSG_ARRAY_DECLARATION MSG_ARRAY_ONE_DIMENSION MSG_LPAREN_REQUIRED
MSG_RPAREN_REQUIRED MSG_SEMICOLON_REQUIRED MSG_FOR_INITIALISATION
MSG_FOR_EXPRESSION MSG_SKIP_BRACE MSG_SKIP_LPAREN MSG_SKIP_RPAREN
MSG_STATEMENT_NESTING_TOO_DEEP
""".split()

LINE = re.compile(rb"^\[.*?\] \[LINE# = (-?\d+)\] (.*)$")


def syntax_patterns(messages_txt):
    patterns = []
    with open(messages_txt, encoding="utf-8") as f:
        for text in f:
            ident, tab, message = text.rstrip("\n").partition("\t")
            if tab and ident in SYNTAX:
                pattern = re.escape(message.encode("cp932"))
                pattern = pattern.replace(rb"%s", rb".+").replace(rb"%lu", rb"\d+")
                patterns.append(re.compile(pattern + rb"$"))
    missing = len(SYNTAX) - len(patterns)
    if missing:
        sys.exit("check_agreement: %d of the SYNTAX identifiers are not in %s" % (missing, messages_txt))
    return patterns


def log_pairs(data):
    pairs = []
    for raw in data.split(b"\r\n"):
        m = LINE.match(raw)
        if m:
            pairs.append((int(m.group(1)), m.group(2)))
    return pairs


def runner_lines(host, case):
    if case.runs_on("native"):
        out = subprocess.run([host, case.path], stdout=subprocess.PIPE, timeout=60).stdout
        return log_pairs(out.partition(b"\n")[2])
    return [(line, message.encode("cp932")) for line, message in case.log]


def main(argv):
    host, checker, messages_txt, paths = argv[1], argv[2], argv[3], argv[4:]
    patterns = syntax_patterns(messages_txt)
    compared = failed = 0
    for path in paths:
        case = Case(path)
        wanted = [p for p in runner_lines(host, case) if any(r.match(p[1]) for r in patterns)]
        if not wanted:
            continue
        compared += 1
        done = subprocess.run([checker, case.path], stdout=subprocess.PIPE, timeout=60)
        found = log_pairs(done.stdout)
        missing = [p for p in wanted if p not in found]
        if missing or done.returncode != 1:
            failed += 1
            print("FAIL %s: exit %d; the runner's %r not among the checker's %r"
                  % (case.name, done.returncode, missing, found))
    print("%d cases with syntax errors compared, %d failed" % (compared, failed))
    return 1 if failed or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
