// The comments of the open document in the inspector: add one on the editor's selection, the
// threads with replies, resolve and delete; comments whose passage is gone are shown apart.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import type { Comment } from "../commands";
import { formatDate, t } from "../i18n";
import { useFocusBack } from "../lib/modal-focus";
import * as c from "../stores/comments";
import { current } from "../stores/editor";
import "./comments.css";

// Ctrl+Shift+M, as the menu's Add Comment.
export function commentShortcut(e: KeyboardEvent): boolean {
  if (!(e.ctrlKey || e.metaKey) || !e.shiftKey || e.altKey || e.key.toLowerCase() !== "m") return false;
  e.preventDefault();
  c.startComment();
  return true;
}

export function Comments() {
  const showResolved = useSignal(false);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => void commentShortcut(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  if (!current.value) return null;
  const all = c.comments.value;
  const anchored = all.filter((x) => !x.orphaned);
  const open = anchored.filter((x) => !x.resolved);
  const resolved = anchored.filter((x) => x.resolved);
  const orphans = all.filter((x) => x.orphaned);
  return (
    <section class="comments" id="comments" aria-labelledby="comments-title">
      <div class="comments-head">
        <h3 id="comments-title">{t("comments.title")} <span class="muted">{open.length > 0 ? open.length : ""}</span></h3>
        <button id="add-comment" onClick={() => c.startComment()} title={t("comments.addShortcut")}>+ {t("comments.add")}</button>
      </div>
      {c.composeRequest.value && <Compose />}
      {c.commentsError.value && <p class="inline-error" role="alert">{c.commentsError.value}</p>}
      {all.length === 0 && !c.composeRequest.value && <p class="empty">{t("comments.empty")}</p>}
      <ul class="threads">
        {open.map((x, i) => <Thread key={`${x.id}-${i}`} comment={x} />)}
      </ul>
      {resolved.length > 0 && (
        <>
          <button class="quiet more" aria-expanded={showResolved.value} onClick={() => (showResolved.value = !showResolved.value)}>
            {showResolved.value ? "▾" : "▸"} {t("comments.resolvedCount", { n: resolved.length })}
          </button>
          {showResolved.value && <ul class="threads resolved">{resolved.map((x, i) => <Thread key={`${x.id}-${i}`} comment={x} />)}</ul>}
        </>
      )}
      {orphans.length > 0 && (
        <div class="orphans" id="orphaned-comments">
          <h4>{t("comments.orphaned")}</h4>
          <p class="muted small">{t("comments.orphanedExplain")}</p>
          <ul class="threads">{orphans.map((x, i) => <Thread key={`${x.id}-${i}`} comment={x} />)}</ul>
        </div>
      )}
    </section>
  );
}

function Compose() {
  const text = useSignal("");
  const busy = useSignal(false);
  const ref = useRef<HTMLTextAreaElement>(null);
  const form = useRef<HTMLFormElement>(null);
  // Saved or left, the focus goes back to where the comment was begun: the text, its passage
  // still selected.
  useFocusBack(form, true);
  useEffect(() => ref.current?.focus(), [c.composeRequest.value]);
  const range = c.composeRequest.value!;
  const submit = async () => {
    if (busy.value || text.value.trim() === "") return;
    busy.value = true;
    const ok = await c.addComment(range, text.value);
    busy.value = false;
    if (ok) c.composeRequest.value = null;
  };
  return (
    <form class="compose" ref={form} onSubmit={(e) => (e.preventDefault(), void submit())}>
      <textarea
        ref={ref}
        id="comment-text"
        value={text.value}
        placeholder={t("comments.placeholder")}
        aria-label={t("comments.add")}
        onInput={(e) => (text.value = e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) (e.preventDefault(), void submit());
          if (e.key === "Escape") c.composeRequest.value = null;
        }}
      />
      <div class="row">
        <button type="submit" id="comment-save" disabled={busy.value || text.value.trim() === ""}>{t("comments.save")}</button>
        <button type="button" class="quiet" onClick={() => (c.composeRequest.value = null)}>{t("comments.cancel")}</button>
      </div>
    </form>
  );
}

function Thread({ comment }: { comment: Comment }) {
  const replying = useSignal(false);
  const text = useSignal("");
  const active = c.activeComment.value === comment.id;
  const [first, ...replies] = comment.thread;
  const send = async () => {
    if (await c.reply(comment.id, text.value)) {
      text.value = "";
      replying.value = false;
    }
  };
  return (
    <li
      class={`thread ${active ? "active" : ""} ${comment.resolved ? "is-resolved" : ""}`}
      data-comment={comment.id}
      onClick={() => !comment.orphaned && c.reveal(comment.id)}
    >
      {comment.orphaned ? (
        <blockquote class="quote">{comment.quote}</blockquote>
      ) : (
        // The way to the passage from the keyboard too: the thread itself takes no focus.
        <button
          type="button"
          class="quote"
          title={t("comments.goTo")}
          onClick={(e) => (e.stopPropagation(), c.reveal(comment.id))}
        >
          {comment.quote}
        </button>
      )}
      {first && <Entry entry={first} />}
      {replies.map((r, i) => <Entry key={i} entry={r} reply />)}
      {replying.value ? (
        <form class="reply" onSubmit={(e) => (e.preventDefault(), void send())} onClick={(e) => e.stopPropagation()}>
          <textarea
            class="reply-text"
            value={text.value}
            aria-label={t("comments.reply")}
            placeholder={t("comments.replyPlaceholder")}
            ref={(el) => el?.focus()}
            onInput={(e) => (text.value = e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) (e.preventDefault(), void send());
              if (e.key === "Escape") replying.value = false;
            }}
          />
          <div class="row">
            <button type="submit" class="reply-send" disabled={text.value.trim() === ""}>{t("comments.send")}</button>
            <button type="button" class="quiet" onClick={() => (replying.value = false)}>{t("comments.cancel")}</button>
          </div>
        </form>
      ) : (
        <div class="thread-actions" onClick={(e) => e.stopPropagation()}>
          <button class="quiet reply-open" onClick={() => (replying.value = true)}>{t("comments.reply")}</button>
          <button class="quiet resolve" onClick={() => void c.resolve(comment.id, !comment.resolved)}>
            {comment.resolved ? t("comments.reopen") : t("comments.resolve")}
          </button>
          <button
            class="quiet danger delete"
            onClick={() => {
              if (window.confirm(t("comments.confirmDelete"))) void c.remove(comment.id);
            }}
          >
            {t("comments.delete")}
          </button>
        </div>
      )}
    </li>
  );
}

function Entry({ entry, reply }: { entry: Comment["thread"][number]; reply?: boolean }) {
  return (
    <div class={`entry ${reply ? "is-reply" : ""}`}>
      <div class="entry-head">
        <span class="author">{entry.author}</span>
        <time dateTime={entry.at}>{formatDate(entry.at)}</time>
      </div>
      <p class="entry-text">{entry.text}</p>
    </div>
  );
}
