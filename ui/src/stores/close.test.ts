// The window's close against a stand-in bridge: the page holds the shell's time limit, saves
// what is pending, and closes only when everything is written; a failed save asks the writer.
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { closeProblem, closeWindow, followWindowClose, keepWindowOpen } from "./close";
import { closeAll, current, openDocument } from "./editor";

function bridge(failWrites: boolean) {
  const calls: string[] = [];
  const handlers = new Map<string, (p: unknown) => void>();
  const file = { body: "old", hash: "h0" };
  setBridge({
    invoke(name, args) {
      calls.push(name);
      if (name === "read_document_cmd")
        return Promise.resolve({
          ulid: "U1", title: "One", synopsis: null, language: null, label: null, status: null, notes: null,
          keywords: [], target: null, deadline: null, extra: {}, body: file.body, content_hash: file.hash,
        });
      if (name === "write_document_cmd") {
        if (failWrites) return Promise.reject({ kind: "io", message: "disk full" });
        file.body = (args as { args: { body: string } }).args.body;
        file.hash = "h1";
        return Promise.resolve("h1");
      }
      return Promise.resolve(null);
    },
    listen(event, handler) {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  });
  return { calls, file, emit: (e: string) => handlers.get(e)?.(null) };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

afterEach(async () => {
  closeProblem.value = null;
  setBridge({ invoke: () => Promise.resolve("h9"), listen: () => () => undefined });
  await closeAll();
  setBridge(null);
});

describe("closing the window", () => {
  it("saves the typing the pause has not saved yet, then closes", async () => {
    const b = bridge(false);
    followWindowClose();
    await openDocument("U1", "One.md");
    current.value!.queue.edit("typed just now");
    b.emit("close-requested");
    await settle();
    expect(b.file.body).toBe("typed just now");
    expect(b.calls.filter((c) => c.startsWith("plugin:window"))).toEqual(["plugin:window|hold_close", "plugin:window|close"]);
    expect(b.calls.indexOf("write_document_cmd")).toBeLessThan(b.calls.indexOf("plugin:window|close"));
  });

  it("keeps the window open and says why when the text could not be saved", async () => {
    const b = bridge(true);
    followWindowClose();
    await openDocument("U1", "One.md");
    current.value!.queue.edit("unsaved words");
    b.emit("close-requested");
    await settle();
    expect(b.calls).not.toContain("plugin:window|close");
    expect(closeProblem.value).toContain("disk full");
    // The writer keeps the window first: the shell hears it, so its next close asks again.
    keepWindowOpen();
    await settle();
    expect(closeProblem.value).toBeNull();
    expect(b.calls.filter((c) => c.startsWith("plugin:window"))).toEqual(["plugin:window|hold_close", "plugin:window|keep_open"]);
    b.emit("close-requested");
    await settle();
    expect(closeProblem.value).toContain("disk full");
    // The writer chooses to close anyway.
    await closeWindow();
    expect(b.calls).toContain("plugin:window|close");
    expect(closeProblem.value).toBeNull();
  });
});
