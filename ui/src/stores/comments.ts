// The open document's comments: loaded when the document is shown, each command's reply applied
// (the comment commands emit no events), anchors inserted into the text through the editor and
// saved before the comment is stored, orphans detected as the text changes.
import { Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { effect, signal } from "@preact/signals";
import type { Comment } from "../commands";
import { call } from "../ipc";
import { t } from "../i18n";
import { anchorInsertion, findAnchors, newCommentId, orphanChanges, removeAnchor } from "../lib/comment-anchors";
import { editorView, heldPassage, holdPassage, refreshComments, setCommentHooks } from "../lib/comment-marks";
import { attempt, showError } from "./errors";
import { current, type Session } from "./editor";
import { projectAuthor } from "./projectMeta";
import { inspectorOpen, togglePane } from "./settings";

export const comments = signal<Comment[]>([]);
export const commentsFor = signal<string | null>(null); // the document they belong to
export const activeComment = signal<string | null>(null);
export const commentsError = signal<string | null>(null);
// Bumped to ask the panel to open its new-comment field (the shortcut and the menu).
export const composeRequest = signal<{ from: number; to: number } | null>(null);

let orphanTimer: ReturnType<typeof setTimeout> | null = null;
let anchorsChanged = false;

// Anchors are put in and taken out by the comment commands, not typed: undo steps over them, so
// that it never takes a stored comment's anchor away nor brings a deleted one's back.
const notTyped = Transaction.addToHistory.of(false);

function replaceOne(c: Comment): void {
  listVersion += 1;
  let done = false;
  comments.value = comments.value.map((x) => {
    if (done || x.id !== c.id) return x;
    done = true;
    return c;
  });
}

export async function loadComments(ulid: string): Promise<void> {
  commentsFor.value = ulid;
  unknownChecked = new Set();
  comments.value = [];
  commentsError.value = null;
  try {
    const list = await call("list_comments_cmd", { nodeUlid: ulid });
    if (commentsFor.value !== ulid) return;
    comments.value = list;
    refreshComments();
    const s = current.peek();
    if (s?.ulid === ulid) void syncOrphans(ulid, s.queue.body);
  } catch (e) {
    if (commentsFor.value === ulid) commentsError.value = (e as Error).message;
  }
}

// Ids of anchors in the text whose comment the store did not hold when last read for them (a
// passage pasted from another document): the store is not read again for each pause in typing.
let unknownChecked = new Set<string>();
// Bumped by every change this page makes to the list: a list read before one is stale.
let listVersion = 0;

// Sets the orphaned flag of every comment whose anchor vanished or came back. When the anchors
// disagree with the list shown, the document and its comments may both have been changed by
// another program (a synchronised copy of the project): the store is read again first, so that
// the list is its own and no flag is set on a comment that is gone.
export async function syncOrphans(ulid: string, text: string): Promise<void> {
  if (commentsFor.value !== ulid) return;
  const known = new Set(comments.value.map((c) => c.id));
  const unknown = findAnchors(text).filter((a) => !known.has(a.id) && !unknownChecked.has(a.id));
  if (unknown.length || orphanChanges(comments.value, text).length) {
    const version = listVersion;
    let list: Comment[];
    try {
      list = await call("list_comments_cmd", { nodeUlid: ulid });
    } catch (e) {
      showError(e);
      return;
    }
    if (commentsFor.value !== ulid) return;
    for (const a of unknown) unknownChecked.add(a.id);
    if (version === listVersion) {
      comments.value = list;
      refreshComments();
    }
  }
  for (const ch of orphanChanges(comments.value, text)) {
    try {
      await call("set_comment_orphaned_cmd", { nodeUlid: ulid, commentId: ch.id, orphaned: ch.orphaned });
      if (commentsFor.value !== ulid) return;
      const c = comments.value.find((x) => x.id === ch.id);
      if (c) replaceOne({ ...c, orphaned: ch.orphaned });
    } catch (e) {
      showError(e);
      return;
    }
  }
}

// The selection of the editor as a passage to comment on, or the reason it cannot carry one.
export function selectionForComment(): { from: number; to: number } | string {
  const v = editorView();
  if (!v || !current.value) return t("comments.noDocument");
  const { from, to } = v.state.selection.main;
  if (from === to) return t("comments.selectFirst");
  return { from, to };
}

// Opens the panel's field for a new comment on the editor's selection.
export function startComment(): void {
  const sel = selectionForComment();
  if (typeof sel === "string") return showError(new Error(sel));
  // The editor keeps the passage in step with whatever is typed while the comment is written.
  editorView()?.dispatch({ effects: holdPassage(sel) });
  composeRequest.value = sel;
  // The field is in the inspector.
  if (!inspectorOpen.peek()) void togglePane("inspector");
}

// Inserts the anchor around the passage, saves the text, then stores the comment.
export async function addComment(range: { from: number; to: number }, text: string): Promise<boolean> {
  const s = current.value;
  const v = editorView();
  if (!s || !v || text.trim() === "") return false;
  // The passage as the editor kept it since the comment was begun; gone when its words went or
  // another document is shown.
  const held = heldPassage(v.state);
  if (held === null) {
    showError(new Error(t("comments.passageLost")));
    return false;
  }
  if (held) range = held;
  const id = newCommentId();
  const ins = anchorInsertion(v.state.doc.toString(), range.from, range.to, id);
  if ("refused" in ins) {
    showError(new Error(t(ins.refused === "empty" ? "comments.selectFirst" : "comments.onMarker")));
    return false;
  }
  // Past the markers' own guard: these are the markers it guards.
  v.dispatch({ changes: ins.changes, effects: holdPassage(null), annotations: notTyped, filter: false });
  await s.queue.flush();
  // A conflict stops the save with the anchor in the writer's text, and the native side may have
  // merged it into the file already: the comment is stored, and orphaned if the writer keeps a
  // text without its passage. Any other failure leaves the file without the anchor.
  if (s.queue.dirty && s.queue.state.kind !== "conflict") {
    dropAnchor(s, id);
    showError(new Error(t("comments.notSaved")));
    return false;
  }
  const made = await attempt(() =>
    call("create_comment_cmd", {
      nodeUlid: s.ulid,
      commentId: id,
      quote: ins.quote,
      text: text.trim(),
      author: projectAuthor(),
      at: new Date().toISOString(),
    }),
  );
  if (!made) {
    dropAnchor(s, id);
    return false;
  }
  if (commentsFor.value === s.ulid) {
    listVersion += 1;
    comments.value = [...comments.value, made];
  }
  activeComment.value = id;
  refreshComments();
  return true;
}

// A comment that was not stored takes its markers out of the text again, and nothing else: the
// writer may have typed on meanwhile, or gone to another document.
function dropAnchor(s: Session, id: string): void {
  const v = editorView();
  if (v && current.peek() === s) {
    const changes = removeAnchor(v.state.doc.toString(), id);
    if (changes.length) v.dispatch({ changes, annotations: notTyped, filter: false });
    return;
  }
  const text = s.queue.body;
  const changes = removeAnchor(text, id);
  if (changes.length === 0) return;
  // From the end, so that the earlier positions still hold.
  let out = text;
  for (const c of [...changes].sort((x, y) => y.from - x.from)) out = out.slice(0, c.from) + out.slice(c.to);
  s.queue.edit(out);
}

export async function reply(id: string, text: string): Promise<boolean> {
  const ulid = commentsFor.value;
  if (!ulid || text.trim() === "") return false;
  const c = await attempt(() =>
    call("add_comment_reply_cmd", { nodeUlid: ulid, commentId: id, text: text.trim(), author: projectAuthor(), at: new Date().toISOString() }),
  );
  if (c && commentsFor.value === ulid) replaceOne(c);
  return !!c;
}

export async function resolve(id: string, resolved: boolean): Promise<void> {
  const ulid = commentsFor.value;
  if (!ulid) return;
  const c = await attempt(() => call("resolve_comment_cmd", { nodeUlid: ulid, commentId: id, resolved }));
  if (c && commentsFor.value === ulid) {
    replaceOne(c);
    refreshComments();
  }
}

// Deletes the comment (every comment of that id, as the store does) and its anchor's markers.
export async function remove(id: string): Promise<void> {
  const ulid = commentsFor.value;
  if (!ulid) return;
  const ok = await attempt(() => call("delete_comment_cmd", { nodeUlid: ulid, commentId: id }).then(() => true));
  if (!ok || commentsFor.value !== ulid) return;
  listVersion += 1;
  comments.value = comments.value.filter((c) => c.id !== id);
  if (activeComment.value === id) activeComment.value = null;
  const v = editorView();
  if (v && current.value?.ulid === ulid) {
    const changes = removeAnchor(v.state.doc.toString(), id);
    if (changes.length) v.dispatch({ changes, annotations: notTyped, filter: false });
  }
}

// Puts the caret at the comment's passage, found in the text: the editor draws only the lines in
// view, so a passage further on has nothing on screen to find.
export function reveal(id: string): void {
  activeComment.value = id;
  refreshComments();
  const v = editorView();
  const a = v && findAnchors(v.state.doc.toString()).find((x) => x.id === id);
  if (!v || !a) return;
  // Centred: at the view's edge the passage sat half under the status bar.
  v.dispatch({ selection: { anchor: a.openFrom }, effects: EditorView.scrollIntoView(a.openFrom, { y: "center" }) });
}

// For the life of the page: comments follow the document shown, highlights follow the store.
export function followComments(): void {
  setCommentHooks({
    resolved: (id) => comments.peek().find((c) => c.id === id)?.resolved ?? false,
    active: () => activeComment.peek(),
    pick: (id) => {
      activeComment.value = id;
      refreshComments();
    },
    changed: (text, markersTouched) => {
      const ulid = current.peek()?.ulid;
      if (!ulid) return;
      if (orphanTimer) clearTimeout(orphanTimer);
      // A document without comments is looked at only when its markers changed: an anchor may
      // have come with a text another program wrote.
      anchorsChanged ||= markersTouched;
      orphanTimer = setTimeout(() => {
        const look = comments.peek().length > 0 || anchorsChanged;
        anchorsChanged = false;
        if (commentsFor.peek() === ulid && look) void syncOrphans(ulid, text());
      }, 600);
    },
  });
  effect(() => {
    const ulid = current.value?.ulid ?? null;
    if (ulid === commentsFor.peek()) return;
    activeComment.value = null;
    if (ulid) void loadComments(ulid);
    else {
      commentsFor.value = null;
      comments.value = [];
    }
  });
}
