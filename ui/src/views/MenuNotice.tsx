// The menu's short notices (a feature not built yet, a mode switched).
import { notice } from "../stores/menu";
import "./menu.css";

export function MenuNotice() {
  const n = notice.value;
  return n ? <div class="menu-notice" id="menu-notice" role="status">{n}</div> : null;
}
