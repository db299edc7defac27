import { describe, expect, it } from "vitest";
import type { LtStatus } from "../commands";
import { followLtStatus } from "./GrammarSettings";

const ready: LtStatus = { kind: "ready", using_system_java: true };
const stopped: LtStatus = { kind: "stopped" };

// Replies that the test lets arrive in the order it chooses.
function follow() {
  const shown: LtStatus[] = [];
  const replies: ((s: LtStatus) => void)[] = [];
  const handle = followLtStatus(
    (s) => shown.push(s),
    () => new Promise<LtStatus>((resolve) => replies.push(resolve)),
  );
  return { shown, replies, handle };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the Grammar section follows the service's events", () => {
  it("shows an installation's closing ready as the stopped service it leaves", async () => {
    const f = follow();
    f.handle({ kind: "downloading", downloaded: 5, total: 10 });
    f.handle(ready);
    f.replies[0](stopped);
    await settle();
    expect(f.shown).toEqual([{ kind: "downloading", downloaded: 5, total: 10 }, stopped]);
  });

  it("shows a started service as ready", async () => {
    const f = follow();
    f.handle(ready);
    f.replies[0](ready);
    await settle();
    expect(f.shown).toEqual([ready]);
  });

  it("lets a later event win over a reply still on its way", async () => {
    const f = follow();
    f.handle(ready);
    f.handle(stopped);
    f.replies[0](ready);
    await settle();
    expect(f.shown).toEqual([stopped]);
  });
});
