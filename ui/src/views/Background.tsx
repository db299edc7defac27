// The distraction-free background: the layer behind the text, and its chooser.
import { useEffect, useRef } from "preact/hooks";
import { signal, useSignal } from "@preact/signals";
import { t } from "../i18n";
import { useModalFocus } from "../lib/modal-focus";
import {
  background, backgroundBusy, backgroundError, backgroundFromUrl, backgroundSrc, clearBackground, loadBackground,
  pickBackgroundFile, setBackgroundOpacity,
} from "../stores/background";
import { project } from "../stores/project";
import { writingMode } from "../stores/projectMeta";
import "./background.css";

export function BackgroundLayer() {
  useEffect(() => void loadBackground(), []);
  const src = backgroundSrc.value;
  if (!project.value || !writingMode.value.distraction_free || !src) return null;
  const b = background.value;
  return (
    <div class="df-background" id="df-background" aria-hidden="true" style={{ opacity: b.opacity }}>
      {b.kind === "video" ? <video src={src} autoPlay loop muted playsInline /> : <img src={src} alt="" />}
    </div>
  );
}

// Opened from the command palette ("Background…"): kept out of the crowded top bar.
export const backgroundOpen = signal(false);

export function BackgroundDialog() {
  const url = useSignal("");
  const box = useRef<HTMLDivElement>(null);
  const close = () => (backgroundOpen.value = false);
  // Opened from the palette by keyboard, it takes the keys, typing going into its address field
  // (with a button focused, WebKit would put typed letters into the editor's selection behind).
  useModalFocus(box, backgroundOpen.value, close);
  if (!backgroundOpen.value) return null;
  const b = background.value;
  return (
    <div class="background-pop" id="background-dialog" role="dialog" aria-modal="true" aria-label={t("background.title")} ref={box}>
      <h2>{t("background.title")}</h2>
      <p class="faint">{t("background.hint")}</p>
      <button id="background-file" disabled={backgroundBusy.value} onClick={() => void pickBackgroundFile()}>{t("background.pick")}</button>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void backgroundFromUrl(url.value);
        }}
      >
        <input id="background-url" data-autofocus type="url" placeholder="https://…" value={url.value} onInput={(e) => (url.value = e.currentTarget.value)} aria-label={t("background.url")} />
        <button type="submit" disabled={backgroundBusy.value || !url.value.trim()}>{t("background.download")}</button>
      </form>
      <label>
        {t("background.opacity")}
        <input type="range" min="0.05" max="1" step="0.05" value={b.opacity} onChange={(e) => void setBackgroundOpacity(Number(e.currentTarget.value))} />
      </label>
      <button id="background-clear" disabled={backgroundBusy.value || b.kind === "none"} onClick={() => void clearBackground()}>{t("background.clear")}</button>
      {backgroundBusy.value && <p role="status">{t("background.working")}</p>}
      {backgroundError.value && <p class="error" role="alert">{backgroundError.value}</p>}
      {b.kind !== "none" && <p id="background-current" class="faint">{b.file}</p>}
      <button id="background-close" class="quiet" onClick={close}>{t("mascot.close")}</button>
    </div>
  );
}
