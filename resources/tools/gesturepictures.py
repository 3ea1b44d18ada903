#!/usr/bin/env python3
"""Writes the SVG sources of the gesture, palm and tap pictures into svg/.

The gesture window shows one picture at a time, scaled to its 215-pixel
square, so each picture carries one idea in a few strong shapes: the pad in
slate, the finger in blue, its motion as a thick blue arrow, the edge band a
swipe starts from in green, a hold as a red clock badge. Directions are the
same drawing turned, so the four directions of a gesture differ only in the
arrow. The lower-left corner is left quiet for the tap count or pinch amount
that the window writes there.

    python3 resources/tools/gesturepictures.py      (then rebuild)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SVG_DIR = os.path.join(HERE, '..', 'svg')

SLATE, SLATE_DARK, PAD = '#546E7A', '#37474F', '#ECEFF1'
BLUE, BLUE_DARK, BLUE_LIGHT = '#1E88E5', '#1565C0', '#90CAF9'
GREEN, GREEN_LIGHT = '#43A047', '#C8E6C9'
RED, RED_DARK = '#E53935', '#C62828'

ANGLE = {'Right': 0, 'Down': 90, 'Left': 180, 'Up': 270}


def svg(comment, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">\n'
            f'  <!-- {comment} -->\n{body}</svg>\n')


def pad():
    return (f'  <rect x="5" y="5" width="54" height="54" rx="7" fill="{PAD}" stroke="{SLATE}" stroke-width="2"/>\n')


def finger(x, y, r=5.5, held=False):
    out = f'    <circle cx="{x}" cy="{y}" r="{r}" fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}" stroke-width="2"/>\n'
    if held:
        out += f'    <circle cx="{x}" cy="{y}" r="{r + 3}" fill="none" stroke="{RED}" stroke-width="2"/>\n'
    return out


def arrow(y, x0, x1, held=False):
    """A finger at x0 moving right to x1 along y; a held finger stays at the end."""
    head = x1 - 15 if held else x1
    out = finger(x0, y)
    out += (f'    <path d="M{x0 + 6} {y}H{head - 7}" fill="none" stroke="{BLUE}" stroke-width="4.5" '
            f'stroke-linecap="round"/>\n')
    out += (f'    <path d="M{head - 9} {y - 7}L{head} {y}L{head - 9} {y + 7}Z" fill="{BLUE}" stroke="{BLUE}" '
            f'stroke-width="2" stroke-linejoin="round"/>\n')
    if held:
        out += finger(x1 - 4, y, r=3.5, held=True)
    return out


def clock_badge(x=51, y=51):
    """The sign of a hold; never turned with the drawing."""
    return (f'  <circle cx="{x}" cy="{y}" r="7" fill="#FFFFFF" stroke="{RED_DARK}" stroke-width="2"/>\n'
            f'  <path d="M{x} {y - 4}V{y}H{x + 3.5}" fill="none" stroke="{RED_DARK}" stroke-width="2" '
            f'stroke-linecap="round" stroke-linejoin="round"/>\n')


def turned(x, y, angle):
    """Where the point (x, y) of the drawing lands once it is turned about the centre."""
    quarter = (angle // 90) % 4
    dx, dy = x - 32, y - 32
    for _ in range(quarter):
        dx, dy = -dy, dx
    return 32 + dx, 32 + dy


def edge_band():
    return (f'    <rect x="6" y="6" width="10" height="52" rx="5" fill="{GREEN_LIGHT}"/>\n'
            f'    <path d="M16 9V55" stroke="{GREEN}" stroke-width="2" stroke-dasharray="3 2.5"/>\n')


def swipe(direction, edge, double, hold):
    angle = ANGLE[direction]
    start = 11 if edge else 16
    end = 53 if hold else 52
    body = pad()
    body += f'  <g transform="rotate({angle} 32 32)">\n'
    if edge:
        body += edge_band()
    if double:
        body += arrow(18, start, end, hold) + arrow(46, start, end, hold)
    else:
        body += arrow(32, start, end, hold)
    body += '  </g>\n'
    if hold:
        # Between the two arrows, or beside the one, clear of the fingers.
        body += clock_badge(*turned(30 if double else 34, 32 if double else 46, angle))
    words = [direction.lower()]
    if double:
        words.append('two-finger')
    if edge:
        words.append('edge')
    words.append('swipe')
    if hold:
        words.append('then hold')
    return svg(' '.join(words) + '.', body)


def wheel(clockwise, double):
    # Drawn clockwise; the counter-clockwise picture is its mirror image.
    body = pad()
    flip = '' if clockwise else ' transform="matrix(-1 0 0 1 64 0)"'
    body += f'  <g{flip}>\n'
    radii = [19, 10] if double else [16]
    for r in radii:
        body += f'    <circle cx="32" cy="32" r="{r}" fill="none" stroke="#CFD8DC" stroke-width="5"/>\n'
        # Arc from the top round to the left (270 degrees clockwise).
        body += (f'    <path d="M32 {32 - r}A{r} {r} 0 1 1 {32 - r} 32" fill="none" stroke="{BLUE}" '
                 f'stroke-width="4" stroke-linecap="round"/>\n')
        head = 5 if r > 12 else 4
        body += (f'    <path d="M{32 - r - head} {32 + 1}L{32 - r} {32 - head - 3}L{32 - r + head} {32 + 1}Z" '
                 f'fill="{BLUE}" stroke="{BLUE}" stroke-width="1.5" stroke-linejoin="round"/>\n')
        body += finger(32, 32 - r, r=4.5 if r > 12 else 3.5)
    body += '  </g>\n'
    return svg(('clockwise' if clockwise else 'counter-clockwise') + (' two-finger' if double else '') + ' wheel.', body)


def pinch_zoom(inward):
    body = pad()
    # Fingers on the diagonal; pinch moves them together, zoom apart.
    for sx, sy in ((-1, 1), (1, -1)):
        if inward:
            fx, fy = 32 + sx * 17, 32 + sy * 17
            tx, ty = 32 + sx * 5, 32 + sy * 5
        else:
            fx, fy = 32 + sx * 7, 32 + sy * 7
            tx, ty = 32 + sx * 21, 32 + sy * 21
        body += finger(fx, fy)
        # Shaft stops short of the head, which points from finger to target.
        dx, dy = (tx - fx), (ty - fy)
        length = (dx * dx + dy * dy) ** 0.5
        ux, uy = dx / length, dy / length
        sx0, sy0 = fx + ux * 7, fy + uy * 7
        bx, by = tx - ux * 7, ty - uy * 7
        body += (f'  <path d="M{sx0:.1f} {sy0:.1f}L{bx:.1f} {by:.1f}" stroke="{BLUE}" stroke-width="4.5" '
                 f'stroke-linecap="round"/>\n')
        px, py = -uy, ux
        body += (f'  <path d="M{tx:.1f} {ty:.1f}L{bx + px * 6:.1f} {by + py * 6:.1f}L{bx - px * 6:.1f} {by - py * 6:.1f}Z" '
                 f'fill="{BLUE}" stroke="{BLUE}" stroke-width="2" stroke-linejoin="round"/>\n')
    return svg('pinch: two fingers come together.' if inward else 'zoom: two fingers move apart.', body)


def ripples(x, y, rings):
    out = ''
    for k in range(rings):
        r = 11 + 6 * k
        out += f'  <circle cx="{x}" cy="{y}" r="{r}" fill="none" stroke="{BLUE}" stroke-width="2" opacity="{0.8 - 0.25 * k:.2f}"/>\n'
    return out


def tap(fingers, rings, hold):
    body = pad()
    xs = [32] if fingers == 1 else [23, 41]
    for x in xs:
        if not hold:
            body += ripples(x, 30, rings if fingers == 1 else 1)
        body += finger(x, 30, r=6.5, held=hold)
    if hold:
        body += clock_badge()
    what = ('one finger' if fingers == 1 else 'two fingers') + (' held' if hold else f' tap x{rings}')
    return svg(what + '.', body)


def palm():
    body = pad()
    body += (f'  <g fill="{BLUE_LIGHT}" stroke="{BLUE_DARK}" stroke-width="2" stroke-linejoin="round">\n'
             '    <rect x="17" y="29" width="28" height="24" rx="9"/>\n'
             '    <rect x="18" y="13" width="6" height="21" rx="3"/>\n'
             '    <rect x="25" y="9" width="6" height="24" rx="3"/>\n'
             '    <rect x="32" y="10" width="6" height="23" rx="3"/>\n'
             '    <rect x="39" y="15" width="6" height="19" rx="3"/>\n'
             '    <rect x="6" y="31" width="6" height="17" rx="3" transform="rotate(-40 9 39)"/>\n'
             '  </g>\n')
    return svg('palm laid on the pad.', body)


def pictures():
    out = {}
    for direction in ('Right', 'Left', 'Up', 'Down'):
        for double in (False, True):
            for edge in (False, True):
                for hold in (False, True):
                    name = direction + ('Double' if double else '') + ('Edge' if edge else '') + 'Swipe' + ('Hold' if hold else '')
                    out[name] = swipe(direction, edge, double, hold)
    out['WheelClockwise'] = wheel(True, False)
    out['WheelCounterClockwise'] = wheel(False, False)
    out['WheelClockwiseDouble'] = wheel(True, True)
    out['WheelCounterClockwiseDouble'] = wheel(False, True)
    out['pinch'] = pinch_zoom(True)
    out['zoom'] = pinch_zoom(False)
    out['TapSingle'] = tap(1, 1, False)
    out['TapDouble'] = tap(1, 2, False)
    out['TapHold'] = tap(1, 0, True)
    out['TwoFingerTapSingle'] = tap(2, 1, False)
    out['TwoFingerTapHold'] = tap(2, 0, True)
    out['PalmGesture'] = palm()
    return out


if __name__ == '__main__':
    for name, text in sorted(pictures().items()):
        with open(os.path.join(SVG_DIR, 'Gesture' + name + '.svg'), 'w') as f:
            f.write(text)
    for name in sorted(pictures()):
        print(f'{name + ".png":<36}Gesture{name + ".svg":<40}215')
