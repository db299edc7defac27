// The writing settings of the project: font, size, paragraph style, and the writing modes
// (focus, typewriter scrolling, distraction-free width). Each change is written to the project
// at once and shown in the editor as it is made.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import type { ProjectMeta } from "../commands";
import { call } from "../ipc";
import { t } from "../i18n";
import { editorView } from "../lib/comment-marks";
import { useFocusBack } from "../lib/modal-focus";
import { clampScale, PRESETS, preset, SCALE_MAX, SCALE_MIN, STACKS } from "../lib/typography";
import { contentWidth, WIDTH_MAX, WIDTH_MIN } from "../lib/writing";
import { writingPanelOpen, setDistractionFree } from "../stores/actions";
import { projectMeta, setWritingMode, updateProjectMeta, writingMode } from "../stores/projectMeta";

let systemFonts: string[] | null = null;


type Font = NonNullable<ProjectMeta["font"]>;

function fontKey(f: ProjectMeta["font"]): string {
  return f ? `${f.source}:${f.family}` : "stack:Serif";
}

export function WritingPanel() {
  const fonts = useSignal<string[]>(systemFonts ?? []);
  const box = useRef<HTMLDivElement>(null);
  // Closed, the focus goes back to where it was: its toggle, or the text when the palette opened it.
  useFocusBack(box, true);
  useEffect(() => {
    // The installed families are a convenience: without them the stacks are offered.
    if (systemFonts === null)
      call("list_system_fonts", {})
        .then((list) => (fonts.value = systemFonts = list))
        .catch(() => (systemFonts = []));
    box.current?.querySelector<HTMLElement>("select, input")?.focus();
  }, []);
  const meta = projectMeta.value;
  const mode = writingMode.value;
  if (!meta) return null;
  const close = () => (writingPanelOpen.value = false);
  const setFont = (key: string) => {
    const at = key.indexOf(":");
    const font: Font = { source: key.slice(0, at) as Font["source"], family: key.slice(at + 1) };
    void updateProjectMeta((m) => ({ ...m, font: font.source === "stack" && font.family === "Serif" ? null : font }));
  };
  const setTypography = (patch: Partial<ProjectMeta["typography"]>) =>
    updateProjectMeta((m) => ({ ...m, typography: { ...m.typography, preset_id: preset(m.typography.preset_id), ...patch } }));
  const scale = clampScale(meta.typography.font_scale);
  const current = fontKey(meta.font);
  return (
    <div
      class="popover writing-panel"
      id="writing-panel"
      role="dialog"
      aria-label={t("writing.title")}
      ref={box}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.preventDefault();
          close();
        }
      }}
    >
      <h2>{t("writing.title")}</h2>
      <label>
        {t("writing.font")}
        <select id="writing-font" value={current} onChange={(e) => setFont(e.currentTarget.value)}>
          {Object.keys(STACKS).map((f) => (
            <option value={`stack:${f}`} key={f}>{t(`writing.stack.${f.toLowerCase() as "serif" | "sans" | "mono"}`)}</option>
          ))}
          {meta.font && meta.font.source !== "stack" && !fonts.value.includes(meta.font.family) && (
            <option value={current}>{meta.font.family}</option>
          )}
          {fonts.value.length > 0 && (
            <optgroup label={t("writing.installed")}>
              {fonts.value.map((f) => (
                <option value={`system:${f}`} key={f}>{f}</option>
              ))}
            </optgroup>
          )}
        </select>
      </label>
      <label>
        {t("writing.size", { percent: Math.round(scale * 100) })}
        <input
          id="writing-scale"
          type="range"
          min={SCALE_MIN}
          max={SCALE_MAX}
          step={0.05}
          value={scale}
          onInput={(e) => {
            // Shown at once; written when the slider is let go.
            const v = Number(e.currentTarget.value);
            if (projectMeta.value) projectMeta.value = { ...projectMeta.value, typography: { ...projectMeta.value.typography, font_scale: v } };
          }}
          onChange={(e) => void setTypography({ font_scale: Number(e.currentTarget.value) })}
        />
      </label>
      <label>
        {t("writing.preset")}
        <select id="writing-preset" value={preset(meta.typography.preset_id)} onChange={(e) => void setTypography({ preset_id: e.currentTarget.value })}>
          {PRESETS.map((p) => (
            <option value={p} key={p}>{t(`writing.preset.${p}`)}</option>
          ))}
        </select>
      </label>
      <label>
        {t("writing.focus")}
        <select
          id="writing-focus"
          value={mode.focus ? (mode.focus_unit === "paragraph" ? "paragraph" : "sentence") : "off"}
          onChange={(e) => {
            const v = e.currentTarget.value as "off" | "sentence" | "paragraph";
            void setWritingMode(v === "off" ? { focus: false } : { focus: true, focus_unit: v });
          }}
        >
          <option value="off">{t("writing.focus.off")}</option>
          <option value="sentence">{t("writing.focus.sentence")}</option>
          <option value="paragraph">{t("writing.focus.paragraph")}</option>
        </select>
      </label>
      <label class="check">
        <input id="writing-typewriter" type="checkbox" checked={mode.typewriter} onChange={(e) => void setWritingMode({ typewriter: e.currentTarget.checked })} />
        {t("writing.typewriter")}
      </label>
      <label>
        {t("writing.dfWidth")}
        <input
          id="writing-df-width"
          type="number"
          min={WIDTH_MIN}
          max={WIDTH_MAX}
          step={20}
          value={mode.df_content_width}
          onChange={(e) => {
            const v = contentWidth(e.currentTarget.value);
            if (v !== null) void setWritingMode({ df_content_width: v });
            // A width refused shows the one in use again, never one that does not apply.
            else e.currentTarget.value = String(mode.df_content_width);
          }}
        />
      </label>
      <div class="row">
        <button
          id="writing-df"
          onClick={() => {
            close();
            // Distraction-free hides the top bar and its toggle, which would have taken the focus
            // back: the text takes it, so the caret it shows is where the keys go.
            editorView()?.focus();
            void setDistractionFree(true);
          }}
        >
          {t("cmd.distractionFree")}
        </button>
        <span class="spacer" />
        <button onClick={close}>{t("writing.done")}</button>
      </div>
    </div>
  );
}
