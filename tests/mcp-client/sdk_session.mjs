// The official MCP SDK client as a real peer: it starts the installed bridge, which finds the
// endpoint of a running velmora-invoke through mcp/endpoint.json. Checks initialize, the tool
// listing against the catalogue resource, tool calls, a change notice, and that the bridge
// finds the endpoint again after the application restarts (new token, maybe a new port).
//
// node sdk_session.mjs --bridge <velmora-mcp> --invoke <velmora-invoke> --catalog <tool-catalog.json>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ResourceUpdatedNotificationSchema } from "@modelcontextprotocol/sdk/types.js";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
const deadline = setTimeout(() => {
  console.error("mcp-client: timed out");
  process.exit(1);
}, 90_000);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-mcp-client-"));
const data = path.join(scratch, "data");
const endpointFile = path.join(data, "mcp", "endpoint.json");

// The endpoint starts only with the bridge installed: program (0755) and VERSION.
const installed = path.join(data, "mcp", "bin", "velmora-mcp");
fs.mkdirSync(path.dirname(installed), { recursive: true });
fs.copyFileSync(args.bridge, installed);
fs.chmodSync(installed, 0o755);
fs.writeFileSync(path.join(data, "mcp", "bin", "VERSION"), "0.1.0");

async function until(what, test, ms = 15_000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = test();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`mcp-client: gave up waiting for ${what}`);
}

// velmora-invoke with its replies and events collected.
function startApp() {
  const child = spawn(args.invoke, [], {
    env: { ...process.env, VELMORA_DATA_DIR: data, VELMORA_LOG_DIR: path.join(scratch, "logs") },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const app = { child, replies: new Map(), events: [], nextId: 1 };
  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    const message = JSON.parse(line);
    if (message.event) app.events.push(message);
    else app.replies.set(message.id, message);
  });
  app.call = async (cmd, callArgs) => {
    const id = app.nextId++;
    child.stdin.write(JSON.stringify({ id, cmd, args: callArgs }) + "\n");
    const reply = await until(`the reply to ${cmd}`, () => app.replies.get(id));
    assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply.error)}`);
    return reply.value;
  };
  app.exit = () =>
    new Promise((resolve) => {
      child.on("exit", resolve);
      child.stdin.end();
    });
  return app;
}

const readEndpoint = () => (fs.existsSync(endpointFile) ? JSON.parse(fs.readFileSync(endpointFile, "utf8")) : null);

let app = startApp();
const first = await until("the endpoint file", readEndpoint);
assert.deepEqual(Object.keys(first), ["port", "token", "protocol"]);

const transport = new StdioClientTransport({
  command: installed,
  args: [],
  env: { PATH: process.env.PATH, VELMORA_DATA_DIR: data },
  stderr: "inherit",
});
const client = new Client({ name: "claude-code", version: "1.0.0" });
const updated = [];
client.setNotificationHandler(ResourceUpdatedNotificationSchema, (n) => updated.push(n.params.uri));
await client.connect(transport);
assert.equal(client.getServerVersion().version, "0.1.0");

// tools/list: the catalogue, name, description and schema unchanged.
const catalogue = JSON.parse(fs.readFileSync(args.catalog, "utf8"));
const { tools } = await client.listTools();
assert.equal(tools.length, 38);
assert.deepEqual(
  tools.map((t) => ({ name: t.name, description: t.description, input_schema: t.inputSchema })),
  catalogue.map((t) => ({ name: t.name, description: t.description, input_schema: t.input_schema })),
);

// tools/call through the endpoint. The tools' execution is not built yet: the application
// answers each catalogue tool as unavailable, and an unknown name as unknown.
const status = await client.callTool({ name: "velmora_status", arguments: {} });
assert.equal(status.isError, true);
assert.equal(status.content[0].text, "velmora_status is not available in this version of Velmora yet.");
const unknown = await client.callTool({ name: "no_such_tool", arguments: {} });
assert.equal(unknown.content[0].text, "unknown tool no_such_tool");

// The hello carried the client's name: the interface's agent state shows it.
await until("the agent state naming Claude Code", () =>
  app.events.some((e) => e.event === "agent-state" && e.payload.clients.some((c) => c.name === "Claude Code")),
);

// A change in the project reaches the agent as a resource notification.
const project = path.join(scratch, "Novel.velmora");
await app.call("create_project_cmd", { path: project, name: "Novel", language: null });
await app.call("create_node", { args: { kind: "document", title: "Chapter 1", parent_ulid: null } });
// (A new document is announced as a changed document.)
await until("velmora://document/Chapter 1.md", () => updated.includes("velmora://document/Chapter 1.md"));

// The application restarts: a new token (and the file again); the bridge reads it by itself.
await app.exit();
assert.equal(readEndpoint(), null, "stop removes the endpoint file");
app = startApp();
const second = await until("the new endpoint file", readEndpoint);
assert.notEqual(second.token, first.token);
const again = await client.callTool({ name: "velmora_status", arguments: {} });
assert.equal(again.content[0].text, "velmora_status is not available in this version of Velmora yet.");

await client.close();
await app.exit();
fs.rmSync(scratch, { recursive: true, force: true });
clearTimeout(deadline);
console.log("mcp-client: initialize, tools/list, tools/call, a change notice and a restart passed");
