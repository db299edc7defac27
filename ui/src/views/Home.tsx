import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { formatDate, t } from "../i18n";
import { createProject, device, homeError, openFolder, openProject, openTour, deleteTour } from "../stores/project";
import { opening, openingOnce } from "../stores/openProject";
import { forgetProject, recent } from "../stores/settings";
import { ImportManuscriptButton } from "./ImportManuscript";

export function Home() {
  const name = useSignal("");
  const language = useSignal("en");
  const problem = useSignal<string | null>(null);

  // Back from a project (its controls gone with it), or at launch: the focus starts at the new
  // project's name rather than nowhere.
  useEffect(() => {
    const at = document.activeElement;
    if (!at || at === document.body) document.getElementById("new-project-name")?.focus();
  }, []);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (name.value.trim() === "") {
      problem.value = t("home.nameRequired");
      return;
    }
    problem.value = null;
    if (await createProject(name.value.trim(), language.value || null)) name.value = "";
  };

  // The focus stays in the list (on the next entry's removal, or the one before) rather than
  // falling to the page with the entry it was on.
  const forgetRecent = async (path: string, from: HTMLElement) => {
    const li = from.closest("li");
    const near = (li?.nextElementSibling ?? li?.previousElementSibling)?.querySelector<HTMLElement>(".remove-recent");
    await forgetProject(path);
    (near ?? document.getElementById("new-project-name"))?.focus();
  };

  // While an open runs the screen says so, and the roads into a project wait for it.
  const busy = opening.value !== null;

  return (
    <main class="home" id="home" aria-busy={busy}>
      <section class="home-actions">
        <h2>{t("home.new")}</h2>
        <form onSubmit={submit} class="new-project">
          <label>
            {t("home.name")}
            <input id="new-project-name" value={name.value} onInput={(e) => (name.value = e.currentTarget.value)} />
          </label>
          <label>
            {t("home.language")}
            <select id="new-project-language" value={language.value} onChange={(e) => (language.value = e.currentTarget.value)}>
              <option value="en">English</option>
              <option value="es">Español</option>
            </select>
          </label>
          <button type="submit" id="new-project-create">{t("home.create")}</button>
          {problem.value && <p class="inline-error" role="alert">{problem.value}</p>}
        </form>
        <div class="row">
          <button aria-disabled={busy} onClick={() => void openingOnce("", () => openFolder(t("home.openFolder")))}>
            {t("home.openFolder")}
          </button>
          <ImportManuscriptButton />
          <button aria-disabled={busy} onClick={() => void openingOnce(t("home.tourName"), openTour)}>
            {t("home.tour")}
          </button>
          <button class="quiet" onClick={() => void deleteTour()}>{t("home.deleteTour")}</button>
        </div>
        {busy && (
          <p class="muted" role="status" id="home-opening">
            {opening.value ? t("home.opening", { name: opening.value }) : t("home.openingFolder")}
          </p>
        )}
      </section>
      <section>
        <h2>{t("home.device")}</h2>
        {homeError.value && <p class="inline-error" role="alert">{homeError.value}</p>}
        {device.value === null ? (
          <p class="muted">{t("home.loading")}</p>
        ) : device.value.length === 0 ? (
          <p class="empty">{t("home.deviceEmpty")}</p>
        ) : (
          <ul class="project-list" id="device-projects">
            {device.value.map((p) => (
              <li key={p.root}>
                <button class="project" data-root={p.root} aria-disabled={busy} onClick={() => void openingOnce(p.name, () => openProject(p.root))}>
                  <span class="project-name">{p.name}</span>
                  {p.stats && (
                    <span class="muted">
                      {t("home.words", { n: p.stats.wordCount })} · {t("home.documents", { n: p.stats.documentCount })}
                    </span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section>
        <h2>{t("home.recent")}</h2>
        {recent.value.length === 0 ? (
          <p class="empty">{t("home.recentEmpty")}</p>
        ) : (
          <ul class="project-list" id="recent-projects">
            {recent.value.map((p) => (
              <li key={p.path} style={{ display: "flex", alignItems: "center", gap: "0.4rem" }}>
                <button
                  class="project"
                  data-path={p.path}
                  aria-disabled={busy}
                  onClick={() => void openingOnce(p.name || p.path, () => openProject(p.path))}
                >
                  <span class="project-name">{p.name || p.path}</span>
                  <span class="muted">{t("home.opened", { date: formatDate(p.openedAt) })}</span>
                </button>
                {/* A folder moved or deleted stays listed until the writer takes it off. */}
                <button
                  class="quiet remove-recent"
                  style={{ flex: "none" }}
                  aria-label={t("home.removeRecentLabel", { name: p.name || p.path })}
                  onClick={(e) => void forgetRecent(p.path, e.currentTarget)}
                >
                  {t("home.removeRecent")}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </main>
  );
}
