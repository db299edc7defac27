#!/usr/bin/env python3
"""Writes the seed corpus (corpus/<target>/) from the cases the library tests use."""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"
ID = "01ARZ3NDEKTSV4RRFFQ69G5FAV"

LABELS = """  "labels": [
    {
      "id": "red",
      "name": "Red",
      "color": "#e74c3c"
    }
  ],
  "statuses": [
    {
      "id": "draft",
      "name": "Draft"
    }
  ]"""

seeds = {
    "front_matter": [
        f"---\nid: {ID}\nrev: {{A0000000: 5, BXYZ0001: 2}}\ntitle: \"Chapter One\"\n"
        "synopsis: 'Anna meets Bo.'\nlanguage: en-GB\nlabel: yes\nstatus: 2\nnotes: |\n  line one\n"
        "  line two\nkeywords: [harbour, \"night\"]\ntarget: 2500\ndeadline: 2025-03-01\n---\n\nBody.\n",
        f"---\nid: {ID}\nanswer: no\non_off: on\nflag: True\nnothing:\ncount: 0x1F\nratio: 1.5\n"
        "big: -12\nborn: 1990-05-04\nquoted: \"42\"\nmood: !feeling calm\ntags:\n- a\n- b\n"
        "where: {city: Oslo}\n---\n",
        f"---\nid: &i {ID}\ncopy: *i\n---\n",
        "---\nrev: {A: -1, B: 1.5, C: x, D: 3}\n---\nbody\r\nwith CR\rlines",
        "---\ntitle: \"open\n---\nbody\n",
        "no front matter at all\n\n# Heading\n",
        "---\n---\n",
        "---\nx: .inf\ny: -.nan\nz: 1e400\nq: '0o17'\nm: {1: a, k: b}\n---\n\u00e9t\u00e9 \u2014 \u201cquotes\u201d\n",
        "---\ntitle: a: b\n---\n",
        "---\nkeywords:\n  - a\n  - [b]\n---\n",
        "---\nnotes: \"tab\\there\\nnew\"\ntitle: '  padded  '\n---\n<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna--> text\n",
    ],
    "project_layout": [
        '{\n  "version": 1,\n  "nodes": [\n    {\n      "ulid": "A",\n      "kind": "folder",\n'
        '      "path": "Manuscript",\n      "children": [\n        {\n          "ulid": "B",\n'
        '          "kind": "document",\n          "path": "Manuscript/Chapter 1.md",\n'
        '          "children": [],\n          "section_type": "chapter"\n        }\n      ]\n    }\n  ],\n'
        + LABELS + ',\n  "rev": {\n    "A0000000": 3\n  }\n}',
        '{"version": 1, "nodes": [{"ulid": "A", "kind": "document", "path": "a.md", "section_type": null, "children": []}]}',
        '{"nodes": [], "version": 7, "font": {"source": "system", "family": "Iowan"}, "word_target": 0, "word_deadline": "2025-01-01"}',
        '{"version": 1, "nodes": [], "writing_mode": {"typewriter": true, "focus_unit": "sentence", "df_content_width": 680}}',
        '{"version": 1, "nodes": [], "typography": {"font_scale": 0.9, "preset_id": "manuscript"}, "rev": {"b": 2, "a": 1, "b": 3}}',
        '{"version": 1, "nodes": [], "compile_options": {"excluded_ulids": ["U1"], "overrides": {"z": {"b": 1, "a": [{"y": 1, "x": 2}]}, "m": 1.0, "a": "\\u00e9"}, "excluded_statuses": ["draft"], "format_id": "f", "output_kind": "pdf", "last_output_path": "/tmp/x.pdf"}}',
        '{"version": 1, "nodes": [], "theme": {"dark": [1, 2]}, "Version": "x", "labels": [], "statuses": []}',
        '{"version": 1, "nodes": [{"ulid": "A", "kind": "canvas", "path": "Board.flow.json", "children": [{"ulid": "B", "kind": "image", "path": "p.png", "children": []}]}]}',
    ],
    "project_settings": [
        '{\n  "version": 2,\n  "name": "Harbour Lights",\n  "author": "A. Writer",\n  "default_language": "es",\n'
        '  "backup_enabled": false,\n  "backup_interval_mins": 15,\n  "backup_keep_count": 3,\n'
        '  "backup_dir": "/home/a/Backups",\n  "subtitle": "A Novel",\n  "keywords": [\n    "sea",\n    "night"\n  ],\n'
        '  "created": "2024-01-02T03:04:05"\n}',
        '{"version": 2, "name": "N", "theme": "dark", "subtitle": ""}',
        '{"version": 2, "name": "N", "author_full_name": "Ann \\"Q\\" Writer", "author_sort": "Writer, Ann", "publisher": "P", "description": "line\\nline", "copyright": "\\u00a9 2024"}',
        '{"version": 2, "name": "N", "backup_interval_mins": 7.5}',
        '{"version": 2, "name": "N", "name": "M"}',
    ],
    "folder_meta": [
        '{"ulid": "01F", "title": "Part One"}',
        '{"synopsis": null, "title": "Part One", "ulid": "01F", "extra": 1}',
        '{"ulid": "01F", "title": "T", "synopsis": "A \\"quiet\\" start"}',
        '{\n  "ulid": "01F",\n  "title": "T",\n  "synopsis": ""\n}',
        '{"ulid": "01F", "title": null}',
    ],
    "comment_store": [
        '{\n  "comments": [\n    {\n      "id": "c1",\n      "node_ulid": "' + ID + '",\n      "quote": "the harbour",\n'
        '      "resolved": false,\n      "orphaned": false,\n      "thread": [\n        {\n          "author": "Ann",\n'
        '          "text": "Too long?",\n          "at": "2024-01-02T03:04:05"\n        }\n      ]\n    }\n  ]\n}',
        '{"comments": []}',
        '{"comments": [{"id": "c1", "node_ulid": "N", "quote": "", "resolved": true, "orphaned": true, "thread": [], "extra": [1]}]}',
        '{"comments": [{"id": "c1", "id": "c2"}]}',
    ],
    "three_way_merge": [
        "x\n\0a\nx\n\0x\nb\n",
        "1\n2\n3\n4\n5\n\0one\n2\n3\n4\nV\n\0" "1\n2\n3\n4\nfive\n",
        "x\0y\0z",
        "a\r\nb\n\0a\nb\n\0a\r\nB\n",
        "---\nid: N\nrev: {A: 1, B: 1}\ntitle: T\n---\nx\n\0"
        "---\nid: N\nrev: {A: 2, B: 1}\ntitle: T\n---\na\nx\n\0"
        "---\nid: N\nrev: {A: 1, B: 2}\ntitle: T\n---\nx\nb\n",
        "---\nid: N\nrev: {A: 1}\ntitle: T\n---\nx\n\0"
        "---\nid: N\nrev: {A: 1}\ntitle: T\n---\nedited\n\0"
        "---\nid: N\nrev: {A: 2}\ntitle: T\nsynopsis: s\n---\nx\n",
    ],
    "css_sheet": [
        ".calibre3 { font-style: italic } .calibre4 { font-weight: bold }\0calibre3 calibre4",
        "p.c1, span.c2 { font-style: oblique; font-weight: 700 !important }\n.c2 { font-style: normal }\0c2",
        "/* note */ @media print { .a { font-style: italic } } .a > .b { font-weight: bold } .b:hover { }\0a b",
        ".x { font-style: italic; content: \"}\" } .y { font-weight: 300\0x y",
        "@import url(\"other.css\"); .z{font:italic bold 12px serif;font-weight:bolder}\0z",
        ".q { font-style: italic /* unclosed",
    ],
}

for target, texts in seeds.items():
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    for i, text in enumerate(texts):
        (folder / f"seed-{i:02d}").write_bytes(text.encode("utf-8"))
