// Editor sessions: one save queue per open document, the document shown, its conflict.
import { signal } from "@preact/signals";
import type { DocumentMeta, DocumentReply } from "../commands";
import { call, callWithText } from "../ipc";
import { type ConflictChoice, type ConflictTexts, mergeMeta, needsDialog, resolveConflict } from "../lib/conflict";
import { SaveQueue, wellFormed, type ConflictInfo, type TextLike } from "../lib/save-queue";
import type { PatchText } from "../lib/text-patch";
import { t } from "../i18n";
import { attempt, showError } from "./errors";

export interface Session {
  ulid: string;
  path: string;
  queue: SaveQueue;
  startWords: number;
  // While another window changes the document's path, its saves wait here (see holdSaves).
  hold?: Promise<void>;
}

export interface OpenConflict {
  ulid: string;
  texts: ConflictTexts;
  theirsMeta: DocumentMeta; // the file's metadata as read after the conflict
}

export const current = signal<Session | null>(null);
// Bumped whenever a session's state or text changes outside the editor view.
export const tick = signal(0);
// Bumped when the editor view must take the store's text (a reload, a conflict choice).
export const replaced = signal(0);
// Bumped a moment after the writer stops typing, and whenever the store replaces the text: the
// counts read the text then, so no keystroke waits for a count (or a copy) of a long text.
export const paused = signal(0);
export const conflict = signal<OpenConflict | null>(null);
export const loading = signal(false);
// Texts set aside by conflict choices, by document, the latest first: never thrown away while
// the page lives.
export const setAside = signal<Map<string, string[]>>(new Map());

const sessions = new Map<string, Session>();

// The editor view's way to take a new text in the same turn as the store does, so that no
// keystroke can land on the old text in between.
let viewSink: ((s: Session) => void) | null = null;
export function setViewSink(sink: ((s: Session) => void) | null): void {
  viewSink = sink;
}

const PAUSE_MS = 150;
let pauseTimer: ReturnType<typeof setTimeout> | null = null;

// The editor's text changed under the writer's hands: the counts follow at the next pause.
export function typed(): void {
  if (pauseTimer !== null) clearTimeout(pauseTimer);
  pauseTimer = setTimeout(() => {
    pauseTimer = null;
    paused.value += 1;
  }, PAUSE_MS);
}

function showText(s: Session): void {
  paused.value += 1;
  if (current.value !== s) return;
  if (viewSink) viewSink(s);
  else replaced.value += 1;
}

export function metaOf(d: DocumentReply): DocumentMeta {
  return {
    id: d.ulid,
    title: d.title,
    synopsis: d.synopsis,
    language: d.language,
    label: d.label,
    status: d.status,
    notes: d.notes,
    keywords: d.keywords ?? [],
    target: d.target,
    deadline: d.deadline,
    extra: d.extra ?? {},
  };
}

// The last text counted and its words: the status bar and the word target count the same text.
let counted: { text: string; words: number } = { text: "", words: 0 };

function wordsOf(text: string): { words: number; open: boolean } {
  const stripped = text.replace(/<!--[\s\S]*?-->/g, " ");
  const m = stripped.match(/[\p{L}\p{N}][\p{L}\p{N}'’-]*/gu);
  // A "<!--" left is closed, if at all, in a later part of the text.
  return { words: m ? m.length : 0, open: stripped.includes("<!--") };
}

// The editor's document is a tree of parts holding whole lines, the parts an edit left alone
// shared with the text before it: each part is counted once, so a count after typing in a long
// text reads only the part typed in. Words never span a line break; a comment marker left open
// across two parts has the text counted whole.
interface TextTree {
  readonly children: readonly TextTree[] | null;
  toString(): string;
}

interface Counts {
  words: number;
  chars: number;
  open: boolean;
}

const partCounts = new WeakMap<TextTree, Counts>();

function isTree(text: TextLike): text is TextLike & TextTree {
  return typeof text === "object" && text !== null && "children" in text;
}

function countsOf(part: TextTree): Counts {
  let c = partCounts.get(part);
  if (c) return c;
  if (part.children) {
    // The parts are joined by line breaks, one character each.
    c = { words: 0, chars: part.children.length - 1, open: false };
    for (const child of part.children) {
      const k = countsOf(child);
      c.words += k.words;
      c.chars += k.chars;
      c.open ||= k.open;
    }
  } else {
    const text = part.toString();
    c = { ...wordsOf(text), chars: countChars(text) };
  }
  partCounts.set(part, c);
  return c;
}

export function countWords(given: TextLike): number {
  if (isTree(given)) {
    const c = countsOf(given);
    if (!c.open) return c.words;
  }
  const text = given.toString();
  if (text === counted.text) return counted.words;
  counted = { text, words: wordsOf(text).words };
  return counted.words;
}

// Characters as the writer counts them: code points, a surrogate pair being one. The markers the
// editor hides (comment anchors, links, alignment) count for nothing, as in the statistics; a
// marker left open across two parts has the text counted whole.
export function countChars(given: TextLike): number {
  if (typeof given !== "string") {
    if (isTree(given)) {
      const c = countsOf(given);
      if (!c.open) return c.chars;
    }
    return countChars(given.toString());
  }
  const text = given.replace(/<!--[\s\S]*?-->/g, "");
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xdc00 && c <= 0xdfff && i > 0) {
      const p = text.charCodeAt(i - 1);
      if (p >= 0xd800 && p <= 0xdbff) n--;
    }
  }
  return n;
}

