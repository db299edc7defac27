// Long trees draw only the rows in view, and a few either side: the rows have one fixed height
// and stand absolutely in a tree as tall as all of them, inside a box that scrolls.
import { useSignal } from "@preact/signals";
import { useCallback, useEffect, useRef } from "preact/hooks";

const AROUND = 5; // rows drawn beyond each edge, so that a quick scroll shows no gap

// The rows [first, last) to draw for a box scrolled to `scrollTop` and `height` tall.
export function rowWindow(count: number, scrollTop: number, height: number, row: number): { first: number; last: number } {
  const first = Math.min(count, Math.max(0, Math.floor(scrollTop / row) - AROUND));
  const last = Math.min(count, Math.ceil((scrollTop + height) / row) + AROUND);
  return { first, last: Math.max(first, last) };
}

// The scroll that shows row `i` whole, by the nearer edge; the same scroll when it already is.
export function scrollToShow(scrollTop: number, height: number, i: number, row: number): number {
  if (i * row < scrollTop) return i * row;
  if ((i + 1) * row > scrollTop + height) return Math.max(0, (i + 1) * row - height);
  return scrollTop;
}

export interface RowWindow {
  // For the box that scrolls: its ref and its scroll handler.
  ref: (el: HTMLDivElement | null) => void;
  onScroll: (e: Event) => void;
  first: number;
  last: number;
  // Scrolls row `i` into view at once (the rows follow on the next render); its box, if shown.
  show: (i: number) => HTMLDivElement | null;
}

// The window over `count` rows of `row` px for a box that may come and go (a folded panel).
export function useRowWindow(count: number, row: number): RowWindow {
  const scroll = useSignal(0);
  const height = useSignal(600);
  const box = useRef<HTMLDivElement | null>(null);
  const watch = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    watch.current?.disconnect();
    watch.current = null;
    box.current = el;
    if (!el) return;
    scroll.value = el.scrollTop;
    const ro = new ResizeObserver(() => (height.value = el.clientHeight));
    ro.observe(el);
    watch.current = ro;
  }, []);
  useEffect(() => () => watch.current?.disconnect(), []);
  const show = (i: number) => {
    const el = box.current;
    if (el && i >= 0) el.scrollTop = scrollToShow(el.scrollTop, el.clientHeight, i, row);
    if (el) scroll.value = el.scrollTop;
    return el;
  };
  return {
    ref,
    onScroll: (e) => (scroll.value = (e.currentTarget as HTMLElement).scrollTop),
    ...rowWindow(count, scroll.value, height.value, row),
    show,
  };
}
