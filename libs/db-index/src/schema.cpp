#include "schema.hpp"

namespace velmora::db_index {

// Every statement is IF NOT EXISTS so that the script runs unchanged on new and existing files.
const std::string_view kSchemaScript = R"sql(-- Velmora project index. Everything here is derived from the project folder and can be
-- rebuilt from it at any time: the files on disk are the authority, never this database.
-- The script runs on every open; each statement is IF NOT EXISTS, so it creates what a file
-- lacks and leaves alone what it has.

-- Node registry: one row per document, folder, trash folder, canvas or image of the binder
-- (and per story-bible entry, which is a document under StoryBible/).
CREATE TABLE IF NOT EXISTS node (
    ulid         TEXT PRIMARY KEY NOT NULL,   -- the node's ULID
    kind         TEXT NOT NULL CHECK(kind IN ('document','folder','trash','canvas','image')),
    parent_ulid  TEXT REFERENCES node(ulid) ON DELETE SET NULL,  -- NULL when unknown or at the top
    disk_path    TEXT NOT NULL UNIQUE,        -- relative to the project root, '/'-separated
    title        TEXT NOT NULL DEFAULT '',
    synopsis     TEXT,
    content_hash TEXT NOT NULL DEFAULT '',    -- content hash of the file's bytes
    word_count   INTEGER NOT NULL DEFAULT 0,  -- words of a document; 0 for other kinds
    language     TEXT,                        -- front-matter language
    label        TEXT,                        -- front-matter label
    status       TEXT,                        -- front-matter status
    order_index  INTEGER NOT NULL DEFAULT 0,  -- position among its siblings
    entry_type   TEXT,                        -- story-bible entry type; NULL for other nodes
    scope        TEXT NOT NULL DEFAULT 'manuscript',  -- 'bible' under StoryBible/, else 'manuscript'
    section_type TEXT,                        -- compile section type of the node
    created_at   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),  -- UTC, set once
    updated_at   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))   -- set by every upsert
);

-- Full-text index over titles, synopses and document bodies, one row per node row (kept so
-- by the triggers below). The body is the searchable text of a document, written only when
-- the document itself is indexed; it is '' for other kinds and for unindexed documents.
CREATE VIRTUAL TABLE IF NOT EXISTS doc_fts USING fts5(
    ulid UNINDEXED,
    title,
    synopsis,
    body,
    tokenize = 'unicode61 remove_diacritics 2'
);

-- Keywords of a node for filtering; story-bible tags live here.
CREATE TABLE IF NOT EXISTS node_keyword (
    node_ulid TEXT NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    keyword   TEXT NOT NULL,
    PRIMARY KEY (node_ulid, keyword)
);

-- Mirror of snapshot metadata; the snapshot files themselves live on disk.
CREATE TABLE IF NOT EXISTS snapshot (
    id           TEXT PRIMARY KEY NOT NULL,
    node_ulid    TEXT NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    created_at   TEXT NOT NULL,
    label        TEXT,
    file_path    TEXT NOT NULL,
    kind         TEXT NOT NULL DEFAULT 'manual',
    word_count   INTEGER,
    content_hash TEXT
);

-- Mirror of backup manifests, kept for old files and tools.
CREATE TABLE IF NOT EXISTS backup (
    id         TEXT PRIMARY KEY NOT NULL,
    created_at TEXT NOT NULL,
    file_path  TEXT NOT NULL,
    size_bytes INTEGER NOT NULL DEFAULT 0,
    succeeded  INTEGER NOT NULL DEFAULT 1
);

-- Wiki-link edges from a document to the node it names. The target has no foreign key: it
-- may be missing or trashed.
CREATE TABLE IF NOT EXISTS story_link (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    src_ulid    TEXT NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    target_ulid TEXT NOT NULL,
    location    TEXT,
    UNIQUE(src_ulid, target_ulid, location)
);

