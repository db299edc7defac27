// Which page this window shows (the main window, a popup, the mascot), and the main window's
// links to the menu and the other windows.
import type { JSX } from "preact";
import { followMascot } from "../stores/mascot";
import { followMenu } from "../stores/menu";
import { followPopups, parsePopupRoute } from "../stores/popups";
import { MascotApp } from "./Mascot";
import { PopupApp } from "./Popup";
import { MenuNotice } from "./MenuNotice";
import { backgroundOpen } from "./Background";
import { t } from "../i18n";
import { registerCommand } from "../stores/palette";
import { project } from "../stores/project";

export function routeApp(hash: string): JSX.Element | null {
  const popup = parsePopupRoute(hash);
  if (popup) return <PopupApp route={popup} />;
  if (hash === "#/mascot" || hash.startsWith("#/mascot?")) return <MascotApp />;
  return null;
}

export function followWindows(): void {
  registerCommand({ id: "view.background", title: () => t("background.title"), when: () => project.value !== null, run: () => (backgroundOpen.value = true) });
  followPopups();
  followMascot();
  void followMenu();
}

export { MenuNotice };
