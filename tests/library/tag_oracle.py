# Prints the tags of an MP3 or FLAC file as mutagen reads them, one "KEY=value" line each, sorted:
# ID3 frames by their hash key (pictures as "APIC:<type>:<bytes>"), FLAC comments by key (every
# value of a key), pictures as "PICTURE:<type>:<bytes>", and the ID3 version as "VERSION=2.x".
import sys

import mutagen
from mutagen.flac import FLAC
from mutagen.id3 import ID3

path = sys.argv[1]
lines = []
if open(path, "rb").read(4) == b"fLaC":
    f = FLAC(path)
    for key, value in (f.tags or {}).items() if f.tags is not None else []:
        lines.append(f"{key.upper()}={value}")
    for picture in f.pictures:
        lines.append(f"PICTURE:{picture.type}:{len(picture.data)}")
else:
    tags = ID3(path)
    lines.append(f"VERSION=2.{tags.version[1]}")
    for key, frame in tags.items():
        if key.startswith("APIC"):
            lines.append(f"APIC:{int(frame.type)}:{len(frame.data)}")
        elif key.startswith("USLT") or key.startswith("COMM"):
            lines.append(f"{key}={frame.text}")
        else:
            lines.append(f"{key}={frame}")
print("\n".join(sorted(lines)))
