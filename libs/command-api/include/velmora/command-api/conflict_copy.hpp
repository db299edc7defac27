// Recognises the copies that outside synchronisation tools (Dropbox, Syncthing, OneDrive,
// Nextcloud, rclone bisync) leave beside a file whose two versions they could not reconcile.
// The test is on the name only; whether the copy belongs to a document is decided by the
// caller from the copy's front-matter id. Pure functions over path text; thread-safe.
#pragma once

#include <string_view>

namespace velmora::command_api {

// True when the project-relative path is named like a conflict copy: it contains
// "conflicted copy", "conflict copy" or ".sync-conflict-"; or its file stem contains
// "-DESKTOP-"; or the part of the stem after its last '-' is at least 6 ASCII letters and
// digits with at least one upper-case letter and one digit ("Scene-AB12CD"); or the stem
// carries rclone bisync's suffix kept before the extension ("Scene..path1", "Scene.conflict2").
bool is_conflict_copy_name(std::string_view rel_path);

// True when the file name is a Markdown file name followed by rclone bisync's suffix:
// "Scene.md..path1" / "Scene.md..path2" (rclone up to 1.65) or "Scene.md.conflict<n>"
// (later versions). Such a copy no longer ends in ".md", yet it holds a document.
bool is_suffixed_markdown_conflict_copy(std::string_view rel_path);

}  // namespace velmora::command_api
