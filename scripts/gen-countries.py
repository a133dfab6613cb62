#!/usr/bin/env python3
"""Generates the reference file Countries.csv from Debian's iso-codes package.

    python3 scripts/gen-countries.py [--out data/information/Countries.csv]

Every row comes from /usr/share/iso-codes/json/iso_3166-1.json: the ISO
number and the two- and three-letter codes, the English name (the short
common name where the standard gives one) in the "name" and "en" columns, and
the country's name in further languages from the package's translation
catalogues (/usr/share/locale/<language>/LC_MESSAGES/iso_3166-1.mo). The
package knows nothing of IOC and UCI codes, decimal separators, telephone area
codes, currencies or EU membership, so those columns stay empty; a language in
which a country's name is not translated leaves that cell empty too.

The file follows the format the countries loader reads: ";" between fields,
CRLF line ends, every non-empty value in double quotes (the loader ignores a
bare value shorter than two characters and strips one pair of quotes), empty
values bare. Run it again after an update of iso-codes and commit the result.
"""

import argparse
import gettext
import json
import os
import sys

ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
LOCALE_DIR = "/usr/share/locale"

# Languages of the translation columns (lower-case codes, as the name lookup
# asks for them). English comes from the standard's own names.
LANGUAGES = [
    "de", "fr", "it", "es", "nl", "pt", "da", "sv", "nb", "fi", "is", "et", "lv", "lt",
    "pl", "cs", "sk", "sl", "hr", "sr", "bs", "hu", "ro", "bg", "el", "tr", "ru", "uk",
    "ca", "eu", "gl", "ga", "cy", "mt", "ja", "zh_CN", "ko", "ar", "he",
]

COLUMNS = [
    "IsoNo", "IsoAlpha2", "IsoAlpha3", "IOCCode", "UCICode", "Name", "DeciSep",
    "AreaCode", "Currency", "CurrencyName", "CurrencyFracName", "EU",
]


def quoted(value):
    if value == "":
        return ""
    if ";" in value or "\r" in value or "\n" in value:
        sys.exit(f"gen-countries: value {value!r} cannot be written in the file format")
    return '"' + value + '"'


def catalogue(lang):
    path = os.path.join(LOCALE_DIR, lang, "LC_MESSAGES", "iso_3166-1.mo")
    if not os.path.exists(path):
        sys.exit(f"gen-countries: {path} missing (is iso-codes installed?)")
    with open(path, "rb") as f:
        return gettext.GNUTranslations(f)


def translate(cat, *msgids):
    # A translation equal to the English name ("Afghanistan" in German) is a
    # translation all the same; only a name missing from the catalogue is not.
    for msgid in msgids:
        text = cat._catalog.get(msgid, "")
        if text:
            return text
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="data/information/Countries.csv")
    args = parser.parse_args()

    with open(ISO_JSON, encoding="utf-8") as f:
        countries = json.load(f)["3166-1"]
    cats = {lang: catalogue(lang) for lang in LANGUAGES}
    # Column names of translations are the language codes in lower case with
    # "-" as region separator ("zh-cn"), which is how they are looked up.
    lang_columns = [lang.lower().replace("_", "-") for lang in LANGUAGES]

    lines = [";".join(COLUMNS + ["en"] + lang_columns)]
    for c in sorted(countries, key=lambda c: int(c["numeric"])):
        name = c.get("common_name", c["name"])
        row = [c["numeric"], c["alpha_2"], c["alpha_3"], "", "", name, "", "", "", "", "", ""]
        row.append(name)
        for lang in LANGUAGES:
            row.append(translate(cats[lang], name, c["name"]))
        lines.append(";".join(quoted(v) for v in row))

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines))
    print(f"gen-countries: wrote {len(lines) - 1} countries to {args.out}")


if __name__ == "__main__":
    main()
