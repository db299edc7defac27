// The project settings form: a draft of the metadata with numbers as the writer typed them,
// its checks (the native side checks nothing beyond decoding), and the whole object sent back,
// since set_project_meta replaces every field: what is left out is deleted.
import type { FocusUnit, FontSource, ProjectMeta } from "../commands";
import { SCALE_MAX, SCALE_MIN } from "./typography";

export interface Draft {
  labels: { id: string; name: string; color: string }[];
  statuses: { id: string; name: string }[];
  fontFamily: string;
  fontSource: FontSource;
  wordTarget: string;
  wordDeadline: string;
  distractionFree: boolean;
  focus: boolean;
  focusUnit: FocusUnit;
  typewriter: boolean;
  contentWidth: string;
  presetId: string;
  fontScale: string;
  defaultLanguage: string;
  identity: Omit<ProjectMeta["identity"], "keywords"> & { keywords: string };
  // Kept as read: this form does not edit them, and they must go back unchanged.
  compileOptions: ProjectMeta["compile_options"];
}

export function toDraft(m: ProjectMeta): Draft {
  return {
    labels: m.labels.map((l) => ({ ...l })),
    statuses: m.statuses.map((s) => ({ ...s })),
    fontFamily: m.font?.family ?? "",
    fontSource: m.font?.source ?? "system",
    wordTarget: m.word_target != null ? String(m.word_target) : "",
    wordDeadline: m.word_deadline ?? "",
    distractionFree: m.writing_mode.distraction_free,
    focus: m.writing_mode.focus,
    focusUnit: m.writing_mode.focus_unit,
    typewriter: m.writing_mode.typewriter,
    contentWidth: String(m.writing_mode.df_content_width),
    presetId: m.typography.preset_id,
    fontScale: String(m.typography.font_scale),
    defaultLanguage: m.default_language,
    identity: { ...m.identity, keywords: m.identity.keywords.join(", ") },
    compileOptions: m.compile_options,
  };
}

// Field → the catalogue key of its problem.
export type Problems = Partial<Record<string, string>>;

const COLOR = /^#[0-9a-fA-F]{6}$/;
const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const U32_MAX = 4294967295;

function isDate(text: string): boolean {
  const m = DATE.exec(text);
  if (!m) return false;
  const d = new Date(Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!));
  return d.getUTCFullYear() === +m[1]! && d.getUTCMonth() === +m[2]! - 1 && d.getUTCDate() === +m[3]!;
}

function wholeIn(text: string, min: number, max: number): boolean {
  return /^\d+$/.test(text.trim()) && +text >= min && +text <= max;
}

export function validate(d: Draft): Problems {
  const p: Problems = {};
  const names = (list: { name: string }[], field: string) => {
    const seen = new Set<string>();
    list.forEach((x, i) => {
      const n = x.name.trim().toLocaleLowerCase();
      if (n === "") p[`${field}.${i}`] = "settings.problem.nameEmpty";
      else if (seen.has(n)) p[`${field}.${i}`] = "settings.problem.nameTwice";
      seen.add(n);
    });
  };
  names(d.labels, "labels");
  names(d.statuses, "statuses");
  d.labels.forEach((l, i) => {
    if (!COLOR.test(l.color)) p[`labels.${i}.color`] = "settings.problem.color";
  });
  if (d.wordTarget.trim() !== "" && !wholeIn(d.wordTarget, 1, U32_MAX)) p.wordTarget = "settings.problem.target";
  if (d.wordDeadline.trim() !== "" && !isDate(d.wordDeadline.trim())) p.wordDeadline = "settings.problem.deadline";
  if (!wholeIn(d.contentWidth, 320, 4000)) p.contentWidth = "settings.problem.width";
  const scale = Number(d.fontScale);
  if (d.fontScale.trim() === "" || !Number.isFinite(scale) || scale < SCALE_MIN || scale > SCALE_MAX) p.fontScale = "settings.problem.scale";
  if (!/^[a-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(d.defaultLanguage)) p.defaultLanguage = "settings.problem.language";
  return p;
}

// An id for a new label or status, from its name, unlike every id already there.
export function newId(name: string, taken: readonly string[]): string {
  const base =
    name
      .normalize("NFD")
      .replace(/\p{M}/gu, "")
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-|-$/g, "") || "item";
  let id = base;
  for (let n = 2; taken.includes(id); n++) id = `${base}-${n}`;
  return id;
}

export function move<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  if (to < 0 || to >= out.length) return out;
  const [x] = out.splice(from, 1);
  out.splice(to, 0, x!);
  return out;
}

// The whole object for set_project_meta. Unset values are sent as null, never left out by
// accident; the font goes only when a family is named.
export function toMeta(d: Draft): ProjectMeta {
  return {
    labels: d.labels.map((l) => ({ id: l.id, name: l.name.trim(), color: l.color.toLowerCase() })),
    statuses: d.statuses.map((s) => ({ id: s.id, name: s.name.trim() })),
    font: d.fontFamily.trim() !== "" ? { family: d.fontFamily.trim(), source: d.fontSource } : null,
    word_target: d.wordTarget.trim() !== "" ? Number(d.wordTarget) : null,
    word_deadline: d.wordDeadline.trim() !== "" ? d.wordDeadline.trim() : null,
    writing_mode: {
      distraction_free: d.distractionFree,
      focus: d.focus,
      focus_unit: d.focusUnit,
      typewriter: d.typewriter,
      df_content_width: Number(d.contentWidth),
    },
    typography: { preset_id: d.presetId, font_scale: Number(d.fontScale) },
    default_language: d.defaultLanguage,
    identity: {
      ...d.identity,
      keywords: d.identity.keywords
        .split(",")
        .map((k) => k.trim())
        .filter((k) => k !== ""),
    },
    compile_options: d.compileOptions,
  };
}
