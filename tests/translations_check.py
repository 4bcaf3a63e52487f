#!/usr/bin/env python3
"""Checks the translation files against the code: every text a .ts file translates is still a text
the program's code marks for translation (a renamed English text leaves no stale translation behind),
and every text the code marks has a finished translation, with the same arguments (%1, %2, ...), in
each language of that program.

usage: translations_check.py SOURCE_DIR
Exit status 0 when everything matches; otherwise each mismatch is printed and the status is 1.
"""

import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

# the folders whose code each translation name (translations/<name>_<language>.ts) covers
PROGRAMS = {
    "orvane": ["launcher", "update", "game", "skin", "branding", "util"],
    "publish": ["tools/publish"],
}
# the other translations a program loads: the publishing tool shows the launcher's texts too
ALSO_LOADED = {"publish": ["orvane"]}

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = r"((?:" + LITERAL + r"\s*)+)"
CONTEXT_CALL = re.compile(
    r"(?:QCoreApplication::translate|QT_TRANSLATE_NOOP3?)\(\s*(" + LITERAL + r")\s*,\s*" + LITERALS)
TR_CALL = re.compile(r"(?<![\w:.>])tr\(\s*" + LITERALS)
QOBJECT_CLASS = re.compile(r"\bclass\s+(\w+)\b[^;{]*\{[^}]*?\bQ_OBJECT\b", re.S)
NAMESPACE = re.compile(r"^namespace\s+([\w:]+)\s*\{", re.M)


def decode(literals):
    """The text of adjacent C++ string literals, their escapes resolved."""
    text = []
    for literal in re.findall(LITERAL, literals):
        body, i = literal[1:-1], 0
        while i < len(body):
            c = body[i]
            if c != "\\":
                text.append(c)
                i += 1
                continue
            e = body[i + 1]
            if e == "u":
                text.append(chr(int(body[i + 2:i + 6], 16)))
                i += 6
                continue
            text.append({"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}.get(e, "\\" + e))
            i += 2
    return "".join(text)


def classes_with_tr(source):
    """The contexts of tr() in a .cpp file: the QObject classes its header and itself declare."""
    contexts = set()
    for path in (source, source.with_suffix(".h")):
        if path.exists():
            text = path.read_text(encoding="utf-8")
            namespace = NAMESPACE.search(text)
            prefix = namespace.group(1) + "::" if namespace else ""
            contexts.update(prefix + name for name in QOBJECT_CLASS.findall(text))
    return contexts


def marked_texts(root, folders):
    """{(context, text): file} for every text the code in `folders` marks for translation."""
    found = {}
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            code = path.read_text(encoding="utf-8")
            for match in CONTEXT_CALL.finditer(code):
                found[(decode(match.group(1)), decode(match.group(2)))] = path
            tr_texts = [decode(m.group(1)) for m in TR_CALL.finditer(code)]
            if tr_texts:
                contexts = classes_with_tr(path)
                if len(contexts) != 1:
                    sys.exit(f"{path}: tr() outside exactly one QObject class ({sorted(contexts)})")
                context = next(iter(contexts))
                for text in tr_texts:
                    found[(context, text)] = path
    return found


def placeholders(text):
    """The arguments a text takes (%1 .. %99), each once."""
    return set(re.findall(r"%[1-9][0-9]?", text))


def translated_texts(ts_file):
    """{(context, text): problem or None} for every message of a .ts file."""
    messages = {}
    for context in ElementTree.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            forms = translation.findall("numerusform") if message.get("numerus") == "yes" else [translation]
            problem = None
            if translation.get("type") in ("unfinished", "obsolete", "vanished"):
                problem = "is marked " + translation.get("type")
            elif not forms or any(not (form.text or "").strip() for form in forms):
                problem = "has no translation"
            elif any(placeholders(form.text) != placeholders(message.findtext("source")) for form in forms):
                problem = "has other placeholders than its text"
            key = (name, message.findtext("source"))
            if key in messages:
                problem = "is translated twice"
            messages[key] = problem
    return messages


def main():
    root = pathlib.Path(sys.argv[1])
    failures = []
    for name, folders in PROGRAMS.items():
        marked = marked_texts(root, folders)
        ts_files = sorted((root / "translations").glob(name + "_*.ts"))
        if not ts_files:
            failures.append(f"translations/{name}_*.ts: no translation of {name}")
        for ts_file in ts_files:
            translated = translated_texts(ts_file)
            where = ts_file.relative_to(root)
            for (context, text), problem in sorted(translated.items()):
                if (context, text) not in marked:
                    failures.append(f"{where}: [{context}] {text!r} is no longer in the code")
                elif problem:
                    failures.append(f"{where}: [{context}] {text!r} {problem}")
            language = ts_file.name[len(name):]
            loaded = dict(translated)
            for other in ALSO_LOADED.get(name, []):
                other_file = ts_file.with_name(other + language)
                if other_file.exists():
                    loaded.update(translated_texts(other_file))
            for (context, text), path in sorted(marked.items()):
                if (context, text) not in loaded:
                    failures.append(f"{where}: [{context}] {text!r} ({path.relative_to(root)}) is not translated")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
