import { describe, expect, it } from "vitest";
import { findAll, LatestRequest, matchInBody, snippetParts } from "./latest-request";

// Requests released by hand, in any order; timers fired by hand.
function harness() {
  const pending: { q: string; release: (answer?: string, fail?: boolean) => void }[] = [];
  const applied: string[] = [];
  const failed: string[] = [];
  let timer: (() => void) | null = null;
  const clock = { ms: 1000 };
  const r = new LatestRequest<string, string>({
    now: () => clock.ms,
    run: (q) => new Promise((ok, no) => pending.push({ q, release: (a = `hits of ${q}`, f = false) => (f ? no(new Error(a)) : ok(a)) })),
    apply: (a) => applied.push(a),
    fail: (e) => failed.push((e as Error).message),
    setTimer: (fn) => (timer = fn),
    clearTimer: () => (timer = null),
  });
  const fire = () => {
    const t = timer;
    timer = null;
    t?.();
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { r, pending, applied, failed, fire, settle, clock };
}

describe("search requests as the writer types", () => {
  it("sends the first keystroke at once and a quick burst after it as one request", () => {
    const h = harness();
    h.r.request("m");
    h.clock.ms += 30;
    h.r.request("mo");
    h.clock.ms += 30;
    h.r.request("moo");
    expect(h.pending.map((p) => p.q)).toEqual(["m"]);
    h.clock.ms += 120;
    h.fire();
    expect(h.pending.map((p) => p.q)).toEqual(["m", "moo"]);
    // After a pause the next keystroke goes at once again.
    h.clock.ms += 500;
    h.r.request("moon");
    expect(h.pending.map((p) => p.q)).toEqual(["m", "moo", "moon"]);
  });

  it("an older reply arriving after a newer one never overwrites it", async () => {
    const h = harness();
    h.r.request("moo", true);
    h.r.request("moon", true);
    h.pending[1]!.release();
    await h.settle();
    h.pending[0]!.release();
    await h.settle();
    expect(h.applied).toEqual(["hits of moon"]);
  });

  it("an older failure is dropped too; the newest one is shown", async () => {
    const h = harness();
    h.r.request("a", true);
    h.r.request("b", true);
    h.pending[0]!.release("old failure", true);
    h.pending[1]!.release("Database error: x", true);
    await h.settle();
    expect(h.failed).toEqual(["Database error: x"]);
  });

  it("cancel drops what is waiting and what is in flight", async () => {
    const h = harness();
    h.r.request("x", true);
    h.clock.ms += 10;
    h.r.request("y");
    h.r.cancel();
    h.fire();
    h.pending[0]!.release();
    await h.settle();
    expect(h.pending).toHaveLength(1);
    expect(h.applied).toEqual([]);
  });
});

describe("a hit's match in its document", () => {
  const body = "Ending is near. The end came; endless nights.\n";
  it.each([
    ["the snippet's first mark, as a whole word", "The <b>end</b> came", "end", "end"],
    ["an escaped mark", "<b>Tom &amp; Jerry</b>", "x", null],
    ["a prefix query when the snippet marks nothing", "", "endl*", "endless"],
    ["the query word when the snippet has no marks", "", "NEAR", "near"],
  ])("%s", (_n, snippet, query, want) => {
    const at = matchInBody(body, snippet, query);
    expect(at ? body.slice(at.from, at.to).toLowerCase() : null).toBe(want);
  });
  it("finds a word with accents and regex characters literally", () => {
    const b = "¿Qué pasó? (a+b) dijo Ángel.";
    const at = matchInBody(b, "dijo <b>Ángel</b>", "angel")!;
    expect(b.slice(at.from, at.to)).toBe("Ángel");
    const p = matchInBody(b, "", "(a+b)")!;
    expect(b.slice(p.from, p.to)).toBe("(a+b)");
  });
});

describe("snippets", () => {
  it("turns only the marks into marks and unescapes the rest as text", () => {
    expect(snippetParts("a &lt;b&gt; <b>moon</b> &amp; &#39;x&quot;")).toEqual([
      { text: "a <b> ", mark: false },
      { text: "moon", mark: true },
      { text: " & 'x\"", mark: false },
    ]);
  });
  it("leaves out the comment anchors and alignment marks, also when the excerpt cuts one", () => {
    const text = (sn: string) => snippetParts(sn).map((p) => p.text).join("");
    expect(text("The <b>keeper</b> &lt;!--c:01AB--&gt;lit the lamp&lt;!--/c:01AB--&gt; at dusk")).toBe("The keeper lit the lamp at dusk");
    expect(text("…c:01AB--&gt;lit the <b>lamp</b>&lt;!--/c:0…")).toBe("…lit the lamp…");
    expect(text("a &lt;!--align:center--&gt;b &lt;!-- a note --&gt;")).toBe("a b <!-- a note -->");
    expect(text("<b>x</b>--&gt; y")).toBe("x--> y");
  });
  it("a script in the text stays text", () => {
    const parts = snippetParts("&lt;script&gt;alert(1)&lt;/script&gt; <b>x</b>");
    expect(parts[0]).toEqual({ text: "<script>alert(1)</script> ", mark: false });
  });
});

describe("find in the document", () => {
  it.each([
    ["every occurrence, any case", "Moon moon MOON", "moon", [[0, 4], [5, 9], [10, 14]]],
    ["none", "abc", "x", []],
    ["nothing for an empty needle", "abc", "", []],
    ["a text whose lower case changes length", "İstanbul istanbul", "istanbul", [[9, 17]]],
  ])("%s", (_n, body, needle, want) => {
    expect(findAll(body, needle).map((m) => [m.from, m.to])).toEqual(want);
  });
});
