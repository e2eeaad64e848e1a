#!/usr/bin/python3
"""Cuts the symbols the pages show but the bundled web-font subsets lack (the rouble sign, arrows,
and a few others) out of Debian's Inter and JetBrains Mono, as small WOFF2 faces in ui/generated/.
fonts.css declares them under the same family names, limited to these code points."""
import os
import sys

from fontTools import subset

UNICODES = [0x20BD, 0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x21A9, 0x2248, 0x2713]

FACES = {
    'symbols-inter-400.woff2': '/usr/share/fonts/opentype/inter/Inter-Regular.otf',
    'symbols-inter-500.woff2': '/usr/share/fonts/opentype/inter/Inter-Medium.otf',
    'symbols-inter-600.woff2': '/usr/share/fonts/opentype/inter/Inter-SemiBold.otf',
    'symbols-inter-700.woff2': '/usr/share/fonts/opentype/inter/Inter-Bold.otf',
    'symbols-mono-400.woff2': '/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf',
    'symbols-mono-500.woff2': '/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf',
}


def main() -> int:
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'generated')
    os.makedirs(out_dir, exist_ok=True)
    for name, source in FACES.items():
        if not os.path.exists(source):
            print(f'symbol-fonts: {source} is missing (scripts/setup installs fonts-inter and fonts-jetbrains-mono)',
                  file=sys.stderr)
            return 1
        target = os.path.join(out_dir, name)
        if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(source) \
                and os.path.getmtime(target) >= os.path.getmtime(__file__):
            continue
        options = subset.Options()
        options.flavor = 'woff2'
        options.hinting = False
        options.desubroutinize = True
        options.name_IDs = ['*']
        font = subset.load_font(source, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=UNICODES)
        subsetter.subset(font)
        subset.save_font(font, target, options)
    return 0


if __name__ == '__main__':
    sys.exit(main())
