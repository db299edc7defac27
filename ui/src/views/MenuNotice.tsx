// The menu's short notices (a feature not built yet, a mode switched), and the modes' styles.
import { notice } from "../stores/menu";
import "./modes.css";

export function MenuNotice() {
  const n = notice.value;
  return n ? <div class="menu-notice" id="menu-notice" role="status">{n}</div> : null;
}
