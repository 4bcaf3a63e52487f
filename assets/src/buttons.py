#!/usr/bin/env python3
"""Writes the SVG sources of the five buttons' normal, hover and pressed pictures: the English ones in
this folder, the Russian ones (the same pictures with translated words) in ru/."""
import os

DECK = "#10151d"    # control deck of the skin, under the big buttons
HEADER = "#151b26"  # header band of the skin, under the small buttons
HERE = os.path.dirname(os.path.abspath(__file__))

LOOKS = {
    # look: (top, bottom, border, text, text offset)
    "normal": ("#2a3850", "#18202e", "#4b5f7e", "#d3dce8", 0),
    "hover": ("#3a4d6c", "#202b3e", "#e2c27a", "#ffffff", 0),
    "down": ("#121923", "#233047", "#c9a45c", "#e2c27a", 1),
}


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}</svg>\n')


def gradient(top, bottom):
    return (f'  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>\n')


# the words drawn on the buttons, by language
CAPTIONS = {
    "": {"play": "PLAY", "fullcheck": "FULL CHECK", "exit": "EXIT", "options": "OPTIONS"},
    "ru": {"play": "ИГРАТЬ", "fullcheck": "ПРОВЕРКА", "exit": "ВЫХОД", "options": "ОПЦИИ"},
}


def wide(caption, look):
    top, bottom, border, text, dy = LOOKS[look]
    return svg(101, 27, gradient(top, bottom) +
               f'  <rect width="101" height="27" fill="{DECK}"/>\n'
               f'  <rect x="0.5" y="0.5" width="100" height="26" rx="3" fill="url(#g)" stroke="{border}"/>\n'
               f'  <text x="{50.5 + dy}" y="{17.5 + dy}" text-anchor="middle" font-family="DejaVu Sans" '
               f'font-weight="bold" font-size="11" letter-spacing="1" fill="{text}">{caption}</text>\n')


def play(caption, look):
    top, bottom, border, text, dy = LOOKS[look]
    size = 15 if len(caption) <= 4 else 12  # a longer word stays inside the ring
    ring = {"normal": "#8a7040", "hover": "#f0d48e", "down": "#c9a45c"}[look]
    return svg(96, 99, gradient(top, bottom) +
               f'  <rect width="96" height="99" fill="{DECK}"/>\n'
               f'  <circle cx="48" cy="49.5" r="46" fill="none" stroke="{ring}" stroke-width="2"/>\n'
               f'  <circle cx="48" cy="49.5" r="40" fill="url(#g)" stroke="{border}" stroke-width="2"/>\n'
               f'  <path d="M{42 + dy},{30 + dy} L{60 + dy},{42 + dy} L{42 + dy},{54 + dy} Z" fill="{ring}"/>\n'
               f'  <text x="{48 + dy}" y="{74 + dy}" text-anchor="middle" font-family="DejaVu Sans" '
               f'font-weight="bold" font-size="{size}" letter-spacing="1" fill="{text}">{caption}</text>\n')


def close(look):
    top, bottom, border, text, dy = LOOKS[look]
    if look == "hover":
        top, bottom = "#8e2f38", "#5c1d24"
    return svg(20, 20, gradient(top, bottom) +
               f'  <rect width="20" height="20" fill="{HEADER}"/>\n'
               f'  <rect x="0.5" y="0.5" width="19" height="19" rx="3" fill="url(#g)" stroke="{border}"/>\n'
               f'  <path d="M{6 + dy},{6 + dy} L{14 + dy},{14 + dy} M{14 + dy},{6 + dy} L{6 + dy},{14 + dy}" '
               f'stroke="{text}" stroke-width="2" stroke-linecap="round"/>\n')


def options(caption, look):
    _, _, border, text, dy = LOOKS[look]
    colour = {"normal": "#9fb0c4", "hover": "#e2c27a", "down": "#c9a45c"}[look]
    line = f'  <line x1="4" y1="14.5" x2="48" y2="14.5" stroke="{border}"/>\n' if look != "normal" else ""
    return svg(52, 15, f'  <rect width="52" height="15" fill="{HEADER}"/>\n' + line +
               f'  <text x="{26 + dy}" y="{11 + dy}" text-anchor="middle" font-family="DejaVu Sans" '
               f'font-weight="bold" font-size="9" letter-spacing="0.5" fill="{colour}">{caption}</text>\n')


BUTTONS = {
    "play": play,
    "fullcheck": wide,
    "exit": wide,
    "close": lambda caption, look: close(look),
    "options": options,
}

for language, captions in CAPTIONS.items():
    folder = os.path.join(HERE, language)
    os.makedirs(folder, exist_ok=True)
    for name, draw in BUTTONS.items():
        if language and name not in captions:
            continue  # a picture without words is the same in every language
        for look in LOOKS:
            with open(os.path.join(folder, f"{name}_{look}.svg"), "w", encoding="utf-8") as out:
                out.write(draw(captions.get(name, ""), look))
