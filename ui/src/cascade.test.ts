// The page's sheets reach the bundle in import order: every view's own sheet first, style.css
// last (main.tsx imports it after the views). Two rules of equal weight on one element are
// settled by that order alone, so a view's `.stats-dialog { width }` loses to the base
// `.dialog { width }` without a sign. This finds each declaration that can never apply that
// way, for the elements the views' markup builds with more than one class.
import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const here = new URL(".", import.meta.url);
const read = (path: string) => readFileSync(new URL(path, here), "utf8");

interface Rule { sheet: string; order: number; classes: string[]; decls: Map<string, string> }

// Top-level rules whose selector is one compound of classes only (".dialog", ".dialog.narrow");
// at-rules are skipped whole.
function rules(sheet: string, css: string, start: number): Rule[] {
  const out: Rule[] = [];
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  let i = 0;
  let order = start;
  while (i < text.length) {
    const open = text.indexOf("{", i);
    if (open < 0) break;
    const prelude = text.slice(i, open).trim();
    let depth = 1;
    let j = open + 1;
    while (j < text.length && depth > 0) {
      if (text[j] === "{") depth++;
      else if (text[j] === "}") depth--;
      j++;
    }
    const body = text.slice(open + 1, j - 1);
    i = j;
    if (prelude.startsWith("@")) continue;
    const decls = new Map<string, string>();
    for (const d of body.split(";")) {
      const colon = d.indexOf(":");
      if (colon > 0) decls.set(d.slice(0, colon).trim(), d.slice(colon + 1).trim());
    }
    for (const sel of prelude.split(",").map((s) => s.trim())) {
      if (/^(\.[\w-]+)+$/.test(sel)) out.push({ sheet, order: order++, classes: sel.slice(1).split("."), decls });
    }
  }
  return out;
}

// The class sets the markup writes out in full (class="a b").
function markupClassSets(): string[][] {
  const files = ["main.tsx", ...readdirSync(new URL("views/", here)).filter((f) => f.endsWith(".tsx")).map((f) => `views/${f}`)];
  const sets: string[][] = [];
  for (const f of files) {
    for (const m of read(f).matchAll(/\bclass="([^"]+)"/g)) {
      const set = m[1]!.split(/\s+/).filter(Boolean);
      if (set.length > 1) sets.push(set);
    }
  }
  return sets;
}

function deadDeclarations(): string[] {
  const viewSheets = readdirSync(new URL("views/", here)).filter((f) => f.endsWith(".css"));
  const all: Rule[] = [];
  for (const s of viewSheets) all.push(...rules(`views/${s}`, read(`views/${s}`), 0));
  all.push(...rules("style.css", read("style.css"), 1_000_000));
  const dead: string[] = [];
  for (const set of markupClassSets()) {
    const on = all.filter((r) => r.classes.every((c) => set.includes(c)));
    for (const early of on) {
      for (const late of on) {
        const later = late.sheet === "style.css" ? late.order > early.order : false;
        if (!later || late.classes.length !== early.classes.length || late.classes.join(".") === early.classes.join(".")) continue;
        for (const [prop, value] of early.decls) {
          const over = late.decls.get(prop);
          if (over !== undefined && over !== value) {
            dead.push(`.${early.classes.join(".")} { ${prop} } (${early.sheet}) loses to .${late.classes.join(".")} (${late.sheet}) on class="${set.join(" ")}"`);
          }
        }
      }
    }
  }
  return [...new Set(dead)];
}

describe("the sheets' cascade", () => {
  it("lets no rule of a view or of the base sheet fall silent under an equal one read later", () => {
    expect(deadDeclarations()).toEqual([]);
  });
});
