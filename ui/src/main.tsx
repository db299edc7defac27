import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { invoke, listen } from "./ipc";
import "./style.css";

// Events the placeholder shows as they arrive.
const WATCHED_EVENTS = ["app_ready", "velm-file-opened", "menu-invoke", "document-changed", "autosave_done"];

// Start-up marks in the log (target "frontend::startup"), read by the start-up benchmark.
function mark(message: string): Promise<unknown> {
  return invoke("log_event", { level: "info", target: "startup", message }).catch(() => undefined);
}

interface Received {
  event: string;
  payload: unknown;
}

function App() {
  const [version, setVersion] = useState<string>("…");
  const [events, setEvents] = useState<Received[]>([]);
  const [pending, setPending] = useState<string | null>(null);

  useEffect(() => {
    const unlisteners = WATCHED_EVENTS.map((event) =>
      listen(event, (payload) => setEvents((list) => [...list, { event, payload }])),
    );
    invoke<string>("get_app_version")
      .then((v) => {
        setVersion(v);
        void mark(`first reply ${performance.now().toFixed(1)} ms`);
      })
      .catch((e: unknown) => setVersion(`unavailable (${JSON.stringify(e)})`));
    invoke<string | null>("take_pending_velm_file")
      .then(setPending)
      .catch(() => setPending(null));
    // The first paint, for the start-up benchmark.
    requestAnimationFrame(() => {
      document.body.dataset.painted = "true";
      void mark(`first paint ${performance.now().toFixed(1)} ms`);
    });
    return () => unlisteners.forEach((u) => u());
  }, []);

  return (
    <main>
      <h1>Velmora</h1>
      <p>
        Version <span id="version">{version}</span>
      </p>
      {pending && (
        <p>
          Archive waiting: <span id="pending">{pending}</span>
        </p>
      )}
      <h2>Events</h2>
      <ul id="events">
        {events.map((e, i) => (
          <li key={i} data-event={e.event}>
            {e.event}: {JSON.stringify(e.payload)}
          </li>
        ))}
      </ul>
    </main>
  );
}

render(<App />, document.getElementById("root")!);