// After the next frame; a hidden window paints none, hence the time limit.
function afterPaint(fn: () => void): void {
  if (typeof requestAnimationFrame !== "function") return fn();
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    fn();
  };
  // A message, not a timer: it runs after the tasks the frame queued, in their order.
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      run();
    };
    channel.port2.postMessage(null);
  });
  setTimeout(run, 100);
}

function makeQueue(s: () => Session, d: DocumentReply): SaveQueue {
  return new SaveQueue(
    d.body,
    metaOf(d),
    d.content_hash,
    {
      write: async (body, meta, expected_hash) => {
        await s().hold;
        const args = { args: { path: s().path, meta, body: "", expected_hash } };
        return callWithText("write_document_cmd", args, ["args", "body"], d.ulid, body as PatchText, wellFormed);
      },
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      afterPaint,
    },
    () => (tick.value += 1),
    (q, c) => void onConflict(q, c),
  );
}

// The read's share of a document's showing, beside the editor's ("show: …", see Editor).
async function readDocument(path: string): Promise<DocumentReply | undefined> {
  const start = performance.now();
  try {
    return await attempt(() => call("read_document_cmd", { path }));
  } finally {
    performance.measure("show: reading", { start });
  }
}

export async function openDocument(ulid: string, path: string): Promise<void> {
  const prev = current.value;
  if (prev?.ulid === ulid) return;
  // Another file: its read need not wait for the save of the document left.
  const reading = sessions.has(ulid) ? null : readDocument(path);
  if (prev) {
    await prev.queue.flush();
    // Its session stays and retries; the status bar moves on to the next document.
    const st = prev.queue.state;
    if (st.kind === "failed") showError(new Error(t("saving.leftUnsaved", { title: prev.queue.meta.title, message: st.message })));
  }
  const existing = sessions.get(ulid);
  if (existing) {
    existing.path = path;
    current.value = existing;
    replaced.value += 1;
    return;
  }
  loading.value = true;
  const d = await (reading ?? readDocument(path));
  loading.value = false;
  if (!d) return;
  const session: Session = { ulid, path, queue: makeQueue(() => session, d), startWords: countWords(d.body) };
  sessions.set(ulid, session);
  current.value = session;
  replaced.value += 1;
}

// Saves and drops a document's session. Answers false when its text could not be saved (the
// session then stays, with the writer's text).
export async function closeDocument(ulid: string): Promise<boolean> {
  const s = sessions.get(ulid);
  if (!s) return true;
  await s.queue.flush();
  if (s.queue.dirty) return false;
  s.queue.dispose();
  sessions.delete(ulid);
  if (current.value?.ulid === ulid) current.value = null;
  return true;
}

// Before a node's file or folder changes its path (rename, move, trash): the sessions of the
// node and of every document under it are saved and dropped, so that no save or read goes to a
// path that is about to go. Answers the one that was shown (to open again at its new path), or
// false when a text could not be saved: then nothing may move.
export async function closeForPathChange(ulids: string[]): Promise<{ shown: string | null } | false> {
  const shown = current.value && ulids.includes(current.value.ulid) ? current.value.ulid : null;
  const shownPath = current.value?.path ?? "";
  for (const u of ulids) {
    if (!(await closeDocument(u))) {
      showError(new Error(t("status.unsavedKept")));
      // Nothing moves: the document shown, if already closed, comes back where it is.
      if (shown && !sessions.has(shown)) void openDocument(shown, shownPath);
      return false;
    }
  }
  // The popups showing one of them save too, and hold their saves until the path is known.
  if (pathChangeHook && !(await pathChangeHook(ulids))) {
    if (shown) void openDocument(shown, shownPath);
    return false;
  }
  return { shown };
}

