// The command palette (Ctrl+K): every command on offer and every document of the binder, found
// by typing; arrows choose, Enter runs, Escape leaves.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { t } from "../i18n";
import { focusBack, useModalFocus } from "../lib/modal-focus";
import { rank } from "../lib/palette";
import { binder, selected } from "../stores/binder";
import { openDocument } from "../stores/editor";
import { commands, paletteOpen } from "../stores/palette";

interface Item {
  id: string;
  title: string;
  keys?: string;
  kind: "command" | "document";
  run: () => unknown;
}

function items(): Item[] {
  const out: Item[] = [];
  for (const c of commands.value) {
    if (c.id === "palette.open" || (c.when && !c.when())) continue;
    out.push({ id: c.id, title: c.title(), keys: c.keys, kind: "command", run: c.run });
  }
  for (const n of binder.value.nodes.values()) {
    if (n.kind !== "document") continue;
    out.push({
      id: `doc:${n.ulid}`,
      title: n.title,
      kind: "document",
      run: () => {
        selected.value = n.ulid;
        return openDocument(n.ulid, n.disk_path);
      },
    });
  }
  return out;
}

export function Palette() {
  if (!paletteOpen.value) return null;
  return <PaletteBox />;
}

function PaletteBox() {
  const query = useSignal("");
  const index = useSignal(0);
  const input = useRef<HTMLInputElement>(null);
  const back = useRef<Element | null>(document.activeElement);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, true);
  const giveBack = () => {
    if (back.current instanceof HTMLElement && back.current.isConnected) focusBack(back.current);
  };
  useEffect(() => {
    input.current?.focus();
    return giveBack;
  }, []);
  const found = rank(query.value, items(), 40);
  const at = Math.min(index.value, Math.max(0, found.length - 1));
  useEffect(() => document.getElementById(`palette-${at}`)?.scrollIntoView({ block: "nearest" }), [at]);
  const close = () => (paletteOpen.value = false);
  const run = (item: Item | undefined) => {
    if (!item) return;
    // The focus goes back first, so that a dialog the command opens returns it there too.
    giveBack();
    close();
    void item.run();
  };
  return (
    <div class="backdrop palette-backdrop" onClick={close}>
      <div class="palette" role="dialog" aria-modal="true" aria-label={t("cmd.palette")} id="palette" onClick={(e) => e.stopPropagation()} ref={box}>
        <input
          ref={input}
          id="palette-input"
          role="combobox"
          aria-expanded="true"
          aria-controls="palette-list"
          aria-activedescendant={found[at] ? `palette-${at}` : undefined}
          placeholder={t("cmd.placeholder")}
          value={query.value}
          onInput={(e) => {
            query.value = e.currentTarget.value;
            index.value = 0;
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") index.value = Math.min(found.length - 1, at + 1);
            else if (e.key === "ArrowUp") index.value = Math.max(0, at - 1);
            else if (e.key === "Enter") run(found[at]);
            else if (e.key === "Escape") close();
            else return;
            e.preventDefault();
            e.stopPropagation();
          }}
        />
        <ul role="listbox" id="palette-list">
          {found.length === 0 && <li class="empty">{t("cmd.nothing")}</li>}
          {found.map((item, i) => (
            <li
              key={item.id}
              id={`palette-${i}`}
              role="option"
              data-id={item.id}
              aria-selected={i === at}
              class={i === at ? "active" : ""}
              onMouseMove={() => (index.value = i)}
              onClick={() => run(item)}
            >
              <span class="palette-kind" aria-hidden="true">{item.kind === "document" ? "¶" : "›"}</span>
              <span class="palette-title">{item.title}</span>
              {item.keys && <kbd>{item.keys}</kbd>}
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
