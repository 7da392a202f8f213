// The official MCP TypeScript SDK client against the model's own server, set up only from the
// Claude Code workspace the application writes: the server's address from ".mcp.json", the bearer
// header from running its headers helper, as Claude Code does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createInterface } from "node:readline";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

let host;
let support;
let client;
const dialogs = [];

function workspaceClient() {
  const config = JSON.parse(readFileSync(join(support, "Claude", ".mcp.json"), "utf8"));
  const server = config.mcpServers["corvane-desktop"];
  assert.equal(server.type, "http");
  // The helper is a shell word, as Claude Code runs it.
  const headers = JSON.parse(execFileSync("/bin/sh", ["-c", server.headersHelper], { encoding: "utf8" }));
  const transport = new StreamableHTTPClientTransport(new URL(server.url), { requestInit: { headers } });
  const made = new Client({ name: "claude-code", version: "2.0.0" });
  return { made, connected: made.connect(transport) };
}

before(async () => {
  host = spawn(process.env.ASSISTANT_HOST, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: host.stdout });
  support = await new Promise((resolve, reject) => {
    host.once("exit", (code) => reject(new Error(`assistant-host exited with ${code}`)));
    lines.on("line", (line) => {
      if (line.startsWith("ready ")) resolve(line.slice(6));
      else if (line.startsWith("dialog ")) dialogs.push(line.slice(7));
    });
  });
  const { made, connected } = workspaceClient();
  await connected;
  client = made;
});

after(async () => {
  await client?.close();
  host?.kill("SIGTERM");
});