let pathChangeHook: ((ulids: string[]) => Promise<boolean>) | null = null;
export function setPathChangeHook(hook: ((ulids: string[]) => Promise<boolean>) | null): void {
  pathChangeHook = hook;
}

// Popup page: its document's path is about to change in the main window. The session's saves
// wait until `release` gives the path the document then has.
export function holdSaves(s: Session): (path: string) => void {
  let release = () => undefined as void;
  s.hold = new Promise<void>((r) => (release = r));
  return (path) => {
    s.path = path;
    s.hold = undefined;
    release();
  };
}

// A document's file renamed or moved by another program (the watcher's binder-node-added for a
// node already known): its session's reads and saves go to the new path from now on, typing
// not yet saved included, so that no save brings the old name back.
export function documentMoved(ulid: string, path: string): void {
  const s = sessions.get(ulid);
  if (!s || s.path === path) return;
  s.path = path;
  tick.value += 1;
}

// Saves every open document; false when one could not be saved (its text stays in the editor).
export async function closeAll(): Promise<boolean> {
  let ok = true;
  for (const ulid of [...sessions.keys()]) ok = (await closeDocument(ulid)) && ok;
  if (!ok) showError(new Error(t("status.unsavedKept")));
  return ok;
}


export function editMeta(patch: Partial<DocumentMeta>): void {
  const s = current.value;
  if (!s) return;
  s.queue.editMeta({ ...s.queue.meta, ...patch });
  tick.value += 1;
}

// document-changed: our own save's echo is ignored; an outside change reloads a clean document
// and sends an unsaved one through the conflict road, where nothing is lost.
export async function documentChanged(ulid: string, newHash: string): Promise<void> {
  const s = sessions.get(ulid);
  if (!s) return;
  if (s.queue.saving) await s.queue.flush();
  if (!s.queue.isOutsideChange(newHash)) return;
  if (s.queue.state.kind === "conflict") {
    // Stopped for the writer's choice: it is made against the file as it is now, so a file
    // changed again (or not readable before) is read again.
    if (openConflict(ulid)?.texts.theirsHash !== newHash) await conflictWithFile(s, null);
    return;
  }
  if (s.queue.dirty) {
    await s.queue.flush(); // refused with a conflict: the dialog follows
    return;
  }
  const d = await attempt(() => call("read_document_cmd", { path: s.path }));
  if (!d || s.queue.dirty || s.queue.saving) return;
  // The watcher announces the hash it read some time after it heard of the change: one read
  // before our save landed names the file as it was then. A file that holds what we last wrote
  // or read has nothing to give, and its form of our text (a final line break) must not
  // replace the writer's.
  if (d.content_hash === s.queue.hash) return;
  s.queue.adopt(d.body, metaOf(d), d.content_hash);
  showText(s);
}

async function onConflict(q: SaveQueue, c: ConflictInfo): Promise<void> {
  const s = [...sessions.values()].find((x) => x.queue === q);
  if (!s) return;
  const merged = typeof c.failure.details?.mergedBody === "string" ? c.failure.details.mergedBody : null;
  await conflictWithFile(s, merged);
}

// The file read for a conflict: the dialog, or nothing to ask. Unread, the queue stays stopped
// and the file is read again at its next change.
async function conflictWithFile(s: Session, merged: string | null): Promise<void> {
  const q = s.queue;
  let file: DocumentReply;
  try {
    file = await call("read_document_cmd", { path: s.path });
  } catch (e) {
    showError(e);
    return;
  }
  if (q.state.kind !== "conflict") return; // chosen meanwhile
  // Read again for the change that caused the conflict: the reply's merge still holds.
  const known = openConflict(s.ulid);
  if (merged === null && known?.texts.theirsHash === file.content_hash) merged = known.texts.merged;
  const texts: ConflictTexts = { mine: q.body, theirs: file.body, theirsHash: file.content_hash, merged };
  const meta = merged === null && !needsDialog(texts) ? mergeMeta(JSON.parse(q.savedMeta) as DocumentMeta, q.meta, metaOf(file)) : null;
  if (meta !== null) {
    // A clean merge already written, or the file holds the writer's text: take the file, with
    // the metadata the writer changed meanwhile laid over the file's (and saved at once).
    dropConflict(s.ulid);
    q.adopt(file.body, metaOf(file), file.content_hash);
    q.editMeta(meta);
    if (q.dirty) void q.flush();
    showText(s);
    return;
  }
  showConflict({ ulid: s.ulid, texts, theirsMeta: metaOf(file) });
}

