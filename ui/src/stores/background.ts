// The distraction-free background: a picture or video taken from a file or a web address,
// stored natively as the one background file and recorded in the interface's settings.
import { computed, signal } from "@preact/signals";
import { t } from "../i18n";
import { call, plugin, toFailure } from "../ipc";
import {
  appDataDir, assetUrl, backgroundExt, isWebAddress, kindOf, NO_BACKGROUND, readBackgroundSetting,
  type BackgroundSetting,
} from "../lib/background";
import { projectsDir } from "./project";

const SETTING = "ui.dfBackground";

export const background = signal<BackgroundSetting>({ ...NO_BACKGROUND });
export const backgroundBusy = signal(false);
export const backgroundError = signal<string | null>(null);

export const backgroundSrc = computed<string | null>(() => {
  const b = background.value;
  if (b.kind === "none" || !b.file || !projectsDir.value) return null;
  return assetUrl(`${appDataDir(projectsDir.value)}/backgrounds/${b.file}`, b.stamp);
});

export async function loadBackground(): Promise<void> {
  try {
    background.value = readBackgroundSetting(await plugin<unknown>("store|get", { key: SETTING }));
  } catch {
    background.value = { ...NO_BACKGROUND };
  }
}

async function record(b: BackgroundSetting): Promise<void> {
  background.value = b;
  await plugin("store|set", { key: SETTING, value: b });
}

async function store(bytes: number[], ext: string): Promise<void> {
  let file: string;
  try {
    file = await call("save_df_background_cmd", { bytes, ext });
  } catch (e) {
    // A failed write comes after the old file was removed: none is left to show.
    if (toFailure(e).kind === "io") await record({ ...NO_BACKGROUND, opacity: background.value.opacity }).catch(() => undefined);
    throw e;
  }
  await record({ kind: kindOf(ext), file, opacity: background.value.opacity, stamp: Date.now() });
}

async function busyWith(work: () => Promise<void>): Promise<void> {
  backgroundBusy.value = true;
  backgroundError.value = null;
  try {
    await work();
  } catch (e) {
    backgroundError.value = toFailure(e).message;
  } finally {
    backgroundBusy.value = false;
  }
}

export function pickBackgroundFile(): Promise<void> {
  return busyWith(async () => {
    const picked = await plugin<string | string[] | null>("dialog|open", { title: t("background.pick") });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    const ext = backgroundExt(path);
    if (!ext) throw new Error(t("background.unsupported"));
    await store(await plugin<number[]>("fs|read_file", { path }), ext);
  });
}

export function backgroundFromUrl(url: string): Promise<void> {
  return busyWith(async () => {
    const u = url.trim();
    if (!isWebAddress(u)) throw new Error(t("background.badUrl"));
    const ext = backgroundExt(u);
    if (!ext) throw new Error(t("background.unsupported"));
    await store(await call("download_url_cmd", { url: u }), ext);
  });
}

export function clearBackground(): Promise<void> {
  return busyWith(async () => {
    await call("clear_df_background_cmd", {});
    await record({ ...NO_BACKGROUND, opacity: background.value.opacity });
  });
}

export function setBackgroundOpacity(opacity: number): Promise<void> {
  return record({ ...background.value, opacity }).catch((e: unknown) => {
    backgroundError.value = toFailure(e).message;
  });
}