async function call(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  const text = result.content[0].text;
  // A one-line answer is plain text; everything else is JSON.
  let value = text;
  if (!result.isError && /^[[{]/.test(text)) value = JSON.parse(text);
  return { isError: result.isError, text, value };
}

async function until(ready) {
  for (let waited = 0; !ready() && waited < 10000; waited += 20) await new Promise((r) => setTimeout(r, 20));
  assert.ok(ready(), "waited too long");
}

test("the workspace files have their modes", () => {
  const mode = (path) => statSync(join(support, "Claude", path)).mode & 0o777;
  assert.equal(mode(".mcp-token"), 0o600);
  assert.equal(mode("bin/mcp-headers.sh"), 0o700);
  assert.equal(mode(""), 0o700);
  assert.equal(mode("bin"), 0o700);
});

test("lists every tool and reads the demo account", async () => {
  const { tools } = await client.listTools();
  assert.equal(tools.length, 34);

  const status = await call("status");
  assert.equal(status.isError, false);
  assert.equal(status.value.signed_in, true);
  assert.equal(Object.keys(status.value.today_limits).length, 6);
  assert.ok(status.value.ready_for_review > 0);

  const ready = await call("list_ready");
  assert.equal(ready.value.length, Math.min(50, status.value.ready_for_review));
  assert.deepEqual(Object.keys(ready.value[0]).sort(), [
    "fit", "found_at", "lead_id", "posted_via", "product_id", "reply", "risk", "site", "status", "thread", "title",
  ]);
  assert.ok(Array.isArray((await call("list_approved")).value));

  const products = (await call("list_products")).value;
  assert.equal(products.length, 2);
  assert.ok(products.every((p) => p.people > 0));
  const sent = (await call("list_leads", { status: "posted" })).value;
  assert.ok(sent.length > 0 && sent.every((l) => l.status === "sent"));
  const skipped = (await call("list_leads", { status: "skipped", limit: 500 })).value;
  assert.ok(skipped.length > 0);
  assert.ok(Array.isArray((await call("list_sent", { days: 3650 })).value));
  assert.ok(Array.isArray((await call("list_needs_you")).value));
  assert.equal((await call("get_settings")).value.server, "127.0.0.1");
  assert.equal((await call("onboarding_status")).value.signed_in, true);
});

test("calls every action tool, with the texts Claude is given", async () => {
  const product = (await call("list_products")).value[0].product_id;
  const [first, second, third] = (await call("list_leads")).value;

  assert.deepEqual((await call("skip", { lead_id: first.lead_id })).value, {
    ok: true, lead_id: first.lead_id, status: "skipped",
  });
  assert.equal((await call("unapprove", { lead_id: first.lead_id })).value.status, "drafted");
  assert.equal((await call("edit_reply", { lead_id: second.lead_id, text: "" })).text, "lead_id and text are required.");
  assert.equal((await call("edit_reply", { lead_id: second.lead_id, text: "Shorter." })).value.ok, true);
  assert.equal((await call("rewrite_reply", { lead_id: second.lead_id })).value.ok, true);
  const wrong = await call("set_status", { lead_id: third.lead_id, status: "skipped" });
  assert.equal(wrong.isError, true);
  assert.equal(wrong.text, "status must be posted, replied, converted, opted_out or drafted.");
  assert.equal((await call("set_status", { lead_id: third.lead_id, status: "posted" })).value.status, "sent");
  assert.equal((await call("open_thread", { lead_id: first.lead_id })).value.ok, true);
  assert.equal((await call("Skip", { lead_id: first.lead_id })).isError, true);
  assert.equal((await call("dismiss_needs_you", { id: "none" })).text, "No Needs-you item with that id. list_needs_you lists them.");
  assert.equal((await call("stop_sending")).value.ok, true);
  assert.ok((await call("refresh")).value.leads > 0);
  assert.equal((await call("send_approved", { max: 2 })).text, "Sending 1 reply.");
  assert.deepEqual((await call("pause", { paused: true })).value, { paused: true });
  const proof = await client.callTool({ name: "proof", arguments: {} });
  assert.equal(proof.content[0].text, "No proof screenshot yet.");

  const places = (await call("list_places", { product_id: product })).value;
  assert.ok(Array.isArray(places.places));
  assert.equal((await call("list_places", { product_id: "../me" })).text, "No product with that id.");
  assert.equal((await call("find_people", { product_id: product, max: 20 })).text, "max must be 5, 10 or 15.");
  assert.equal((await call("add_product", { url: "" })).text, "url is required.");
  assert.equal((await call("check_sign_ins")).value.reddit, "u/sam");
  assert.equal((await call("update_settings", { enabled_sites: ["reddit"] })).value.enabled_sites[0], "reddit");
  assert.equal((await call("start_sign_in")).value.note, "Already signed in.");
  assert.equal((await call("open_site_sign_in", { site: "Reddit" })).isError, true);
  assert.match((await call("open_site_sign_in", { site: "hn" })).value.note, /^Opened Hacker News/);
  assert.equal((await call("finish_onboarding")).value.ok, true);
  assert.equal((await call("post_message", { text: "" })).text, "text is required.");
  assert.equal((await call("post_message", { text: "All set." })).value.ok, true);
  assert.deepEqual((await call("get_messages")).value, []);
  const voice = (await call("get_voice", { product_id: product })).value;
  assert.equal((await call("update_voice", { product_id: product, tone: "warm" })).value.ok, true);
  assert.deepEqual((await call("get_voice", { product_id: product })).value, { ...voice, tone: "warm" });
  assert.equal((await call("find_people", { product_id: product, max: 5 })).value.ok, true);
  assert.equal((await call("add_product", { url: "https://example.org" })).value.ok, true);
});

test("approve opens one dialog at a time while other calls are served", async () => {
  const [a, b] = (await call("list_ready")).value;
  // Two calls sent together travel on two connections, and either may reach the server first: the
  // second is sent once the first one's dialog is up, so the test knows which dialog is which.
  const firstAsk = call("approve", { lead_id: a.lead_id });
  await until(() => dialogs.length === 1);
  const secondAsk = call("approve", { lead_id: b.lead_id });
  assert.equal(dialogs[0], "Claude asks you to approve this reply");
  assert.equal((await call("status")).value.signed_in, true);
  assert.ok((await call("list_leads", { limit: 3 })).value.length > 0);
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(dialogs.length, 1);

  host.stdin.write("answer 1\n");
  const first = await firstAsk;
  assert.deepEqual(first.value, { lead_id: a.lead_id, approved: false, message: "The user didn't approve it." });
  await until(() => dialogs.length === 2);
  host.stdin.write("answer 0\n");
  const second = await secondAsk;
  assert.deepEqual(second.value, { lead_id: b.lead_id, approved: true, message: "The user approved it in the dialog." });
  const approved = (await call("list_approved")).value.map((l) => l.lead_id);
  assert.ok(approved.includes(b.lead_id));
});
