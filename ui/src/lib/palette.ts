// The command palette's matching: every word of the query must start a word of the entry's
// title, or failing that stand inside it; entries whose words start with the query's come
// first, then shorter titles. Pure.
export interface Entry {
  id: string;
  title: string;
}

function fold(s: string): string {
  return s.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

// A score for `title` against `query` (higher is better), or null when it does not match.
export function score(query: string, title: string): number | null {
  const words = fold(query).split(/\s+/).filter(Boolean);
  if (words.length === 0) return 0;
  const t = fold(title);
  const starts = t.split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  let total = 0;
  for (const w of words) {
    if (starts.some((s) => s.startsWith(w))) total += 2;
    else if (t.includes(w)) total += 1;
    else return null;
  }
  return total * 1000 - title.length;
}

export function rank<E extends Entry>(query: string, entries: readonly E[], limit = 50): E[] {
  const scored: [number, number, E][] = [];
  entries.forEach((e, i) => {
    const s = score(query, e.title);
    if (s !== null) scored.push([s, i, e]);
  });
  scored.sort((a, b) => b[0] - a[0] || a[1] - b[1]);
  return scored.slice(0, limit).map((x) => x[2]);
}