// The dialog shows one conflict at a time; another document's waits for its turn, so that no
// document is left in conflict without a dialog to choose in.
let waitingConflicts: OpenConflict[] = [];

function showConflict(c: OpenConflict): void {
  const shown = conflict.value;
  if (shown === null || shown.ulid === c.ulid) conflict.value = c;
  else waitingConflicts = [...waitingConflicts.filter((w) => w.ulid !== c.ulid), c];
}

function nextConflict(): void {
  conflict.value = waitingConflicts.shift() ?? null;
}

function openConflict(ulid: string): OpenConflict | undefined {
  return conflict.value?.ulid === ulid ? conflict.value : waitingConflicts.find((w) => w.ulid === ulid);
}

function dropConflict(ulid: string): void {
  waitingConflicts = waitingConflicts.filter((w) => w.ulid !== ulid);
  if (conflict.value?.ulid === ulid) nextConflict();
}

// Texts put aside for the writer to take back, the latest first.
function keepAside(ulid: string, texts: string[]): void {
  if (!texts.length) return;
  const kept = setAside.value.get(ulid) ?? [];
  setAside.value = new Map(setAside.value).set(ulid, [...new Set([...texts, ...kept])]);
}

export async function chooseInConflict(choice: ConflictChoice, edited?: string): Promise<void> {
  const c = conflict.value;
  if (!c) return;
  const s = sessions.get(c.ulid);
  if (!s) return nextConflict();
  // The writer's text as it stands now, typing after the dialog opened included.
  const r = resolveConflict({ ...c.texts, mine: s.queue.body }, choice, edited);
  // A merge writes neither text: the file's is kept too.
  const aside = [r.discarded, choice === "merge" ? c.texts.theirs : null].filter((x): x is string => x !== null && x !== r.body);
  keepAside(c.ulid, aside);
  nextConflict();
  // The choice is between texts: the metadata keeps each side's changed fields (a field both
  // changed follows the text chosen).
  const base = JSON.parse(s.queue.savedMeta) as DocumentMeta;
  if (r.write) {
    s.queue.meta = mergeMeta(base, s.queue.meta, c.theirsMeta, "mine");
    const saved = s.queue.resolve(r.body, c.texts.theirsHash);
    // The editor shows the chosen text before its save answers: typing meanwhile goes on it.
    showText(s);
    await saved;
  } else {
    const file = await call("read_document_cmd", { path: s.path }).catch((e: unknown) => {
      showError(e);
      return null;
    });
    // Unread, the file's text cannot be taken: the queue stays stopped, so the writer chooses again.
    if (!file) showConflict(c);
    else {
      // Typed while the file was read, on the writer's text still shown: kept with it.
      const typed = s.queue.body;
      if (typed !== r.body && typed !== r.discarded) keepAside(c.ulid, [typed]);
      const meta = mergeMeta(base, s.queue.meta, metaOf(file), "theirs");
      s.queue.adopt(file.body, metaOf(file), file.content_hash);
      s.queue.editMeta(meta);
      if (s.queue.dirty) await s.queue.flush();
    }
  }
  showText(s);
}

export function restoreSetAside(ulid: string): void {
  const [text, ...rest] = setAside.value.get(ulid) ?? [];
  const s = sessions.get(ulid);
  if (text === undefined || !s) return;
  // The text it replaces goes to the end: restoring again brings each kept text in turn.
  const mine = s.queue.body;
  setAside.value = new Map(setAside.value).set(ulid, [...rest.filter((x) => x !== mine), mine]);
  s.queue.edit(text);
  tick.value += 1;
  showText(s);
}

// Saves everything when the window is about to go.
export function flushAll(): Promise<unknown> {
  return Promise.all([...sessions.values()].map((s) => s.queue.flush()));
}

// Saves every open document; answers null when all are saved, else why one is not.
export async function saveAll(): Promise<string | null> {
  await flushAll();
  for (const s of sessions.values()) {
    const st = s.queue.state;
    if (st.kind === "conflict") return t("status.conflict");
    if (st.kind === "failed") return t("status.failed", { message: st.message });
    if (s.queue.dirty) return t("status.dirty");
  }
  return null;
}