-- Typed relationships between story-bible entries. 'fulfills' (scene to beat) is written only
-- from a scene's fulfilled beats and is left alone when the other relationships are replaced.
CREATE TABLE IF NOT EXISTS story_relationship (
    id            INTEGER PRIMARY KEY AUTOINCREMENT,
    from_ulid     TEXT NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    to_ulid       TEXT NOT NULL,
    type          TEXT NOT NULL,
    forward_label TEXT,
    reverse_label TEXT,
    UNIQUE(from_ulid, to_ulid, type)
);

-- Craft links: scene to beat (fulfilment) and scene to theme (appearance). The source is the
-- scene that owns the reference. The target is a beat ULID (minted into an outline's front
-- matter, not a node) or a theme node's ULID, so it has no foreign key; trashed targets are
-- filtered when read. The meaning is the theme's meaning in the scene, NULL for beats.
CREATE TABLE IF NOT EXISTS craft_link (
    source_ulid TEXT NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    kind        TEXT NOT NULL,   -- 'beat' or 'theme'
    target_id   TEXT NOT NULL,
    meaning     TEXT,
    UNIQUE(source_ulid, kind, target_id)
);

-- Which methodology scaffolded an entry, from its scaffolded_by marker; one row per
-- scaffolded entry. The applied methodology of a family is found by grouping on family.
CREATE TABLE IF NOT EXISTS craft_scaffold (
    node_ulid      TEXT PRIMARY KEY NOT NULL REFERENCES node(ulid) ON DELETE CASCADE,
    family         TEXT NOT NULL,   -- plot, character, scene, theme or worldbuilding
    methodology_id TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_node_parent ON node(parent_ulid);
CREATE INDEX IF NOT EXISTS idx_node_path ON node(disk_path);
CREATE INDEX IF NOT EXISTS idx_node_order ON node(parent_ulid, order_index);
CREATE INDEX IF NOT EXISTS idx_node_scope ON node(scope);
CREATE INDEX IF NOT EXISTS idx_snapshot_node ON snapshot(node_ulid);
CREATE INDEX IF NOT EXISTS idx_story_link_src ON story_link(src_ulid);
CREATE INDEX IF NOT EXISTS idx_story_link_target ON story_link(target_ulid);
CREATE INDEX IF NOT EXISTS idx_story_rel_from ON story_relationship(from_ulid);
CREATE INDEX IF NOT EXISTS idx_story_rel_to ON story_relationship(to_ulid);
CREATE INDEX IF NOT EXISTS idx_craft_link_target ON craft_link(kind, target_id);
CREATE INDEX IF NOT EXISTS idx_craft_link_source ON craft_link(source_ulid);
CREATE INDEX IF NOT EXISTS idx_craft_scaffold_family ON craft_scaffold(family);

-- Title and synopsis of doc_fts follow the node row. The body is never rewritten here: it
-- must survive every other update of the row, a change of ulid included.
CREATE TRIGGER IF NOT EXISTS node_fts_insert AFTER INSERT ON node BEGIN
    INSERT INTO doc_fts(ulid, title, synopsis, body) VALUES (new.ulid, new.title, new.synopsis, '');
END;

CREATE TRIGGER IF NOT EXISTS node_fts_update AFTER UPDATE ON node BEGIN
    UPDATE doc_fts SET ulid = new.ulid, title = new.title, synopsis = new.synopsis
        WHERE rowid = (SELECT rowid FROM doc_fts WHERE ulid = old.ulid);
    INSERT INTO doc_fts(ulid, title, synopsis, body)
        SELECT new.ulid, new.title, new.synopsis, ''
        WHERE NOT EXISTS (SELECT 1 FROM doc_fts WHERE ulid = new.ulid);
END;

CREATE TRIGGER IF NOT EXISTS node_fts_delete AFTER DELETE ON node BEGIN
    DELETE FROM doc_fts WHERE rowid = (SELECT rowid FROM doc_fts WHERE ulid = old.ulid);
END;
)sql";

}  // namespace velmora::db_index
