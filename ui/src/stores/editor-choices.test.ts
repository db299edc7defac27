// The moments around a conflict choice, one at a time: the native side's answers are held until
// the test lets them go, and the editor view is a stand-in holding the text it shows, on which
// the writer's keystrokes land.
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { chooseInConflict, closeAll, conflict, current, documentChanged, openDocument, setAside, setViewSink } from "./editor";

function bridge() {
  const files = new Map<string, { body: string; hash: string }>();
  let n = 0;
  const put = (path: string, body: string) => {
    const hash = `h${++n}`;
    files.set(path, { body, hash });
    return hash;
  };
  // While `hold` is on, each answer waits in `held` until released.
  const gate = { hold: false, held: [] as (() => void)[], unreadable: false };
  const answer = <T,>(f: () => T): Promise<T> =>
    gate.hold ? new Promise((ok, no) => gate.held.push(() => { try { ok(f()); } catch (e) { no(e); } })) : new Promise((ok, no) => { try { ok(f()); } catch (e) { no(e); } });
  setBridge({
    invoke(name, args) {
      const a = args as { path?: string; args?: { path: string; body: string; expected_hash: string } };
      if (name === "read_document_cmd") {
        return answer(() => {
          if (gate.unreadable) throw { kind: "project_format", message: "missing closing front matter delimiter" };
          const f = files.get(a.path!)!;
          return {
            ulid: a.path, title: a.path, synopsis: null, language: null, label: null, status: null, notes: null,
            keywords: [], target: null, deadline: null, extra: {}, body: f.body, content_hash: f.hash,
          };
        });
      }
      if (name === "write_document_cmd") {
        const w = a.args!;
        return answer(() => {
          const f = files.get(w.path)!;
          if (w.expected_hash !== f.hash)
            throw { kind: "conflict", message: "Document was modified externally since last read", details: { expected: w.expected_hash, actual: f.hash } };
          return put(w.path, w.body);
        });
      }
      return Promise.resolve(null);
    },
    listen: () => () => undefined,
  });
  const release = () => {
    gate.hold = false;
    const h = gate.held;
    gate.held = [];
    h.forEach((f) => f());
  };
  return { files, put, gate, release };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

// The editor as the writer sees it: the store hands it each text it replaces.
let shown = "";
setViewSink((s) => (shown = s.queue.body));
function typeInEditor(words: string): void {
  shown += words;
  current.value!.queue.edit(shown);
}

afterEach(async () => {
  conflict.value = null;
  setBridge({ invoke: () => Promise.resolve("h9"), listen: () => () => undefined });
  await closeAll();
  setBridge(null);
});

describe("typing right after a conflict choice, its answer still on the way", () => {
  it.each([
    // The merge is shown at once: the typing lands on it and is saved with it.
    ["merge", "merged words typed", "merged words typed", "old words mine"],
    // The file's text is taken once read; what was typed on the writer's text meanwhile is kept.
    ["theirs", "their words", "their words", "old words mine typed"],
  ] as const)("%s keeps the typing", async (choice, editor, file, aside) => {
    const b = bridge();
    b.put("A.md", "old words");
    await openDocument("A.md", "A.md");
    const s = current.value!;
    shown = s.queue.body;
    typeInEditor(" mine");
    await documentChanged("A.md", b.put("A.md", "their words"));
    await settle();
    expect(conflict.value?.ulid).toBe("A.md");
    b.gate.hold = true;
    const chosen = chooseInConflict(choice, "merged words");
    await settle();
    typeInEditor(" typed");
    b.release();
    await chosen;
    await s.queue.flush();
    expect(shown).toBe(editor);
    expect(s.queue.body).toBe(editor);
    expect(b.files.get("A.md")!.body).toBe(file);
    expect(s.queue.state.kind).toBe("saved");
    expect(setAside.value.get("A.md")).toContain(aside);
  });
});

// Another program writes the file in two steps (emptied, then filled), and the writer's save lands
// between them: the conflict's own read of the file finds it empty, or cannot read it at all.
// The watcher then tells of the finished file while the save is stopped for the writer's choice.
describe("a file still being written outside when the save conflicts", () => {
  it.each([
    ["read empty", "C1.md", false, "their words"],
    ["unreadable", "C2.md", true, "their words"],
    ["finished with the writer's own text", "C3.md", false, "my words"],
  ] as const)("%s: the finished file is the one chosen against", async (_name, path, unreadable, finished) => {
    const b = bridge();
    b.put(path, "old words");
    await openDocument(path, path);
    const s = current.value!;
    shown = s.queue.body;
    s.queue.edit("my words");
    b.put(path, "");
    b.gate.unreadable = unreadable;
    await s.queue.flush(); // refused: the dialog's read of the file follows
    await settle();
    b.gate.unreadable = false;
    await documentChanged(path, b.put(path, finished));
    await settle();
    if (finished === "my words") {
      expect(conflict.value, "nothing left to choose").toBeNull();
    } else {
      expect(conflict.value?.texts).toMatchObject({ theirs: finished, theirsHash: b.files.get(path)!.hash });
      await chooseInConflict("mine");
      await settle();
    }
    expect(b.files.get(path)!.body).toBe("my words");
    expect(s.queue.state.kind).toBe("saved");
    expect(shown).toBe("my words");
  });
});
