// The interface's settings (theme, language) in settings.json and the recent projects in
// recent-projects.json, both through the shell's store.
import { signal } from "@preact/signals";
import { call, plugin } from "../ipc";
import { locale, LOCALES, type Locale } from "../i18n";
import { showError } from "./errors";

export type Theme = "light" | "sepia" | "dark";
export const THEMES: Theme[] = ["light", "sepia", "dark"];

// The window chrome's colour of each theme, given to the native background.
export const THEME_BACKGROUND: Record<Theme, [number, number, number]> = {
  light: [250, 250, 247],
  sepia: [244, 236, 216],
  dark: [30, 31, 34],
};

export interface RecentProject {
  path: string;
  name: string;
  openedAt: string;
}

export const theme = signal<Theme>("light");
export const recent = signal<RecentProject[]>([]);

const RECENT = { path: "recent-projects.json", key: "projects" };
const MAX_RECENT = 12;

async function get<T>(key: string, path?: string): Promise<T | null> {
  return plugin<T | null>("store|get", path ? { key, path } : { key });
}

// The panes of the project screen: the binder's width in pixels and which panes are shown.
export const BINDER_MIN = 180;
export const BINDER_MAX = 560;
export const binderWidth = signal(272);
export const binderOpen = signal(true);
export const inspectorOpen = signal(true);

export function clampBinderWidth(px: number): number {
  return Math.round(Math.min(BINDER_MAX, Math.max(BINDER_MIN, px)));
}

export async function loadSettings(): Promise<void> {
  try {
    const [th, lang, width, binder, inspector] = await Promise.all([
      get<string>("ui.theme"),
      get<string>("ui.locale"),
      get<number>("ui.binderWidth"),
      get<boolean>("ui.binderOpen"),
      get<boolean>("ui.inspectorOpen"),
    ]);
    if (th && (THEMES as string[]).includes(th)) theme.value = th as Theme;
    if (lang && (LOCALES as string[]).includes(lang)) {
      locale.value = lang as Locale;
      if (typeof document !== "undefined") document.documentElement.lang = lang;
    }
    if (typeof width === "number" && Number.isFinite(width)) binderWidth.value = clampBinderWidth(width);
    if (typeof binder === "boolean") binderOpen.value = binder;
    if (typeof inspector === "boolean") inspectorOpen.value = inspector;
  } catch (e) {
    showError(e);
  }
  applyTheme();
  try {
    const list = await get<unknown>(RECENT.key, RECENT.path);
    recent.value = Array.isArray(list)
      ? list.filter((p): p is RecentProject => !!p && typeof (p as RecentProject).path === "string")
      : [];
  } catch (e) {
    showError(e);
  }
}

function applyTheme(): void {
  if (typeof document !== "undefined") document.documentElement.dataset.theme = theme.value;
  call("set_webview_background_cmd", { rgb: THEME_BACKGROUND[theme.value] }).catch(showError);
}

export async function setTheme(t: Theme): Promise<void> {
  theme.value = t;
  applyTheme();
  await plugin("store|set", { key: "ui.theme", value: t }).catch(showError);
}

export async function setLocale(l: Locale): Promise<void> {
  locale.value = l;
  if (typeof document !== "undefined") document.documentElement.lang = l;
  await plugin("store|set", { key: "ui.locale", value: l }).catch(showError);
}

export async function setBinderWidth(px: number): Promise<void> {
  binderWidth.value = clampBinderWidth(px);
  await plugin("store|set", { key: "ui.binderWidth", value: binderWidth.value }).catch(showError);
}

export async function togglePane(which: "binder" | "inspector"): Promise<void> {
  const s = which === "binder" ? binderOpen : inspectorOpen;
  s.value = !s.value;
  await plugin("store|set", { key: which === "binder" ? "ui.binderOpen" : "ui.inspectorOpen", value: s.value }).catch(showError);
}

// `asked`: the path the folder was asked for, when it opened under another one (its entry goes).
export async function rememberProject(path: string, name: string, asked: string = path): Promise<void> {
  const entry = { path, name, openedAt: new Date().toISOString() };
  recent.value = [entry, ...recent.value.filter((p) => p.path !== path && p.path !== asked)].slice(0, MAX_RECENT);
  await plugin("store|set", { ...RECENT, value: recent.value }).catch(showError);
}

export async function forgetProject(path: string): Promise<void> {
  recent.value = recent.value.filter((p) => p.path !== path);
  await plugin("store|set", { ...RECENT, value: recent.value }).catch(showError);
}
